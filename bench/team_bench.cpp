// The fast sweep's team on a busy machine: K busy threads beside the
// measured sweep (each keeps a core busy, unpinned, as an unpinned
// `yes > /dev/null` does).
//
//   team_bench --load [ROUNDS] [SHAPE]   for K = 0, 1, half the cores, all the
//                 cores and twice the cores: one thread, the full team (one
//                 thread per core) and the team the sweep chooses, measured
//                 in turn ROUNDS times (5), each afresh, two seconds untimed
//                 and four timed; the medians, and the chosen team's ratio to
//                 each and to the faster of the two (shape S4)
//   team_bench --times K [SWEEPS] [SHAPE]  every size the chosen team tries, on
//                 K busy threads: the time of each of SWEEPS sweeps (20; as
//                 many as take 5 s where that is fewer, at least 3), in
//                 milliseconds, one line per size
//   team_bench --waiting [SHAPE]   the CPU time of the full team: in a sweep,
//                 against the sweep's time and the CPU time of one thread's
//                 sweep; and while the team waits between two sweeps
//   team_bench --resize [SHAPE]    what one change of the team's size costs:
//                 sweeps that change size every time against sweeps of either
//                 size alone, interleaved
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench_shapes.h"
#include "train/fast_sweep/fast_sweep.h"
#include "train/fast_sweep/machine_probes.h"
#include "train/fast_sweep/team_size.h"

namespace {

using train::fast_sweep::widest_instruction_set;
using train_bench::Clock;
using train_bench::fast_sweep_once;
using train_bench::FastSweep;
using train_bench::median;
using train_bench::seconds_since;
using train_bench::Shape;
using train_bench::shapes;
using train_bench::stores_for;
using train_bench::SweepOptions;
using train_bench::TrainingStores;

// Threads that each keep a core busy for as long as they live.
class BusyThreads {
 public:
  explicit BusyThreads(std::size_t count) {
    for (std::size_t n = 0; n < count; ++n)
      threads_.emplace_back([this] {
        double x = 1.0;
        while (!stop_.load(std::memory_order_relaxed))
          for (int step = 0; step < 4096; ++step) x = x * 0.999999 + 1e-6;
        sink_.store(x, std::memory_order_relaxed);
      });
  }
  ~BusyThreads() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }
  BusyThreads(const BusyThreads&) = delete;
  BusyThreads& operator=(const BusyThreads&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> sink_{0.0};
  std::vector<std::thread> threads_;
};

const Shape* shape_named(const char* name) {
  for (const Shape& shape : shapes)
    if (std::strcmp(shape.name, name) == 0) return &shape;
  std::fprintf(stderr, "team_bench: no shape %s\n", name);
  return nullptr;
}

SweepOptions fixed_team(std::size_t threads) { return SweepOptions{widest_instruction_set(), threads, {}}; }

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// Sweeps for `seconds`, at least `least` of them: how many.
int sweep_for(FastSweep& fast, TrainingStores& stores, double seconds, int least) {
  Clock::time_point start = Clock::now();
  int sweeps = 0;
  while (sweeps < least || seconds_since(start) < seconds) {
    fast_sweep_once(fast, stores);
    ++sweeps;
  }
  return sweeps;
}

// --- Under load -------------------------------------------------------------

struct Measured {
  double rate;       // presentations a second
  std::size_t team;  // the team of the last sweep
};

Measured measure(const SweepOptions& options, TrainingStores& stores, const Shape& shape) {
  FastSweep fast(stores, 0.5, 0.9, options);
  sweep_for(fast, stores, 2.0, 2);
  Clock::time_point start = Clock::now();
  const int sweeps = sweep_for(fast, stores, 4.0, 3);
  return {sweeps * static_cast<double>(shape.patterns) / seconds_since(start), fast.threads()};
}

int print_load_table(int rounds, const Shape& shape) {
  const std::size_t cores = train::fast_sweep::available_cores();
  std::printf("%s on %zu cores (%s): one thread, the full team and the chosen team in turn, %d rounds, medians\n",
              shape.name, cores, train::fast_sweep::name_of(widest_instruction_set()), rounds);
  std::printf("%6s %14s %14s %14s %8s %9s %9s %9s\n", "busy", "one /s", "full /s", "chosen /s", "team", "ch/one",
              "ch/full", "ch/best");
  auto stores = stores_for(shape);
  const SweepOptions variants[3] = {fixed_team(1), fixed_team(cores), SweepOptions{}};
  for (std::size_t busy : {std::size_t{0}, std::size_t{1}, cores / 2, cores, 2 * cores}) {
    BusyThreads load(busy);
    std::vector<double> rates[3], to_one, to_full, to_best, teams;
    for (int round = 0; round < rounds; ++round) {
      double rate[3] = {};
      for (int n = 0; n < 3; ++n) {
        const int which = (n + round) % 3;
        const Measured measured = measure(variants[which], *stores, shape);
        rate[which] = measured.rate;
        if (which == 2) teams.push_back(static_cast<double>(measured.team));
      }
      for (int which = 0; which < 3; ++which) rates[which].push_back(rate[which]);
      to_one.push_back(rate[2] / rate[0]);
      to_full.push_back(rate[2] / rate[1]);
      to_best.push_back(rate[2] / std::max(rate[0], rate[1]));
    }
    std::printf("%6zu %14.4g %14.4g %14.4g %8.0f %8.2fx %8.2fx %8.2fx\n", busy, median(rates[0]), median(rates[1]),
                median(rates[2]), median(teams), median(to_one), median(to_full), median(to_best));
    std::fflush(stdout);
  }
  return 0;
}

// --- Recorded sweep times -----------------------------------------------------

int print_team_times(std::size_t busy, int sweeps, const Shape& shape) {
  const std::size_t cores = train::fast_sweep::available_cores();
  const network::NetworkShape network{shape.inputs, shape.hidden, shape.outputs};
  const std::size_t most = train::fast_sweep::threads_for(network, cores);
  const std::vector<std::size_t> ladder =
      train::fast_sweep::team_ladder(most, (static_cast<std::size_t>(shape.hidden) + 15) / 16);
  std::printf("%s, %zu busy threads on %zu cores: milliseconds a sweep\n", shape.name, busy, cores);
  auto stores = stores_for(shape);
  BusyThreads load(busy);
  for (std::size_t team : ladder) {
    FastSweep fast(*stores, 0.5, 0.9, fixed_team(team));
    sweep_for(fast, *stores, 0.2, 2);
    std::printf("%zu:", team);
    // At most SWEEPS sweeps, and no more than a few seconds of them.
    Clock::time_point first = Clock::now();
    for (int n = 0; n < sweeps && (n < 3 || seconds_since(first) < 5.0); ++n) {
      Clock::time_point start = Clock::now();
      fast_sweep_once(fast, *stores);
      std::printf(" %.3f", 1e3 * seconds_since(start));
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}

// --- The CPU time of a team -----------------------------------------------------

int print_waiting(const Shape& shape) {
  const std::size_t cores = train::fast_sweep::available_cores();
  auto stores = stores_for(shape);
  double one_cpu = 0.0;
  {
    FastSweep fast(*stores, 0.5, 0.9, fixed_team(1));
    sweep_for(fast, *stores, 0.2, 2);
    std::vector<double> cpu;
    for (int n = 0; n < 15; ++n) {
      const double before = cpu_seconds();
      fast_sweep_once(fast, *stores);
      cpu.push_back(cpu_seconds() - before);
    }
    one_cpu = median(cpu);
  }
  FastSweep fast(*stores, 0.5, 0.9, fixed_team(cores));
  sweep_for(fast, *stores, 0.3, 2);
  std::vector<double> wall, cpu, gap_cpu;
  for (int n = 0; n < 15; ++n) {
    const double cpu_before = cpu_seconds();
    Clock::time_point start = Clock::now();
    fast_sweep_once(fast, *stores);
    wall.push_back(seconds_since(start));
    cpu.push_back(cpu_seconds() - cpu_before);
    // The team waits while thread 0 sleeps for ten sweeps' time.
    const double gap_before = cpu_seconds();
    std::this_thread::sleep_for(std::chrono::duration<double>(10 * wall.back()));
    gap_cpu.push_back(cpu_seconds() - gap_before);
  }
  const double sweep = median(wall), team_cpu = median(cpu);
  std::printf(
      "%s, a team of %zu threads: sweep %.3f ms; CPU time %.3f ms (%.1f threads busy), one thread's sweep "
      "%.3f ms of CPU: %.3f ms more\n",
      shape.name, fast.threads(), 1e3 * sweep, 1e3 * team_cpu, team_cpu / sweep, 1e3 * one_cpu,
      1e3 * (team_cpu - one_cpu));
  std::printf("%s, the team waiting %.1f ms between two sweeps: %.3f ms of CPU time (%.1f %% of a sweep's time)\n",
              shape.name, 1e4 * sweep, 1e3 * median(gap_cpu), 100.0 * median(gap_cpu) / sweep);
  return 0;
}

// --- The cost of a resize ---------------------------------------------------------

int print_resize(const Shape& shape) {
  const std::size_t cores = train::fast_sweep::available_cores();
  const network::NetworkShape network{shape.inputs, shape.hidden, shape.outputs};
  const std::size_t large = train::fast_sweep::threads_for(network, cores), small = (large + 1) / 2;
  if (large < 2) {
    std::printf("%s: one thread on %zu cores, no team to resize\n", shape.name, cores);
    return 0;
  }
  auto stores = stores_for(shape);
  // Each variant's sweeps lie in pairs: the large size, then the small one.
  const SweepOptions variants[3] = {fixed_team(large), fixed_team(small),
                                    SweepOptions{widest_instruction_set(), 0, {}}};
  std::vector<double> times[3];
  for (int round = 0; round < 9; ++round) {
    for (int which = 0; which < 3; ++which) {
      SweepOptions options = variants[which];
      if (which == 2)
        for (int n = 0; n < 64; ++n) options.team_sizes.push_back(n % 2 ? small : large);
      FastSweep fast(*stores, 0.5, 0.9, options);
      for (int n = 0; n < 4; ++n) fast_sweep_once(fast, *stores);
      Clock::time_point start = Clock::now();
      for (int n = 0; n < 40; ++n) fast_sweep_once(fast, *stores);
      times[which].push_back(seconds_since(start) / 40);
    }
  }
  const double one_large = median(times[0]), one_small = median(times[1]), alternating = median(times[2]);
  std::printf(
      "%s: a sweep of %zu threads %.3f ms, of %zu threads %.3f ms, of sizes changing every sweep %.3f ms: "
      "a resize %.3f ms, %.1f %% of the sweeps' mean\n",
      shape.name, large, 1e3 * one_large, small, 1e3 * one_small, 1e3 * alternating,
      1e3 * (alternating - (one_large + one_small) / 2),
      100.0 * (alternating - (one_large + one_small) / 2) / ((one_large + one_small) / 2));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto shape_argument = [&](int at) { return shape_named(argc > at ? argv[at] : "S4"); };
  const std::string mode = argc >= 2 ? argv[1] : "";
  const Shape* shape = nullptr;
  if (mode == "--load" && (shape = shape_argument(3)))
    return print_load_table(argc >= 3 ? std::atoi(argv[2]) : 5, *shape);
  if (mode == "--times" && argc >= 3 && (shape = shape_argument(4)))
    return print_team_times(static_cast<std::size_t>(std::atoi(argv[2])), argc >= 4 ? std::atoi(argv[3]) : 20, *shape);
  if (mode == "--waiting" && (shape = shape_argument(2))) return print_waiting(*shape);
  if (mode == "--resize" && (shape = shape_argument(2))) return print_resize(*shape);
  std::fprintf(stderr,
               "usage: team_bench --load [ROUNDS] [SHAPE] | --times K [SWEEPS] [SHAPE] | --waiting [SHAPE] | "
               "--resize [SHAPE]\n");
  return 2;
}
