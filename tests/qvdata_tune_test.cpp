// qvdata tune: the real qvdata searching the iris example and a small table
// of numeric targets with tiny grids, the real Quendar replaying its trials
// to the same bytes, and its errors. Expected values come from the
// search's own rules worked by hand (the trial order, the validation rows
// of each class, the seeds of the starts) and from a plain forward pass of
// the test's own over the rows NAME.Pat holds and trial.Pat lacks.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "qvdata_run.h"
#include "reference_forward_pass.h"
#include "slurm_stand_in.h"

namespace {

using data_test::run_qvdata;
using test_support::Options;
using test_support::ProgramRun;
using test_support::Result;
using test_support::ScratchDir;

// Eight trials: hidden 2 and 4, Eta 0.1 and 0.5, Alpha 0.5, two starts.
const std::vector<std::string> tiny_grid = {"--hidden",     "2,4", "--eta",     "0.1,0.5",   "--alpha",    "0.5",
                                            "--starts",     "2",   "--budgets", "20,60,200", "--patience", "40",
                                            "--checkpoint", "10"};

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void import_iris(const ScratchDir& dir) {
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/iris/iris.csv", dir.file("iris.csv"));
  Result r = run_qvdata(dir, {"import", "iris.csv", "--class", "5", "--split", "0.2", "--seed", "1"});
  ASSERT_EQ(r.exit_status, 0) << r.errors;
}

// A smooth function of two inputs, 60 rows, as numeric targets.
void import_numeric(const ScratchDir& dir) {
  std::string csv = "x,y,z\n";
  for (int i = 0; i < 60; ++i) {
    const double x = (i % 10) / 9.0, y = (i / 10) / 5.0;
    csv += std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(x * x + 0.5 * y) + "\n";
  }
  dir.write("fn.csv", csv);
  Result r = run_qvdata(
      dir, {"import", "fn.csv", "--inputs", "2", "--outputs", "1", "--scale", "--split", "0.2", "--seed", "1"});
  ASSERT_EQ(r.exit_status, 0) << r.errors;
}

std::vector<std::vector<std::string>> table_rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string>& row = rows.emplace_back();
    for (std::string f; fields >> f;) row.push_back(f);
  }
  return rows;
}

std::vector<float> numbers_of(const std::string& text) {
  std::vector<float> values;
  std::istringstream in(text);
  for (std::string word; in >> word;) values.push_back(std::stof(word));
  return values;
}

// The rows of a pattern file after its title: each line its values.
std::vector<std::vector<float>> pattern_rows(const std::string& text) {
  std::vector<std::vector<float>> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) rows.push_back(numbers_of(line));
  return rows;
}

// ------------------------------------------------------------------------
// The same search gives the same bytes, whatever runs it.

struct Table {
  const char* what;
  void (*import)(const ScratchDir&);
  const char* name;
};

class SameBytes : public ::testing::TestWithParam<Table> {};

TEST_P(SameBytes, ForOneThreadFourThreadsAndAResumedSearch) {
  const Table& table = GetParam();
  ScratchDir one, four, resumed;
  for (const ScratchDir* dir : {&one, &four, &resumed}) table.import(*dir);
  Result a = run_qvdata(one, joined({"tune", table.name, "-j", "1"}, tiny_grid));
  ASSERT_EQ(a.exit_status, 0) << a.errors;
  Result b = run_qvdata(four, joined({"tune", table.name, "-j", "4"}, tiny_grid));
  ASSERT_EQ(b.exit_status, 0) << b.errors;
  for (const char* suffix : {".tune", ".wts", ".tune.curves", ".Par", ".qvdata"})
    EXPECT_EQ(one.read(std::string(table.name) + suffix), four.read(std::string(table.name) + suffix)) << suffix;
  EXPECT_EQ(a.output, b.output);

  // A search that lost some results (as a signal leaves it) goes on.
  Result c = run_qvdata(resumed, joined({"tune", table.name, "-j", "2"}, tiny_grid));
  ASSERT_EQ(c.exit_status, 0) << c.errors;
  const std::string search = resumed.file(std::string(table.name) + ".tune.d");
  std::size_t removed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(search)) {
    const std::string file = entry.path().filename().string();
    if (file.rfind("trial-", 0) == 0 && (file.ends_with(".200") || file.rfind("trial-3.", 0) == 0)) {
      std::filesystem::remove(entry.path());
      ++removed;
    }
  }
  ASSERT_GT(removed, 0u);
  std::filesystem::remove(resumed.file(std::string(table.name) + ".tune"));
  Result d = run_qvdata(resumed, {"tune", table.name, "--resume"});
  ASSERT_EQ(d.exit_status, 0) << d.errors;
  EXPECT_EQ(one.read(std::string(table.name) + ".tune"), resumed.read(std::string(table.name) + ".tune"));
  EXPECT_EQ(one.read(std::string(table.name) + ".wts"), resumed.read(std::string(table.name) + ".wts"));
}

INSTANTIATE_TEST_SUITE_P(Tables, SameBytes,
                         ::testing::Values(Table{"classes", import_iris, "iris"},
                                           Table{"numeric", import_numeric, "fn"}),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

TEST(TuneInterrupted, ASignalKeepsTheFinishedTrialsAndResumeGivesTheSameTable) {
  ScratchDir whole, cut;
  import_iris(whole);
  import_iris(cut);
  const std::vector<std::string> grid = {"--hidden", "4", "--eta",     "0.1,0.3", "--alpha",    "0.5,0.9",
                                         "--starts", "2", "--budgets", "4000",    "--patience", "4000"};
  Result a = run_qvdata(whole, joined({"tune", "iris", "-j", "1"}, grid));
  ASSERT_EQ(a.exit_status, 0) << a.errors;

  Options options(cut.path());
  ProgramRun run(QVDATA_PATH, joined({"tune", "iris", "-j", "1"}, grid), options);
  // The first trial's result in its file, then the signal.
  const std::string first = cut.file("iris.tune.d/trial-1.4000");
  for (int tries = 0; tries < 6000 && !std::filesystem::exists(first) && !run.ended(); ++tries) ::usleep(10000);
  run.signal(SIGTERM);
  Result stopped = run.finish();
  if (stopped.exit_status != 0) {
    EXPECT_EQ(stopped.signal, SIGTERM);
    EXPECT_FALSE(cut.exists("iris.tune"));
    EXPECT_FALSE(cut.exists("iris.wts"));
    // No hidden file of an unfinished result is left.
    for (const auto& entry : std::filesystem::directory_iterator(cut.file("iris.tune.d")))
      EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    Result resumed = run_qvdata(cut, {"tune", "iris", "--resume", "-j", "3"});
    ASSERT_EQ(resumed.exit_status, 0) << resumed.errors;
  }
  EXPECT_EQ(whole.read("iris.tune"), cut.read("iris.tune"));
  EXPECT_EQ(whole.read("iris.wts"), cut.read("iris.wts"));
}

// ------------------------------------------------------------------------
// What the table says, worked out by hand.

TEST(TuneTable, TrialsInTheOrderHiddenEtaAlphaStartWithOneChosen) {
  ScratchDir dir;
  import_iris(dir);
  Result r = run_qvdata(dir, joined({"tune", "iris"}, tiny_grid));
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  auto rows = table_rows(dir.read("iris.tune"));
  ASSERT_EQ(rows.size(), 9u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"trial", "hidden", "eta", "alpha", "start", "budget", "sweeps", "best_sweep",
                                      "validation_error", "accuracy", "sumerror", "end", "chosen"}));
  const char* expected[8][4] = {{"2", "0.1", "0.5", "1"}, {"2", "0.1", "0.5", "2"}, {"2", "0.5", "0.5", "1"},
                                {"2", "0.5", "0.5", "2"}, {"4", "0.1", "0.5", "1"}, {"4", "0.1", "0.5", "2"},
                                {"4", "0.5", "0.5", "1"}, {"4", "0.5", "0.5", "2"}};
  int chosen = 0;
  std::map<std::string, int> at_largest;
  for (int t = 0; t < 8; ++t) {
    const std::vector<std::string>& row = rows[static_cast<std::size_t>(t) + 1];
    EXPECT_EQ(row[0], std::to_string(t + 1));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(row[static_cast<std::size_t>(c) + 1], expected[t][c]) << "trial " << t + 1;
    if (row.back() == "*") ++chosen;
    // Halving: of the 4 settings, ceil(4/3) = 2 go on to 60 sweeps, then 1 to 200.
    if (row[11] == "budget") ++at_largest[row[5]];
    EXPECT_LE(std::stoi(row[7]), std::stoi(row[6]));
  }
  EXPECT_EQ(chosen, 1);
  EXPECT_LE(at_largest["200"], 2);
}

TEST(TuneTable, TheChosenErrorIsThatOfNameWtsOnTheRowsHeldOut) {
  ScratchDir dir;
  import_iris(dir);
  Result r = run_qvdata(dir, joined({"tune", "iris"}, tiny_grid));
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  Result replay = run_qvdata(dir, {"tune", "--replay", "iris", "chosen", "rep"});
  ASSERT_EQ(replay.exit_status, 0) << replay.errors;
  EXPECT_EQ(dir.read("rep/best.wts"), dir.read("iris.wts"));

  // The validation rows: those of iris.Pat that trial.Pat lacks, a fifth of
  // each class's training rows (iris.Pat: 40 of each; round(0.2 * 40) = 8).
  auto all = pattern_rows(dir.read("iris.Pat"));
  auto trained = pattern_rows(dir.read("rep/trial.Pat"));
  ASSERT_EQ(all.size(), 120u);
  ASSERT_EQ(trained.size(), 96u);
  std::vector<std::vector<float>> held;
  std::size_t next = 0;
  for (const auto& row : all) {
    if (next < trained.size() && trained[next] == row)
      ++next;
    else
      held.push_back(row);
  }
  ASSERT_EQ(next, trained.size()) << "trial.Pat keeps the order of iris.Pat";
  ASSERT_EQ(held.size(), 24u);
  std::map<int, int> per_class;
  for (const auto& row : held)
    per_class[static_cast<int>(std::max_element(row.begin() + 4, row.end()) - row.begin())]++;
  EXPECT_EQ(per_class, (std::map<int, int>{{4, 8}, {5, 8}, {6, 8}}));

  auto rows = table_rows(dir.read("iris.tune"));
  std::vector<std::string> chosen;
  for (const auto& row : rows)
    if (row.back() == "*") chosen = row;
  ASSERT_FALSE(chosen.empty());
  const int hidden = std::stoi(chosen[1]);
  std::vector<float> w = numbers_of(dir.read("iris.wts"));
  ASSERT_EQ(w.size(), static_cast<std::size_t>(hidden * 4 + 3 * hidden + hidden + 3));
  auto wi = [&](std::size_t i, std::size_t k) { return w[k * 4 + i]; };
  const std::size_t v0 = static_cast<std::size_t>(hidden) * 4;
  auto vi = [&](std::size_t k, std::size_t j) { return w[v0 + j * static_cast<std::size_t>(hidden) + k]; };
  const std::size_t u0 = v0 + 3 * static_cast<std::size_t>(hidden);
  auto u1 = [&](std::size_t k) { return w[u0 + k]; };
  auto u2 = [&](std::size_t j) { return w[u0 + static_cast<std::size_t>(hidden) + j]; };
  double sum = 0;
  int right = 0;
  for (const auto& row : held) {
    std::vector<float> h, o;
    test_support::reference_forward_pass(row, 4, hidden, 3, wi, vi, u1, u2, h, o);
    for (int j = 0; j < 3; ++j) {
      const double d = static_cast<double>(row[4 + static_cast<std::size_t>(j)]) -
                       static_cast<double>(o[static_cast<std::size_t>(j)]);
      sum += d * d;
    }
    // The class: the first of the largest outputs as Vosmerk prints them,
    // ten times the output (a single) to three decimals.
    std::vector<double> printed;
    for (float x : o) {
      char field[32];
      std::snprintf(field, sizeof field, "%.3f", static_cast<double>(static_cast<float>(10.0 * x)));
      printed.push_back(std::stod(field));
    }
    if (std::max_element(printed.begin(), printed.end()) - printed.begin() ==
        std::max_element(row.begin() + 4, row.end()) - row.begin() - 4)
      ++right;
  }
  // iris.wts holds the weights to the weight file's seven digits; the
  // search measured them as they were.
  EXPECT_NEAR(std::stod(chosen[8]), sum / (24.0 * 3.0), 1e-4 * sum / (24.0 * 3.0));
  char accuracy[32];
  std::snprintf(accuracy, sizeof accuracy, "%.4f", right / 24.0);
  EXPECT_EQ(chosen[9], accuracy);
}

// The report's line of the search space, a start or starts each.
struct SpaceLine {
  const char* starts;
  const char* line;
};

void PrintTo(const SpaceLine& c, std::ostream* out) { *out << c.starts; }

class TuneReport : public ::testing::TestWithParam<SpaceLine> {};

TEST_P(TuneReport, SaysTheSearchSpace) {
  ScratchDir dir;
  import_iris(dir);
  Result r = run_qvdata(dir, {"tune", "iris", "--hidden", "2,4", "--eta", "0.5", "--alpha", "0.5", "--starts",
                              GetParam().starts, "--budgets", "20,60", "--patience", "20", "--checkpoint", "10"});
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  EXPECT_NE(r.output.find(std::string("\n") + GetParam().line + "\n"), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Starts, TuneReport,
    ::testing::Values(
        SpaceLine{"1", "qvdata: 2 trials: hidden 2,4; Eta 0.5; Alpha 0.5; 1 start each; budgets 20,60 sweeps"},
        SpaceLine{"3", "qvdata: 6 trials: hidden 2,4; Eta 0.5; Alpha 0.5; 3 starts each; budgets 20,60 sweeps"}),
    [](const auto& param_info) { return std::string("starts_") + param_info.param.starts; });

// A -j larger than the threads the system gives: the search runs on those
// it has, or on its own thread where it has none, to the same table. Each
// thread's stack is as large as the stack limit; the address space holds
// a few such stacks, or none.
struct ThreadLimit {
  const char* what;
  rlim_t stack;
  rlim_t address_space;
};

void PrintTo(const ThreadLimit& c, std::ostream* out) { *out << c.what; }

class TuneThreads : public ::testing::TestWithParam<ThreadLimit> {};

TEST_P(TuneThreads, FewerThanAskedForGiveTheSameTable) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit a limit of the address space";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit a limit of the address space";
#endif
#endif
  ScratchDir one, limited;
  import_iris(one);
  import_iris(limited);
  Result a = run_qvdata(one, joined({"tune", "iris", "-j", "1"}, tiny_grid));
  ASSERT_EQ(a.exit_status, 0) << a.errors;
  Options options(limited.path());
  options.limits = {{RLIMIT_STACK, GetParam().stack}, {RLIMIT_AS, GetParam().address_space}};
  Result b = ProgramRun(QVDATA_PATH, joined({"tune", "iris", "-j", "64"}, tiny_grid), options).finish();
  EXPECT_EQ(b.signal, 0);
  ASSERT_EQ(b.exit_status, 0) << b.errors;
  EXPECT_EQ(a.output, b.output);
  for (const char* file : {"iris.tune", "iris.wts"}) EXPECT_EQ(one.read(file), limited.read(file)) << file;
}

constexpr rlim_t mebibyte = 1024 * 1024;
INSTANTIATE_TEST_SUITE_P(Limits, TuneThreads,
                         ::testing::Values(ThreadLimit{"a_few", 256 * mebibyte, 1024 * mebibyte},
                                           ThreadLimit{"none", 4096 * mebibyte, 2048 * mebibyte}),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

// With the error stream on a terminal, one line rewritten in place: the
// trials that train no more of all, the budget under way and its trials
// with a result, the best validation error so far. The patience is longer
// than every budget and the tolerance never reached, so that no trial ends
// before its budget: 8 trials at 20 sweeps, the 2 best of the 4 settings'
// 4 at 60, the best one's 2 at 200.
TEST(TuneProgress, OnATerminalCountsTheTrialsFinishedOfAll) {
  ScratchDir dir;
  import_iris(dir);
  const std::vector<std::string> grid = {"--hidden",     "2,4", "--eta",     "0.1,0.5",   "--alpha",    "0.5",
                                         "--starts",     "2",   "--budgets", "20,60,200", "--patience", "1000",
                                         "--checkpoint", "10"};
  Options options(dir.path());
  options.errors_on_terminal = true;
  Result r = ProgramRun(QVDATA_PATH, joined({"tune", "iris", "-j", "1"}, grid), options).finish();
  ASSERT_EQ(r.exit_status, 0) << r.errors;

  std::vector<std::string> lines;
  std::size_t longest = 0;
  std::istringstream pieces(r.errors);
  for (std::string piece; std::getline(pieces, piece, '\r');) {
    longest = std::max(longest, piece.size());
    piece.erase(piece.find_last_not_of(' ') + 1);
    if (!piece.empty()) lines.push_back(piece);
  }
  // Ends on a line of blanks over the longest.
  ASSERT_GE(r.errors.size(), longest + 1);
  EXPECT_EQ(r.errors.substr(r.errors.size() - longest - 2), "\r" + std::string(longest, ' ') + "\r");

  std::vector<std::string> expected;
  auto add = [&](int finished, int budget, int done, int of) {
    expected.push_back("qvdata: " + std::to_string(finished) + " of 8 trials finished; budget " +
                       std::to_string(budget) + ": " + std::to_string(done) + " of " + std::to_string(of) +
                       "; best error ");
  };
  for (int k = 0; k <= 8; ++k) add(0, 20, k, 8);
  for (int k = 0; k <= 4; ++k) add(4, 60, k, 4);
  for (int k = 0; k <= 2; ++k) add(6 + k, 200, k, 2);
  ASSERT_EQ(lines.size(), expected.size()) << r.errors;
  std::vector<double> best;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    ASSERT_EQ(lines[i].substr(0, expected[i].size()), expected[i]) << i;
    const std::string error = lines[i].substr(expected[i].size());
    if (i == 0) {
      EXPECT_EQ(error, "-");
    } else {
      best.push_back(std::stod(error));
      if (best.size() > 1) {
        EXPECT_LE(best.back(), best[best.size() - 2]) << lines[i];
      }
    }
  }
  // The last: the lowest validation error of the table, to 4 digits.
  double lowest = 1e300;
  for (const auto& row : table_rows(dir.read("iris.tune")))
    if (row[0] != "trial") lowest = std::min(lowest, std::stod(row[8]));
  EXPECT_NEAR(best.back(), lowest, 1e-3 * lowest);

  // On a pipe, nothing of it.
  Result piped = run_qvdata(dir, joined({"tune", "iris", "--force"}, grid));
  ASSERT_EQ(piped.exit_status, 0) << piped.errors;
  EXPECT_EQ(piped.errors, "");
}

// Start 1 has the programs' seed 809985; start k the low 32 bits of draw
// k - 1 of SplitMix64 from 809985. Each weight is a sign and a magnitude of
// two draws of 69069 * seed + 1, top 24 bits, in Quendar's order.
std::vector<double> drawn_start(std::uint32_t seed, std::size_t count) {
  std::vector<double> weights;
  auto draw = [&] {
    seed = 69069u * seed + 1u;
    return static_cast<double>(seed >> 8) / 16777216.0;
  };
  for (std::size_t n = 0; n < count; ++n) {
    const double r1 = draw(), r2 = draw();
    weights.push_back(r1 <= 0.25 || (r1 > 0.5 && r1 <= 0.75) ? -r2 : r2);
  }
  return weights;
}

std::uint32_t split_mix_draw(std::uint64_t state, int draws) {
  std::uint64_t z = 0;
  for (int d = 0; d < draws; ++d) {
    state += 0x9E3779B97F4A7C15ull;
    z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z = z ^ (z >> 31);
  }
  return static_cast<std::uint32_t>(z);
}

TEST(TuneReplay, QuendarGivesTheChosenAndAnotherTrialsWeightsFromTheirStarts) {
  ScratchDir dir;
  import_iris(dir);
  Result r = run_qvdata(dir, joined({"tune", "iris"}, tiny_grid));
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  for (const char* trial : {"chosen", "1", "4"}) {
    const std::string target = std::string("replay-") + trial;
    Result made = run_qvdata(dir, {"tune", "--replay", "iris", trial, target});
    ASSERT_EQ(made.exit_status, 0) << made.errors;
    Options options(dir.file(target));
    options.environment.push_back(std::string("QUENDAR=") + QUENDAR_PATH);
    Result replayed = ProgramRun("/bin/sh", {"replay.sh"}, options).finish();
    EXPECT_EQ(replayed.exit_status, 0) << trial << ": " << replayed.output << replayed.errors;
  }
  // Trial 4 is start 2 of hidden 2: its start weights are those drawn from
  // its seed, as the weight file shows them (7 significant digits).
  std::vector<float> start = numbers_of(dir.read("replay-4/FinalWeights.dat"));
  std::vector<double> drawn = drawn_start(split_mix_draw(809985, 1), 2 * 4 + 3 * 2 + 2 + 3);
  // Quendar's order: w by hidden neuron, v by hidden neuron, u1, u2; the
  // file's: w by hidden neuron, v by output neuron, u1, u2.
  ASSERT_EQ(start.size(), drawn.size());
  for (std::size_t n = 0; n < 8; ++n) EXPECT_NEAR(start[n], drawn[n], 1e-6) << n;
  for (std::size_t k = 0; k < 2; ++k)
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(start[8 + j * 2 + k], drawn[8 + k * 3 + j], 1e-6);
  std::vector<float> first = numbers_of(dir.read("replay-1/FinalWeights.dat"));
  EXPECT_NEAR(first[0], drawn_start(809985, 1)[0], 1e-6);
  EXPECT_EQ(dir.read("replay-1/trial.Par"),
            "'trial.Pat'          'pattern file'\n"
            "'trial.Rep'          'report file'\n"
            "0.1                  'learning rate Eta'\n"
            "0.5                  'momentum Alpha'\n"
            "4                    'input neurons'\n"
            "2                    'hidden neurons'\n"
            "3                    'output neurons'\n"
            "96                   'patterns'\n"
            "-1                   'Error Tolerance'\n");
}

TEST(TuneTable, ADivergingSettingIsARowAndTheSearchGoesOn) {
  ScratchDir dir;
  import_iris(dir);
  Result r = run_qvdata(dir, {"tune", "iris", "--hidden", "4", "--eta", "0.5", "--alpha", "0.5,3", "--starts", "1",
                              "--budgets", "200", "--patience", "200", "--checkpoint", "10"});
  ASSERT_EQ(r.exit_status, 0) << r.errors;
  auto rows = table_rows(dir.read("iris.tune"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2][11], "diverged");
  EXPECT_EQ(rows[1].back(), "*");
  Result replay = run_qvdata(dir, {"tune", "--replay", "iris", "2", "rep"});
  ASSERT_EQ(replay.exit_status, 0) << replay.errors;
  Options options(dir.file("rep"));
  options.environment.push_back(std::string("QUENDAR=") + QUENDAR_PATH);
  Result replayed = ProgramRun("/bin/sh", {"replay.sh"}, options).finish();
  EXPECT_EQ(replayed.exit_status, 0) << replayed.output << replayed.errors;
}

// ------------------------------------------------------------------------
// On a cluster: what sbatch is given and what its tasks run, on stand-ins
// for sbatch, squeue and scontrol (tests/tune_slurm_test.sh runs a real
// cluster).

std::vector<std::vector<std::string>> submissions(const std::string& arguments) {
  std::vector<std::vector<std::string>> all;
  for (std::size_t from = 0; from < arguments.size();) {
    const std::size_t end = arguments.find('\0', from);
    const std::string word = arguments.substr(from, end - from);
    if (word == "--parsable") all.emplace_back();
    if (!all.empty()) all.back().push_back(word);
    from = end == std::string::npos ? arguments.size() : end + 1;
  }
  return all;
}

// A directory, a NAME and a path of qvdata's that hold an apostrophe, a
// blank, a dollar sign and a semicolon: sbatch gets each as one word, as it
// is, and the task it runs finds them; the search ends with a local
// search's NAME.tune and NAME.wts.
TEST(TuneOnCluster, ADirectoryNameAndProgramOfShellCharactersReachTheTasks) {
  ScratchDir here, dir;
  import_iris(here);
  ASSERT_EQ(run_qvdata(here, joined({"tune", "iris"}, tiny_grid)).exit_status, 0);

  const std::string odd = "it's a $dir; x", name = "o'k $a;b", bin = "q'$ bin; y";
  std::filesystem::create_directory(dir.file(odd));
  std::filesystem::create_directory(dir.file(bin));
  const std::string program = dir.file(bin + "/qvdata");
  std::filesystem::copy_file(QVDATA_PATH, program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/iris/iris.csv", dir.file(odd + "/iris.csv"));
  Options options(dir.file(odd));
  options.environment.push_back(test_support::install_slurm_stand_in(dir));
  Result imported =
      ProgramRun(program, {"import", "iris.csv", "--class", "5", "--split", "0.2", "--seed", "1", "--output", name},
                 options)
          .finish();
  ASSERT_EQ(imported.exit_status, 0) << imported.errors;
  Result searched = ProgramRun(program, joined({"tune", name, "--slurm", ""}, tiny_grid), options).finish();
  ASSERT_EQ(searched.exit_status, 0) << searched.errors;
  EXPECT_EQ(here.read("iris.tune"), dir.read(odd + "/" + name + ".tune"));
  EXPECT_EQ(here.read("iris.wts"), dir.read(odd + "/" + name + ".wts"));

  // Of the 8 trials, 2 settings' 4 go on to 60 sweeps, then 1 setting's 2 to 200.
  const std::string where = std::filesystem::canonical(dir.file(odd)).string();
  const std::string search = where + "/" + name + ".tune.d";
  const std::vector<std::vector<std::string>> sent = submissions(dir.read(odd + "/sbatch.args"));
  ASSERT_EQ(sent.size(), 3u);
  const char* const tasks[] = {"8", "4", "2"};
  const char* const budgets[] = {"20", "60", "200"};
  for (std::size_t round = 0; round < 3; ++round)
    EXPECT_EQ(sent[round],
              (std::vector<std::string>{"--parsable", std::string("--array=1-") + tasks[round], "--cpus-per-task=1",
                                        "--signal=TERM@60", "--job-name=qvdata-tune", "--chdir=" + search,
                                        "--output=slurm-%A_%a.out", search + "/task.sh",
                                        std::filesystem::canonical(program).string(), "tune", "--task",
                                        where + "/" + name, search + "/tasks-" + budgets[round], "0", "-j", "1"}));
}

// A signal to a search on a cluster cancels its arrays by job id and ends
// the search as qvdata ends on a signal, no file of it left half made:
// while an array is submitted (sbatch sends the signal itself and gives
// the job id once the search has taken it), or while the arrays run
// (squeue knows the job until it is cancelled).
struct ClusterSignal {
  const char* what;
  const char* sbatch;
  const char* squeue;
  bool signal_from_the_test;
};

void PrintTo(const ClusterSignal& c, std::ostream* out) { *out << c.what; }

class TuneOnClusterSignalled : public ::testing::TestWithParam<ClusterSignal> {};

TEST_P(TuneOnClusterSignalled, CancelsTheArraysByJobIdAndEndsByTheSignal) {
  const ClusterSignal& c = GetParam();
  ScratchDir dir;
  import_iris(dir);
  Options options(dir.path());
  options.environment.push_back(test_support::install_slurm_stand_in(dir));
  dir.write("slurm-bin/sbatch", c.sbatch);
  dir.write("slurm-bin/squeue", c.squeue);
  ProgramRun run(QVDATA_PATH, joined({"tune", "iris", "--slurm", "--time=5"}, tiny_grid), options);
  if (c.signal_from_the_test) {
    for (int tries = 0; tries < 6000 && !dir.exists("iris.tune.d/jobs") && !run.ended(); ++tries) ::usleep(10000);
    run.signal(SIGTERM);
  }
  Result r = run.finish();
  EXPECT_EQ(r.signal, SIGTERM) << "exit status " << r.exit_status << ": " << r.errors;
  EXPECT_EQ(dir.read("scancel.args"), std::string("4242") + '\0');
  EXPECT_FALSE(dir.exists("iris.tune"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("iris.tune.d")))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    When, TuneOnClusterSignalled,
    ::testing::Values(ClusterSignal{"submitting",
                                    "#!/bin/sh\n"
                                    "kill -TERM $PPID\n"
                                    "n=0\n"
                                    "while [ $n -lt 100 ] && grep -q '^ShdPnd:.*[1-9a-f]' /proc/$PPID/status; do\n"
                                    "  sleep 0.05; n=$((n + 1))\n"
                                    "done\n"
                                    "sleep 0.2\n"
                                    "echo 4242\n",
                                    "#!/bin/sh\nexit 0\n", false},
                      ClusterSignal{"running", "#!/bin/sh\necho 4242\n",
                                    "#!/bin/sh\n[ -e scancel.args ] || echo 4242\n", true}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

// ------------------------------------------------------------------------
// Bad input: a message, the status, and nothing written.

struct BadCase {
  const char* what;
  std::vector<std::string> arguments;
  int status;
  const char* message;
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.what; }

class TuneBadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(TuneBadInput, SaysWhyAndWritesNothing) {
  const BadCase& c = GetParam();
  ScratchDir dir;
  import_iris(dir);
  // A table whose smallest class has two training rows: a fifth of them is no row.
  dir.write("few.csv", "a,b,k\n1,2,x\n2,3,x\n3,1,x\n4,4,x\n5,2,x\n6,1,x\n7,3,y\n8,2,y\n");
  ASSERT_EQ(run_qvdata(dir, {"import", "few.csv", "--class", "k", "--seed", "1"}).exit_status, 0);
  auto before = std::filesystem::directory_iterator(dir.path());
  const std::ptrdiff_t files = std::distance(before, std::filesystem::directory_iterator());
  Options options(dir.path());
  options.environment.push_back("PATH=/nonexistent");
  Result r = ProgramRun(QVDATA_PATH, c.arguments, options).finish();
  EXPECT_EQ(r.exit_status, c.status) << r.errors;
  EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
  auto after = std::filesystem::directory_iterator(dir.path());
  EXPECT_EQ(std::distance(after, std::filesystem::directory_iterator()), files);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TuneBadInput,
    ::testing::Values(BadCase{"NoImport", {"tune", "nothing"}, 1, "nothing.qvdata"},
                      BadCase{"ClassTooSmall", {"tune", "few"}, 1, "class 'y' has 2 training rows"},
                      BadCase{"EmptyList", {"tune", "iris", "--hidden", ""}, 2, "--hidden takes whole numbers"},
                      BadCase{"BudgetsNotGrowing", {"tune", "iris", "--budgets", "100,100"}, 2, "must grow"},
                      BadCase{"PatienceBelowCheckpoint",
                              {"tune", "iris", "--patience", "5", "--checkpoint", "10"},
                              2,
                              "--patience is at least"},
                      BadCase{"NegativeAlpha", {"tune", "iris", "--alpha", "-0.5"}, 2, "Alpha"},
                      BadCase{"ResumeOfNoSearch", {"tune", "iris", "--resume"}, 1, "no search of iris"},
                      BadCase{"SbatchMissing", {"tune", "iris", "--slurm", "--time=5"}, 1, "sbatch cannot be run"},
                      // The options the search gives its arrays itself, in every form sbatch takes.
                      BadCase{"SbatchChdir",
                              {"tune", "iris", "--slurm", "--time=5 --chdir=/tmp"},
                              2,
                              "--slurm: '--chdir=/tmp' (--chdir) is the search's own: a task runs in NAME.tune.d"},
                      BadCase{"SbatchChdirShort", {"tune", "iris", "--slurm", "-D /tmp"}, 2, "'-D' (--chdir)"},
                      BadCase{
                          "SbatchOutput", {"tune", "iris", "--slurm", "--output x.out"}, 2, "'--output' (--output)"},
                      BadCase{"SbatchOutputAbbreviated", {"tune", "iris", "--slurm", "--out=x"}, 2, "(--output)"},
                      BadCase{"SbatchOutputAfterFlags", {"tune", "iris", "--slurm", "-vHox.out"}, 2, "(--output)"},
                      BadCase{"SbatchArray", {"tune", "iris", "--slurm", "--array=1-4"}, 2, "--slurm-throttle"},
                      BadCase{"SbatchCpus", {"tune", "iris", "--slurm", "-c 4"}, 2, "-j N gives each task N CPUs"},
                      BadCase{"SbatchJobName", {"tune", "iris", "--slurm", "-J mine"}, 2, "(--job-name)"},
                      BadCase{"SbatchSignal", {"tune", "iris", "--slurm", "--signal=USR1@30"}, 2, "(--signal)"},
                      // A value after an option that takes one is no option: sbatch has it.
                      BadCase{"SbatchPartitionOfTheseLetters",
                              {"tune", "iris", "--slurm", "-pDo --comment=-o --cpu-freq=high"},
                              1,
                              "sbatch cannot be run"},
                      BadCase{"ReplayOfNoSearch", {"tune", "--replay", "iris", "1", "rep"}, 1, "no search of iris"}),
    [](const auto& param_info) { return std::string(param_info.param.what); });

TEST(TuneBadInput, ASecondSearchOrOtherOptionsOnResumeAreRefused) {
  ScratchDir dir;
  import_iris(dir);
  ASSERT_EQ(run_qvdata(dir, joined({"tune", "iris"}, tiny_grid)).exit_status, 0);
  const std::string table = dir.read("iris.tune");
  Result again = run_qvdata(dir, joined({"tune", "iris"}, tiny_grid));
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_NE(again.errors.find("iris.tune exists; --force replaces it"), std::string::npos) << again.errors;
  Result other = run_qvdata(dir, {"tune", "iris", "--resume", "--starts", "3"});
  EXPECT_EQ(other.exit_status, 2);
  EXPECT_NE(other.errors.find("--resume goes on with the options the search began with"), std::string::npos);

  // While one search holds the lock, a second is refused.
  const std::string lock = dir.file("iris.tune.d/lock");
  Options options(dir.path());
  ProgramRun holder("/usr/bin/flock", {lock, "-c", "sleep 30"}, options);
  for (int tries = 0; tries < 500; ++tries) {
    Result probe = ProgramRun("/usr/bin/flock", {"-n", lock, "true"}, options).finish();
    if (probe.exit_status != 0) break;
    ::usleep(10000);
  }
  Result locked = run_qvdata(dir, joined({"tune", "iris", "--force"}, tiny_grid));
  EXPECT_EQ(locked.exit_status, 1);
  EXPECT_NE(locked.errors.find("a search of this NAME is running"), std::string::npos) << locked.errors;
  holder.signal(SIGKILL);
  EXPECT_EQ(dir.read("iris.tune"), table);
}

}  // namespace
