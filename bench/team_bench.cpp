// The fast sweep's team on a busy machine, on every instruction set the
// build holds and the CPU runs (or the one QV_INSTRUCTION_SET names): K
// busy threads beside the measured sweep, in a process of their own that
// shares the bench's affinity (each keeps a core busy, as an unpinned
// `yes > /dev/null` does). For load on other CPUs, run the bench under
// `taskset` beside busy loops pinned elsewhere.
//
//   team_bench --load [ROUNDS] [SHAPE] [K,...]   for each K (0, 1, half the
//                 cores, all the cores and twice the cores): one thread, the
//                 full team (one thread per core of the affinity) and the
//                 team the sweep chooses, on each set, measured in turn
//                 ROUNDS times (5), each afresh, two seconds untimed and four
//                 timed; the medians, and the chosen team's ratio to each and
//                 to the faster of the two (shape S4)
//   team_bench --times K [SWEEPS] [SHAPE]  every size the chosen team tries, on
//                 K busy threads: the time of each of SWEEPS sweeps (20; as
//                 many as take 5 s where that is fewer, at least 3), in
//                 milliseconds, one line per set and size
//   team_bench --waiting [SHAPE]   the CPU time of the full team: in a sweep,
//                 against the sweep's time and the CPU time of one thread's
//                 sweep; and while the team waits between two sweeps
//   team_bench --resize [SHAPE]    what one change of the team's size costs:
//                 sweeps that change size every time against sweeps of either
//                 size alone, interleaved
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_shapes.h"
#include "train/fast_sweep/fast_sweep.h"
#include "train/fast_sweep/machine_probes.h"
#include "train/fast_sweep/team_size.h"

namespace {

using train::fast_sweep::InstructionSet;
using train::fast_sweep::name_of;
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

// A thread that keeps a core busy for as long as it lives.
[[noreturn]] void keep_busy() {
  volatile double x = 1.0;
  for (;;) x = x * 0.999999 + 1e-6;
}

[[noreturn]] void spin(std::size_t threads) {
  std::vector<std::thread> others;
  for (std::size_t n = 1; n < threads; ++n) others.emplace_back(keep_busy);
  keep_busy();
}

// `count` busy threads in a process of their own (this bench, run with
// --busy): the sweep counts them as another process's, as it counts the
// work of the rest of the machine. The process ends with the object, or
// with the bench.
class BusyThreads {
 public:
  explicit BusyThreads(std::size_t count) {
    if (count == 0) return;
    std::string name = "team_bench", mode = "--busy", threads = std::to_string(count),
                parent = std::to_string(getpid());
    char* arguments[] = {name.data(), mode.data(), threads.data(), parent.data(), nullptr};
    if (posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, arguments, environ) != 0) {
      std::fprintf(stderr, "team_bench: cannot start the busy threads\n");
      std::exit(1);
    }
  }
  ~BusyThreads() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  BusyThreads(const BusyThreads&) = delete;
  BusyThreads& operator=(const BusyThreads&) = delete;

 private:
  pid_t pid_ = 0;
};

// The sets this build holds and this CPU runs, or the one of them that
// QV_INSTRUCTION_SET names.
const std::vector<InstructionSet> sets = [] {
  const char* named = std::getenv("QV_INSTRUCTION_SET");
  if (named != nullptr && *named != '\0') {
    if (const std::optional<InstructionSet> set = network::runnable_instruction_set_named(named))
      return std::vector{*set};
    std::fprintf(stderr, "team_bench: QV_INSTRUCTION_SET='%s' ignored\n", named);
  }
  return train::fast_sweep::runnable_instruction_sets();
}();

std::string names_of_sets() {
  std::string names;
  for (InstructionSet set : sets) names += (names.empty() ? "" : ", ") + std::string(name_of(set));
  return names;
}

const Shape* shape_named(const char* name) {
  for (const Shape& shape : shapes)
    if (std::strcmp(shape.name, name) == 0) return &shape;
  std::fprintf(stderr, "team_bench: no shape %s\n", name);
  return nullptr;
}

SweepOptions fixed_team(InstructionSet set, std::size_t threads) { return SweepOptions{set, threads, {}}; }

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

// The counts of busy threads "K,K,...", or the usual ones.
std::vector<std::size_t> busy_counts(const char* text, std::size_t cores) {
  if (text == nullptr) return {0, 1, cores / 2, cores, 2 * cores};
  std::vector<std::size_t> counts;
  std::istringstream list(text);
  for (std::string count; std::getline(list, count, ',');) counts.push_back(std::stoul(count));
  return counts;
}

int print_load_table(int rounds, const Shape& shape, const std::vector<std::size_t>& busy_list) {
  const std::size_t cores = train::fast_sweep::available_cores();
  std::printf("%s on %zu cores (%s): one thread, the full team and the chosen team in turn, %d rounds, medians\n",
              shape.name, cores, names_of_sets().c_str(), rounds);
  std::printf("%6s %8s %14s %14s %14s %8s %9s %9s %9s\n", "busy", "set", "one /s", "full /s", "chosen /s", "team",
              "ch/one", "ch/full", "ch/best");
  auto stores = stores_for(shape);
  // One thread, the full team and the chosen team of each set, in turn.
  std::vector<SweepOptions> variants;
  for (InstructionSet set : sets)
    for (SweepOptions options : {fixed_team(set, 1), fixed_team(set, cores), SweepOptions{set, 0, {}}})
      variants.push_back(options);
  for (std::size_t busy : busy_list) {
    BusyThreads load(busy);
    std::vector<std::vector<double>> rates(variants.size()), teams(sets.size()), to_one(sets.size()),
        to_full(sets.size()), to_best(sets.size());
    for (int round = 0; round < rounds; ++round) {
      std::vector<double> rate(variants.size());
      for (std::size_t n = 0; n < variants.size(); ++n) {
        const std::size_t which = (n + static_cast<std::size_t>(round)) % variants.size();
        const Measured measured = measure(variants[which], *stores, shape);
        rate[which] = measured.rate;
        rates[which].push_back(measured.rate);
        if (which % 3 == 2) teams[which / 3].push_back(static_cast<double>(measured.team));
      }
      for (std::size_t s = 0; s < sets.size(); ++s) {
        const double one = rate[3 * s], full = rate[3 * s + 1], chosen = rate[3 * s + 2];
        to_one[s].push_back(chosen / one);
        to_full[s].push_back(chosen / full);
        to_best[s].push_back(chosen / std::max(one, full));
      }
    }
    for (std::size_t s = 0; s < sets.size(); ++s)
      std::printf("%6zu %8s %14.4g %14.4g %14.4g %8.0f %8.2fx %8.2fx %8.2fx\n", busy, name_of(sets[s]),
                  median(rates[3 * s]), median(rates[3 * s + 1]), median(rates[3 * s + 2]), median(teams[s]),
                  median(to_one[s]), median(to_full[s]), median(to_best[s]));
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
  for (InstructionSet set : sets)
    for (std::size_t team : ladder) {
      FastSweep fast(*stores, 0.5, 0.9, fixed_team(set, team));
      sweep_for(fast, *stores, 0.2, 2);
      std::printf("%s %zu:", name_of(set), team);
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

int print_waiting(InstructionSet set, const Shape& shape) {
  const std::size_t cores = train::fast_sweep::available_cores();
  auto stores = stores_for(shape);
  double one_cpu = 0.0;
  {
    FastSweep fast(*stores, 0.5, 0.9, fixed_team(set, 1));
    sweep_for(fast, *stores, 0.2, 2);
    std::vector<double> cpu;
    for (int n = 0; n < 15; ++n) {
      const double before = cpu_seconds();
      fast_sweep_once(fast, *stores);
      cpu.push_back(cpu_seconds() - before);
    }
    one_cpu = median(cpu);
  }
  FastSweep fast(*stores, 0.5, 0.9, fixed_team(set, cores));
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
      "%s %s, a team of %zu threads: sweep %.3f ms; CPU time %.3f ms (%.1f threads busy), one thread's sweep "
      "%.3f ms of CPU: %.3f ms more\n",
      shape.name, name_of(set), fast.threads(), 1e3 * sweep, 1e3 * team_cpu, team_cpu / sweep, 1e3 * one_cpu,
      1e3 * (team_cpu - one_cpu));
  std::printf("%s %s, the team waiting %.1f ms between two sweeps: %.3f ms of CPU time (%.1f %% of a sweep's time)\n",
              shape.name, name_of(set), 1e4 * sweep, 1e3 * median(gap_cpu), 100.0 * median(gap_cpu) / sweep);
  return 0;
}

// --- The cost of a resize ---------------------------------------------------------

int print_resize(InstructionSet set, const Shape& shape) {
  const std::size_t cores = train::fast_sweep::available_cores();
  const network::NetworkShape network{shape.inputs, shape.hidden, shape.outputs};
  const std::size_t large = train::fast_sweep::threads_for(network, cores), small = (large + 1) / 2;
  if (large < 2) {
    std::printf("%s: one thread on %zu cores, no team to resize\n", shape.name, cores);
    return 0;
  }
  auto stores = stores_for(shape);
  // Each variant's sweeps lie in pairs: the large size, then the small one.
  const SweepOptions variants[3] = {fixed_team(set, large), fixed_team(set, small), SweepOptions{set, 0, {}}};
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
      "%s %s: a sweep of %zu threads %.3f ms, of %zu threads %.3f ms, of sizes changing every sweep %.3f ms: "
      "a resize %.3f ms, %.1f %% of the sweeps' mean\n",
      shape.name, name_of(set), large, 1e3 * one_large, small, 1e3 * one_small, 1e3 * alternating,
      1e3 * (alternating - (one_large + one_small) / 2),
      100.0 * (alternating - (one_large + one_small) / 2) / ((one_large + one_small) / 2));
  return 0;
}

// Each set in turn.
template <typename Print>
int for_every_set(Print print) {
  for (InstructionSet set : sets)
    if (int status = print(set); status != 0) return status;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto shape_argument = [&](int at) { return shape_named(argc > at ? argv[at] : "S4"); };
  const std::string mode = argc >= 2 ? argv[1] : "";
  const Shape* shape = nullptr;
  if (mode == "--busy" && argc == 4) {
    // The busy threads' own process, which ends with the bench that
    // started it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != static_cast<pid_t>(std::atol(argv[3]))) return 0;
    spin(static_cast<std::size_t>(std::atol(argv[2])));
  }
  if (mode == "--load" && (shape = shape_argument(3)))
    return print_load_table(argc >= 3 ? std::atoi(argv[2]) : 5, *shape,
                            busy_counts(argc >= 5 ? argv[4] : nullptr, train::fast_sweep::available_cores()));
  if (mode == "--times" && argc >= 3 && (shape = shape_argument(4)))
    return print_team_times(static_cast<std::size_t>(std::atoi(argv[2])), argc >= 4 ? std::atoi(argv[3]) : 20, *shape);
  if (mode == "--waiting" && (shape = shape_argument(2)))
    return for_every_set([&](InstructionSet set) { return print_waiting(set, *shape); });
  if (mode == "--resize" && (shape = shape_argument(2)))
    return for_every_set([&](InstructionSet set) { return print_resize(set, *shape); });
  std::fprintf(stderr,
               "usage: team_bench --load [ROUNDS] [SHAPE] [K,...] | --times K [SWEEPS] [SHAPE] | --waiting [SHAPE] | "
               "--resize [SHAPE]\n");
  return 2;
}
