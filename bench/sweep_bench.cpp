// The training sweep, plain and fast, on the bench shapes.
//
//   sweep_bench                 Google Benchmark: one sweep of each shape, plain
//                               and fast (one thread and all cores, each set)
//   sweep_bench --table [N]     the side-by-side table: the plain loop and the
//                               fast sweep (each set this CPU runs on one
//                               thread, the widest on every core, the program's
//                               own choice) measured in turn, N rounds (7), and
//                               the medians, with each set's ratio to the next
//                               narrower one; the machine's own memory bandwidth;
//                               peak resident memory of a sweep, plain and fast;
//                               the share of logistic results left to the C
//                               library's exp (near a rounding boundary, and net
//                               inputs that are not numbers)
//
// The shapes are those of bench_shapes.h. Bandwidth counts the previous
// changes of one presentation, read and written once: 8 bytes per weight.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench_shapes.h"
#include "train/fast_sweep/fast_sweep.h"
#include "train/fast_sweep/machine_probes.h"
#include "train/fast_sweep/phase_barrier.h"
#include "train/training_stores.h"

namespace {

using train::fast_sweep::InstructionSet;
using train_bench::Clock;
using train_bench::fast_sweep_once;
using train_bench::FastSweep;
using train_bench::median;
using train_bench::plain_sweep_once;
using train_bench::seconds_since;
using train_bench::settings_for;
using train_bench::Shape;
using train_bench::shapes;
using train_bench::stores_for;
using train_bench::SweepOptions;
using train_bench::TrainingSettings;
using train_bench::TrainingStores;

// --- Google Benchmark ----------------------------------------------------

void set_counters(benchmark::State& state, const Shape& shape) {
  double presentations = static_cast<double>(state.iterations()) * shape.patterns;
  state.counters["presentations/s"] = benchmark::Counter(presentations, benchmark::Counter::kIsRate);
  state.counters["updates/s"] = benchmark::Counter(presentations * shape.weights(), benchmark::Counter::kIsRate);
}

void plain_sweep(benchmark::State& state) {
  const Shape& shape = shapes[state.range(0)];
  TrainingSettings settings = settings_for(shape);
  auto stores = stores_for(shape);
  for (auto _ : state) plain_sweep_once(settings, *stores);
  set_counters(state, shape);
}

void fast_sweep(benchmark::State& state) {
  const Shape& shape = shapes[state.range(0)];
  auto stores = stores_for(shape);
  std::size_t threads =
      state.range(1) > 0 ? static_cast<std::size_t>(state.range(1)) : train::fast_sweep::available_cores();
  const std::vector<InstructionSet> sets = train::fast_sweep::runnable_instruction_sets();
  const std::size_t set = static_cast<std::size_t>(state.range(2));
  if (set >= sets.size()) {
    state.SkipWithError("this CPU does not run the set");
    return;
  }
  FastSweep fast(*stores, 0.5, 0.9, SweepOptions{sets[set], threads});
  for (auto _ : state) fast_sweep_once(fast, *stores);
  set_counters(state, shape);
  state.SetLabel(std::string(train::fast_sweep::name_of(fast.instruction_set())) + ", " +
                 std::to_string(fast.threads()) + " threads");
}

BENCHMARK(plain_sweep)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->UseRealTime();
// Shape, threads (0: every core) and set (0: portable, then each wider set
// this CPU runs).
BENCHMARK(fast_sweep)->ArgsProduct({{0, 1, 2, 3, 4}, {1, 0}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();

// One phase of the team's barrier with the given number of parties and no
// work between phases: the cost a pattern pays twice on several threads.
void barrier_phase(benchmark::State& state) {
  const std::size_t parties = static_cast<std::size_t>(state.range(0));
  train::fast_sweep::PhaseBarrier barrier(parties, train::fast_sweep::available_cores());
  // The others leave after the phase that the first names once it is
  // done: one more than it has timed, so that every party arrives there.
  std::atomic<std::uint64_t> last_phase{UINT64_MAX};
  std::vector<std::thread> others;
  for (std::size_t place = 1; place < parties; ++place)
    others.emplace_back([&barrier, &last_phase, place] {
      for (std::uint64_t phase = 1;; ++phase) {
        barrier.arrive_and_wait(place);
        if (phase == last_phase.load()) return;
      }
    });
  for (auto _ : state) barrier.arrive_and_wait(0);
  last_phase = static_cast<std::uint64_t>(state.iterations()) + 1;
  barrier.arrive_and_wait(0);
  for (std::thread& other : others) other.join();
}

BENCHMARK(barrier_phase)->Arg(2)->Arg(4)->Arg(8)->Arg(15)->Unit(benchmark::kMicrosecond)->UseRealTime();

// --- The side-by-side table ------------------------------------------------

template <typename Sweep>
double presentations_per_second(Sweep sweep, int batch, const Shape& shape) {
  Clock::time_point start = Clock::now();
  for (int n = 0; n < batch; ++n) sweep();
  return batch * static_cast<double>(shape.patterns) / seconds_since(start);
}

// The machine's bandwidth for an in-place read-modify-write of floats (8
// bytes per float), on `threads` threads, each over its own part of a
// buffer much larger than the caches.
double stream_bandwidth(std::size_t threads, int rounds) {
  const std::size_t floats = std::size_t{1} << 27;  // 512 MB
  std::vector<float> buffer(floats, 1.0f);
  std::vector<double> rates;
  std::barrier sync(static_cast<std::ptrdiff_t>(threads));
  auto part = [&](std::size_t t) {
    float* begin = buffer.data() + floats / threads * t;
    float* end = t + 1 == threads ? buffer.data() + floats : begin + floats / threads;
    for (float* value = begin; value < end; ++value) *value = *value * 0.5f + 0.5f;
  };
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::thread> team;
    Clock::time_point start;
    for (std::size_t t = 1; t < threads; ++t)
      team.emplace_back([&, t] {
        sync.arrive_and_wait();
        part(t);
      });
    start = Clock::now();
    sync.arrive_and_wait();
    part(0);
    for (std::thread& member : team) member.join();
    rates.push_back(8.0 * static_cast<double>(floats) / seconds_since(start));
  }
  return median(rates);
}

// Peak resident memory of a fresh process that allocates the stores of a
// shape and runs one sweep, plain or fast: its own high-water mark, which it
// prints.
double peak_megabytes(const char* kind, const Shape& shape) {
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 0.0;
  self[length] = '\0';
  std::string command = std::string("'") + self + "' --peak=" + kind + ":" + shape.name;
  FILE* child = popen(command.c_str(), "r");
  if (!child) return 0.0;
  double kilobytes = 0.0;
  if (std::fscanf(child, "%lf", &kilobytes) != 1) kilobytes = 0.0;
  pclose(child);
  return kilobytes / 1024.0;
}

// The high-water mark of this process's resident memory, in kB.
double own_peak_kilobytes() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0.0;
  char line[256];
  double kilobytes = 0.0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %lf", &kilobytes) == 1) break;
  std::fclose(status);
  return kilobytes;
}

int run_for_peak(const char* request) {
  std::string text(request);
  std::string kind = text.substr(0, text.find(':'));
  std::string name = text.substr(text.find(':') + 1);
  for (const Shape& shape : shapes) {
    if (name != shape.name) continue;
    auto stores = stores_for(shape);
    if (kind == "plain") {
      plain_sweep_once(settings_for(shape), *stores);
    } else {
      FastSweep fast(*stores, 0.5, 0.9);
      fast_sweep_once(fast, *stores);
    }
    std::printf("%.0f\n", own_peak_kilobytes());
    return 0;
  }
  return 1;
}

int print_table(int rounds) {
  const std::size_t cores = train::fast_sweep::available_cores();
  const std::vector<InstructionSet> sets = train::fast_sweep::runnable_instruction_sets();
  std::printf(
      "Fast sweep against the plain loop: every set this CPU runs on one thread, the widest on %zu cores\n"
      "and as the program chooses; %d rounds in turn, medians\n",
      cores, rounds);
  double stream_one = stream_bandwidth(1, 5) / 1e9;
  double stream_all = stream_bandwidth(cores, 5) / 1e9;
  std::printf("Machine read-modify-write bandwidth: one thread %.1f GB/s, %zu threads %.1f GB/s\n\n", stream_one, cores,
              stream_all);
  std::printf("%-5s %-9s %7s %15s %13s %9s %8s %9s %12s %12s\n", "shape", "sweep", "threads", "presentations/s",
              "updates/s", "GB/s", "ratio", "narrower", "near bound", "not a number");
  for (const Shape& shape : shapes) {
    TrainingSettings settings = settings_for(shape);
    auto stores = stores_for(shape);
    struct Variant {
      Variant(std::string sweep, std::optional<SweepOptions> fast, std::size_t against)
          : name(std::move(sweep)), options(fast), narrower(against) {}
      std::string name;
      std::optional<SweepOptions> options;  // none: the plain loop
      // The variant it is held against in the column "narrower": the
      // next narrower set on one thread (0: none).
      std::size_t narrower;
      std::size_t threads = 1;
      int batch = 1;
      std::vector<double> rates, ratios, narrower_ratios;
      std::uint64_t results = 0, near_bound = 0, not_a_number = 0;
    };
    // The plain loop, each set on one thread, the widest on every core, and
    // the program's own choice of set and team.
    std::vector<Variant> variants;
    variants.emplace_back("plain", std::nullopt, 0);
    for (std::size_t n = 0; n < sets.size(); ++n)
      variants.emplace_back(train::fast_sweep::name_of(sets[n]), SweepOptions{sets[n], 1}, n > 0 ? n : 0);
    variants.emplace_back(std::string(train::fast_sweep::name_of(sets.back())) + "+", SweepOptions{sets.back(), cores},
                          0);
    const network::NetworkShape network_shape{shape.inputs, shape.hidden, shape.outputs};
    variants.emplace_back("chosen", SweepOptions{network::automatic_instruction_set(network_shape)}, 0);
    const std::size_t count = variants.size();
    // A fast sweep lives only while it is measured, so that no other team
    // of threads is alive beside it (an idle second team was seen to slow
    // a large one by a quarter). It takes the stores into its own layout and
    // puts them back when it ends, so every sweep goes on training the same
    // stores.
    auto measure = [&](Variant& variant, int batch) {
      if (!variant.options) return presentations_per_second([&] { plain_sweep_once(settings, *stores); }, batch, shape);
      FastSweep fast(*stores, 0.5, 0.9, *variant.options);
      // Untimed sweeps first, half a batch and at least 48: the first takes
      // the stores into the sweep's layout, new threads run slower for a
      // while, and the chosen team starts with one thread and grows.
      for (int n = 0; n < 1 + std::max(batch / 2, 47); ++n) fast_sweep_once(fast, *stores);
      double rate = presentations_per_second([&] { fast_sweep_once(fast, *stores); }, batch, shape);
      variant.threads = fast.threads();
      variant.results += fast.logistic_results();
      variant.near_bound += fast.logistic_fallbacks();
      variant.not_a_number += fast.logistic_not_a_number_fallbacks();
      return rate;
    };
    // Sweeps per timed batch, so that a batch lasts about a tenth of a second.
    const double target = 0.1;
    for (Variant& variant : variants) {
      double once = 1.0 / (measure(variant, 1) / static_cast<double>(shape.patterns));
      variant.batch = once > 0.0 && target / once > 1.0 ? static_cast<int>(target / once) : 1;
    }
    for (int round = 0; round < rounds; ++round) {
      // Each round measures all in turn, starting at a different one.
      std::vector<double> rate(count);
      for (std::size_t n = 0; n < count; ++n) {
        const std::size_t which = (n + static_cast<std::size_t>(round)) % count;
        rate[which] = measure(variants[which], variants[which].batch);
      }
      for (std::size_t which = 0; which < count; ++which) {
        Variant& variant = variants[which];
        variant.rates.push_back(rate[which]);
        variant.ratios.push_back(rate[which] / rate[0]);
        if (variant.narrower > 0) variant.narrower_ratios.push_back(rate[which] / rate[variant.narrower]);
      }
    }
    for (const Variant& variant : variants) {
      char ratio[32], narrower[32] = "-", near[32] = "-", not_a_number[32] = "-";
      std::snprintf(ratio, sizeof ratio, "%.2fx", median(variant.ratios));
      if (!variant.narrower_ratios.empty())
        std::snprintf(narrower, sizeof narrower, "%.2fx", median(variant.narrower_ratios));
      if (variant.results > 0) {
        double results = static_cast<double>(variant.results);
        std::snprintf(near, sizeof near, "%.1e", static_cast<double>(variant.near_bound) / results);
        std::snprintf(not_a_number, sizeof not_a_number, "%.1e", static_cast<double>(variant.not_a_number) / results);
      }
      double presentations = median(variant.rates);
      std::printf("%-5s %-9s %7zu %15.4g %13.4g %9.1f %8s %9s %12s %12s\n", shape.name, variant.name.c_str(),
                  variant.threads, presentations, presentations * shape.weights(),
                  presentations * shape.weights() * 8.0 / 1e9, ratio, narrower, near, not_a_number);
    }
  }
  std::printf("\nPeak resident memory of one sweep (stores allocated, weights drawn):\n");
  for (const Shape& shape : {shapes[3], shapes[4]}) {
    double stores =
        static_cast<double>(train::PatternSet::float_count(shape.patterns, settings_for(shape).shape).value() +
                            network::WeightSet::float_count(settings_for(shape).shape).value() +
                            train::TrainingState::float_count(shape.patterns, settings_for(shape).shape).value() +
                            train::PreviousChanges::float_count(shape.patterns, settings_for(shape).shape).value()) *
        4.0 / (1024.0 * 1024.0);
    std::printf("%-5s stores %.1f MB, plain %.1f MB, fast %.1f MB\n", shape.name, stores,
                peak_megabytes("plain", shape), peak_megabytes("fast", shape));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strncmp(argv[1], "--peak=", 7) == 0) return run_for_peak(argv[1] + 7);
  if (argc >= 2 && std::strcmp(argv[1], "--table") == 0) return print_table(argc >= 3 ? std::atoi(argv[2]) : 7);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
