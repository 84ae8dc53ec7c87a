// The size of the fast sweep's team at the team-size threshold: which
// shapes get a team at all, how many threads the team that fits the machine
// may grow to and how many QV_THREADS gives, on a table of CPU counts; the
// threads that the real Quendar starts on each side of the threshold; and
// the figures that the README and the man page give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "quendar_reference_training.h"
#include "quendar_run_expectations.h"
#include "scratch_dir.h"
#include "team_shapes.h"
#include "train/fast_sweep/machine_probes.h"
#include "train/fast_sweep/sweep_kernels.h"
#include "train/fast_sweep/team_size.h"

namespace {

using network::NetworkShape;
using train::fast_sweep::fewest_weights_for_a_team;
using train_test::smallest_team_shape;

std::size_t weights_of(NetworkShape shape) {
  const auto count = [](int n) { return n > 0 ? static_cast<std::size_t>(n) : std::size_t{0}; };
  return (count(shape.inputs) + count(shape.outputs)) * count(shape.hidden);
}

std::string name_of(NetworkShape shape) {
  return std::to_string(shape.inputs) + "-" + std::to_string(shape.hidden) + "-" + std::to_string(shape.outputs);
}

// smallest_team_shape with at least one input, so that one input fewer is
// a shape below the threshold: as few outputs as that takes, should the
// threshold be low.
NetworkShape at_the_threshold(int hidden, int outputs) {
  const int feeding = smallest_team_shape(hidden, 0).inputs;
  return smallest_team_shape(hidden, std::min(outputs, feeding - 1));
}

struct Case {
  NetworkShape shape;
  std::size_t limit;  // the most threads its patterns pay for
};

// Each hidden layer with the fewest inputs that give its patterns a team,
// and with one input fewer, below the threshold. A team has one thread for
// every 16 hidden neurons or part of 16, so a layer of 16 or fewer has
// none, however large its patterns.
struct Pair {
  Case at, below;
};

std::vector<Pair> threshold_pairs() {
  struct Layer {
    int hidden, outputs;
    std::size_t ranges;
  };
  const Layer layers[] = {{1, 8, 1},  {16, 8, 1},   {17, 8, 2},   {32, 1, 2},    {64, 8, 4},
                          {96, 1, 6}, {192, 8, 12}, {256, 8, 16}, {4096, 1, 256}};
  std::vector<Pair> pairs;
  for (const Layer& layer : layers) {
    const NetworkShape at = at_the_threshold(layer.hidden, layer.outputs);
    pairs.push_back({{at, layer.ranges}, {{at.inputs - 1, at.hidden, at.outputs}, 1}});
  }
  // Inputs and outputs count alike: a layer fed by no inputs at all.
  const int outputs = smallest_team_shape(64, 0).inputs;
  pairs.push_back({{{0, 64, outputs}, 4}, {{0, 64, outputs - 1}, 1}});
  return pairs;
}

// The pairs, then shapes at the edges of the counts.
std::vector<Case> threshold_cases() {
  std::vector<Case> cases;
  for (const Pair& pair : threshold_pairs()) {
    cases.push_back(pair.at);
    cases.push_back(pair.below);
  }
  const int most = std::numeric_limits<std::int32_t>::max();
  cases.push_back({{most, 0, most}, 1});
  cases.push_back({{-1, 4096, -1}, 1});
  cases.push_back({{most, most, most}, 134217728});
  return cases;
}

// The table lies on the threshold: the first of each pair has as many
// weights as the threshold or more, with the fewest inputs that have so
// many; the second fewer.
TEST(TeamSize, TheTableLiesOnTheThreshold) {
  for (const Pair& pair : threshold_pairs()) {
    const NetworkShape at = pair.at.shape, below = pair.below.shape;
    ASSERT_GE(std::min(below.inputs, below.outputs), 0) << name_of(at) << ": its outputs alone reach the threshold";
    EXPECT_GE(weights_of(at), fewest_weights_for_a_team) << name_of(at);
    EXPECT_LT(weights_of(below), fewest_weights_for_a_team) << name_of(below);
    EXPECT_EQ(weights_of(below) + static_cast<std::size_t>(at.hidden), weights_of(at)) << name_of(at);
  }
}

TEST(TeamSize, TheThresholdDecidesWhetherAShapeGetsATeam) {
  for (const Case& c : threshold_cases())
    EXPECT_EQ(train::fast_sweep::team_limit(c.shape), c.limit) << name_of(c.shape);
}

// The most threads the team that fits the machine may have, and the fixed
// team of QV_THREADS=N, on each number of CPUs: never more than the shape
// pays for, nor than the CPUs, nor (the fixed team) than N.
TEST(TeamSize, TheAutomaticChoiceAndTheSettingOnEachSideOfTheThreshold) {
  const std::size_t cpu_counts[] = {1, 2, 3, 4, 15, 16, 17, 255, 256, 1024};
  const std::size_t settings[] = {1, 2, 3, 4, 15, 16, 17, 1000};
  for (const Case& c : threshold_cases()) {
    for (std::size_t cpus : cpu_counts) {
      const std::string where = name_of(c.shape) + " on " + std::to_string(cpus) + " CPUs";
      EXPECT_EQ(train::fast_sweep::threads_for(c.shape, cpus), std::min(c.limit, cpus)) << where;
      for (std::size_t setting : settings)
        EXPECT_EQ(train::fast_sweep::fixed_team(setting, c.shape, cpus), std::min({setting, cpus, c.limit}))
            << where << ", QV_THREADS=" << setting;
    }
  }
}

// The threads of a run beside the workers of its team: the main thread and
// the interrupt handler's. The workers of the largest team the run can have
// are all started before its first sweep.
constexpr std::size_t threads_beside_the_workers = 2;

std::size_t threads_of(pid_t pid) {
  std::size_t threads = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end;
       !error && task != end; task.increment(error))
    ++threads;
  return threads;
}

// Two patterns with inputs in [0, 1) and targets in [0.1, 0.9].
train_test::Problem problem_of(NetworkShape shape) {
  std::mt19937 random(2027);
  std::uniform_real_distribution<float> input(0.0f, 1.0f), target(0.1f, 0.9f);
  std::vector<std::vector<float>> x(2), t(2);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < shape.inputs; ++i) x[static_cast<std::size_t>(p)].push_back(input(random));
    for (int j = 0; j < shape.outputs; ++j) t[static_cast<std::size_t>(p)].push_back(target(random));
  }
  return train_test::make_problem(shape.inputs, shape.hidden, shape.outputs, x, t, 0.5, 0.9);
}

// The real program on each side of the threshold, with the automatic choice
// (an empty setting) and with fixed teams: the threads it starts for its
// training, counted once the run has written its first error-log record.
TEST(TeamSize, QuendarStartsTheThreadsOfItsTeam) {
  if (!std::filesystem::exists("/proc/self/task")) GTEST_SKIP() << "no /proc/PID/task to count threads in";
  const NetworkShape at = at_the_threshold(64, 8), below{at.inputs - 1, at.hidden, at.outputs};
  const std::size_t affinity = train::fast_sweep::available_cores();
  const std::size_t usable = train::fast_sweep::usable_cpus();
  struct Run {
    NetworkShape shape;
    std::string setting;
    std::size_t team;  // the largest team the run can have
  };
  const Run runs[] = {
      {at, "", std::min<std::size_t>(4, usable)},
      {below, "", 1},
      {at, "1", 1},
      {below, "1", 1},
      {at, "2", std::min<std::size_t>(2, affinity)},
      {below, "2", 1},
      {at, "3", std::min<std::size_t>(3, affinity)},
      {below, "3", 1},
      {at, "1000", std::min<std::size_t>(4, affinity)},
      {below, "1000", 1},
  };
  for (const Run& run : runs) {
    const std::string where = name_of(run.shape) + ", QV_THREADS='" + run.setting + "'";
    const train_test::Problem problem = problem_of(run.shape);
    const train_test::RunSetup setup = train_test::setup_for(problem, -1.0);
    test_support::ScratchDir dir;
    dir.write("Quendar.Par", train_test::parameter_file(setup));
    dir.write(setup.pattern_file, train_test::pattern_file(problem));
    test_support::Options options(dir.path());
    options.input = "Quendar.Par\n1\n";
    options.environment.push_back("QV_THREADS=" + run.setting);
    test_support::ProgramRun quendar(QUENDAR_PATH, {}, options);
    ASSERT_TRUE(quendar.wait_for_file(dir.file("error.dat"), "\r\n")) << where << ": no error-log record";
    EXPECT_EQ(threads_of(quendar.pid()), threads_beside_the_workers + run.team - 1) << where;
  }
}

// Text with every run of white space as one blank: a sentence of the README
// or of a man page whatever its line breaks.
std::string flowing(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return std::regex_replace(text.str(), std::regex("\\s+"), " ");
}

// The threshold and the range of a thread, as the README and the Quendar man
// page tell them to users.
TEST(TeamSize, TheDocumentsGiveTheThreshold) {
  const std::string source_dir = EXAMPLES_DIR "/..";
  for (const char* document : {"/README.md", "/man/Quendar.1"}) {
    const std::string text = flowing(source_dir + document);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        text, match, std::regex("\\((\\d+) weights or more: inputs plus outputs, times hidden neurons\\)")))
        << document;
    EXPECT_EQ(std::stoul(match[1].str()), fewest_weights_for_a_team) << document;
    ASSERT_TRUE(std::regex_search(text, match, std::regex("one thread for every (\\d+) hidden neurons"))) << document;
    EXPECT_EQ(std::stoul(match[1].str()), train::fast_sweep::tile_neurons) << document;
  }
}

}  // namespace
