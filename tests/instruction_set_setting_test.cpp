// QV_INSTRUCTION_SET: the texts that name an instruction set, the kernels a
// run then gets, and that no value changes a file, console byte or exit
// status of either program. A value the setting takes adds nothing; any
// other is named in one line through the reports' error stream (or the file
// FORT0 names), and the automatic choice holds.
//
// The runs with a value are held against the run of the same files with no
// value: the exact bytes of that run are what the programs' own tests hold
// against their independent references, on every instruction set (the
// suite runs them a second time with the portable set).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cpu_instruction_sets.h"
#include "network/instruction_sets.h"
#include "network/layer_outputs.h"
#include "program_run.h"
#include "scratch_dir.h"
#include "train/fast_sweep/sweep_kernels.h"

namespace {

using network::InstructionSet;
using test_support::avx2_runs_here;
using test_support::avx512_runs_here;
using test_support::Options;
using test_support::ProgramRun;
using test_support::Result;
using test_support::ScratchDir;

// A set's name where it runs here, else none.
std::optional<InstructionSet> where_it_runs(InstructionSet set, bool runs) {
  return runs ? std::optional<InstructionSet>(set) : std::nullopt;
}

// The texts that name a set, exactly: no other spelling, blank or character.
TEST(InstructionSetNames, AreTakenExactly) {
  struct Case {
    const char* text;
    std::optional<InstructionSet> set;
  };
  const Case cases[] = {
      {"portable", InstructionSet::portable},
      {"avx2", where_it_runs(InstructionSet::avx2, avx2_runs_here())},
      {"avx512", where_it_runs(InstructionSet::avx512, avx512_runs_here())},
      {"", std::nullopt},
      {"Portable", std::nullopt},
      {"PORTABLE", std::nullopt},
      {"AVX2", std::nullopt},
      {" portable", std::nullopt},
      {"portable ", std::nullopt},
      {"portable\n", std::nullopt},
      {"portabl", std::nullopt},
      {"avx", std::nullopt},
      {"avx2,portable", std::nullopt},
      {"AVX512", std::nullopt},
      {"avx512f", std::nullopt},
      {"avx-512", std::nullopt},
      {"avx1024", std::nullopt},
      {"sse2", std::nullopt},
      {"auto", std::nullopt},
      {"0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(network::runnable_instruction_set_named(c.text), c.set) << "'" << c.text << "'";
}

// Networks on each side of the automatic choice's line: one whose every
// kernel is the same four-lane code in every set, and one with a hidden
// neuron more.
const network::NetworkShape four_lane_network{30, 32, 10};
const network::NetworkShape wider_network{30, 33, 10};

TEST(InstructionSetNames, TheRunnableSetsRunFromThePortableOneToTheWidest) {
  std::vector<InstructionSet> expected{InstructionSet::portable};
  if (avx2_runs_here()) expected.push_back(InstructionSet::avx2);
  if (avx512_runs_here()) expected.push_back(InstructionSet::avx512);
  EXPECT_EQ(network::runnable_instruction_sets(), expected);
  EXPECT_EQ(network::widest_instruction_set(), expected.back());
}

// The automatic choice: the widest set, but avx2 where the widest is avx512
// for a network of at most 32 hidden neurons and 5 to 16 outputs, as the
// README and the man pages say.
TEST(InstructionSetNames, TheAutomaticChoiceTakesTheFastestSetForTheNetwork) {
  const InstructionSet widest = avx512_runs_here() ? InstructionSet::avx512
                                : avx2_runs_here() ? InstructionSet::avx2
                                                   : InstructionSet::portable;
  const InstructionSet four_lanes = widest == InstructionSet::avx512 ? InstructionSet::avx2 : widest;
  const network::KernelRegistry automatic;
  struct Case {
    network::NetworkShape shape;
    InstructionSet set;
  };
  for (const Case& c :
       {Case{four_lane_network, four_lanes}, Case{{30, 20, 10}, four_lanes}, Case{{1, 1, 5}, four_lanes},
        Case{{4, 0, 16}, four_lanes}, Case{{1000, -2, 8}, four_lanes}, Case{wider_network, widest},
        Case{{30, 32, 4}, widest}, Case{{30, 32, 17}, widest}, Case{{4, 20, 3}, widest}, Case{{1, 1000, 1}, widest},
        Case{{1000, 64, 10}, widest}, Case{{3, 0, 2}, widest}, Case{{-1, -2, -3}, widest}}) {
    const std::string shape =
        std::to_string(c.shape.inputs) + "-" + std::to_string(c.shape.hidden) + "-" + std::to_string(c.shape.outputs);
    EXPECT_EQ(network::automatic_instruction_set(c.shape), c.set) << shape;
    EXPECT_EQ(automatic.instruction_set(c.shape), c.set) << shape;
    EXPECT_EQ(automatic.layer_outputs(c.shape), network::KernelRegistry(c.set).layer_outputs(c.shape)) << shape;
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

// The line of the automatic choice, as the README and the man pages tell it.
TEST(InstructionSetNames, TheDocumentsGiveTheAutomaticChoicesLine) {
  const std::string source_dir = EXAMPLES_DIR "/..";
  for (const char* document : {"/README.md", "/man/Quendar.1", "/man/Vosmerk.1"}) {
    const std::string text = flowing(source_dir + document);
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        text, match, std::regex("a network of at most (\\d+) hidden neurons and (\\d+) to (\\d+) output neurons")))
        << document;
    EXPECT_EQ(std::stoul(match[1].str()), network::small_layer_rows) << document;
    EXPECT_EQ(std::stoul(match[2].str()), network::small_network_outputs + 1) << document;
    EXPECT_EQ(std::stoul(match[3].str()), network::rows_in_pairs) << document;
  }
}

// The layer kernels and the sweep kernels that a registry's set finds are
// that set's own, so that the two tables agree on the order of the sets.
TEST(KernelRegistry, HandsOutTheKernelsOfItsSet) {
  const network::KernelRegistry portable(InstructionSet::portable);
  EXPECT_EQ(portable.instruction_set(wider_network), InstructionSet::portable);
  EXPECT_EQ(portable.instruction_set(four_lane_network), InstructionSet::portable);
  EXPECT_EQ(portable.layer_outputs(four_lane_network), &network::portable::layer_outputs);
  const train::fast_sweep::SweepKernels portable_sweep = train::fast_sweep::kernels_for(InstructionSet::portable);
  EXPECT_EQ(portable_sweep.hidden_outputs, train::fast_sweep::portable::kernels().hidden_outputs);
  EXPECT_EQ(portable_sweep.small_network_pattern, nullptr) << "the portable set has no small network kernels";
#if defined(QV_HAS_AVX2_KERNELS)
  if (!avx2_runs_here()) GTEST_SKIP() << "this CPU does not run AVX2 and FMA";
  const network::KernelRegistry avx2(InstructionSet::avx2);
  EXPECT_EQ(avx2.instruction_set(wider_network), InstructionSet::avx2);
  EXPECT_EQ(avx2.layer_outputs(wider_network), &network::avx2::layer_outputs);
  const train::fast_sweep::SweepKernels avx2_sweep = train::fast_sweep::kernels_for(InstructionSet::avx2);
  EXPECT_EQ(avx2_sweep.hidden_outputs, train::fast_sweep::avx2::kernels().hidden_outputs);
  EXPECT_NE(avx2_sweep.small_network_pattern, nullptr);
#else
  // A set the build does not hold has no kernels: the portable ones stand in.
  EXPECT_EQ(network::KernelRegistry(InstructionSet::avx2).instruction_set(wider_network), InstructionSet::portable);
  EXPECT_EQ(train::fast_sweep::kernels_for(InstructionSet::avx2).hidden_outputs,
            train::fast_sweep::portable::kernels().hidden_outputs);
#endif
#if defined(QV_HAS_AVX512_KERNELS)
  if (!avx512_runs_here()) GTEST_SKIP() << "this CPU does not run AVX-512 F, DQ, BW and VL";
  // A set given is the set of every network, the small ones included.
  const network::KernelRegistry avx512(InstructionSet::avx512);
  EXPECT_EQ(avx512.instruction_set(four_lane_network), InstructionSet::avx512);
  EXPECT_EQ(avx512.layer_outputs(four_lane_network), &network::avx512::layer_outputs);
  const train::fast_sweep::SweepKernels avx512_sweep = train::fast_sweep::kernels_for(InstructionSet::avx512);
  EXPECT_EQ(avx512_sweep.hidden_outputs, train::fast_sweep::avx512::kernels().hidden_outputs);
  EXPECT_NE(avx512_sweep.small_network_pattern, nullptr);
#else
  EXPECT_EQ(network::KernelRegistry(InstructionSet::avx512).instruction_set(wider_network), InstructionSet::portable);
  EXPECT_EQ(train::fast_sweep::kernels_for(InstructionSet::avx512).hidden_outputs,
            train::fast_sweep::portable::kernels().hidden_outputs);
#endif
}

// The setting as a run reads it, in this process.
class InstructionSetSetting : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("QV_INSTRUCTION_SET"); }

  // The set a run's registry gives a network of `shape`.
  static InstructionSet read_with(const char* value, network::NetworkShape shape = wider_network) {
    if (value == nullptr)
      unsetenv("QV_INSTRUCTION_SET");
    else
      setenv("QV_INSTRUCTION_SET", value, 1);
    return network::read_instruction_set_setting("Test").instruction_set(shape);
  }
};

TEST_F(InstructionSetSetting, ChoosesTheSetItNamesOrTheAutomaticOne) {
  const InstructionSet widest = network::widest_instruction_set();
  EXPECT_EQ(read_with("portable"), InstructionSet::portable);
  EXPECT_EQ(read_with("avx2"), avx2_runs_here() ? InstructionSet::avx2 : widest)
      << "avx2 where it runs, or else the automatic choice";
  EXPECT_EQ(read_with("avx512"), avx512_runs_here() ? InstructionSet::avx512 : widest)
      << "avx512 where it runs, or else the automatic choice";
  EXPECT_EQ(read_with(nullptr), widest);
  EXPECT_EQ(read_with(""), widest);
  EXPECT_EQ(read_with("scalar"), widest);
  // The automatic choice for a network of four-lane code, and a set named
  // for it.
  const InstructionSet four_lanes = avx512_runs_here() ? InstructionSet::avx2 : widest;
  EXPECT_EQ(read_with(nullptr, four_lane_network), four_lanes);
  EXPECT_EQ(read_with("avx1024", four_lane_network), four_lanes);
  EXPECT_EQ(read_with("portable", four_lane_network), InstructionSet::portable);
  if (avx512_runs_here()) {
    EXPECT_EQ(read_with("avx512", four_lane_network), InstructionSet::avx512);
  }
}

// --- Both programs -----------------------------------------------------------

// The files a program writes, its console and error stream, and its status.
struct RunBytes {
  Result run;
  std::vector<std::string> files;
};

// The shipped example trained by Quendar, then predicted by Vosmerk from
// the weight file that a run with no setting trained.
struct ProgramCase {
  const char* program;
  const char* path;
  const char* console_input;
  std::vector<const char*> inputs;   // example files the run reads
  std::vector<const char*> outputs;  // files it writes
  bool reads_weights;                // the trained "FinalWeights.dat"
};

const ProgramCase quendar_case{"Quendar",
                               QUENDAR_PATH,
                               "Quendar.Par\n1\n",
                               {"Quendar.Par", "LogicGates.Pat"},
                               {"Quendar.Rep", "error.dat", "FinalWeights.dat"},
                               false};
const ProgramCase vosmerk_case{"Vosmerk",          VOSMERK_PATH, "Vosmerk.Par\n", {"Vosmerk.Par", "LogicGates.dat"},
                               {"LogicGates.Res"}, true};

std::string example(const char* name) { return test_support::read_file(std::string(EXAMPLES_DIR) + "/" + name); }

// The weight file of the example, trained with no setting.
std::string trained_weights() {
  ScratchDir dir;
  for (const char* name : quendar_case.inputs) dir.write(name, example(name));
  Result run = test_support::run_program(dir, QUENDAR_PATH, quendar_case.console_input);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  return dir.read("FinalWeights.dat");
}

RunBytes run_with(const ProgramCase& c, const std::string& weights, const std::vector<std::string>& environment) {
  ScratchDir dir;
  for (const char* name : c.inputs) dir.write(name, example(name));
  if (c.reads_weights) dir.write("FinalWeights.dat", weights);
  Options options(dir.path());
  options.input = c.console_input;
  options.environment = environment;
  RunBytes bytes{ProgramRun(c.path, {}, options).finish(), {}};
  for (const char* name : c.outputs) bytes.files.push_back(dir.read(name));
  return bytes;
}

class BothPrograms : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(BothPrograms, ChangeNoByteAndNameOnlyTheValuesTheSettingDoesNotTake) {
  const ProgramCase& c = GetParam();
  const std::string weights = trained_weights();
  const RunBytes plain = run_with(c, weights, {});
  ASSERT_EQ(plain.run.exit_status, 0) << plain.run.errors;
  ASSERT_EQ(plain.run.errors, "");
  const std::string program = c.program;
  auto ignored = [&program](const char* shown) { return program + ": QV_INSTRUCTION_SET='" + shown + "' ignored\n"; };
  struct Case {
    const char* value;
    std::string report;  // on the error stream
  };
  const Case cases[] = {
      {"", ""},
      {"portable", ""},
      {"avx2", avx2_runs_here() ? "" : ignored("avx2")},
      {"PORTABLE", ignored("PORTABLE")},
      {" portable", ignored(" portable")},
      {"portable ", ignored("portable ")},
      {"avx512", avx512_runs_here() ? "" : ignored("avx512")},
      {"avx1024", ignored("avx1024")},
      {"auto", ignored("auto")},
      {"the widest there is, please", ignored("the widest there is,")},
      {"portable\n", ignored("portable?")},
      {"\x1b[31mavx2", ignored("?[31mavx2")},
  };
  for (const Case& s : cases) {
    const std::string setting = std::string("QV_INSTRUCTION_SET=") + s.value;
    const RunBytes bytes = run_with(c, weights, {setting});
    EXPECT_EQ(bytes.run.exit_status, 0) << setting;
    EXPECT_EQ(bytes.run.errors, s.report) << setting;
    EXPECT_EQ(bytes.run.output, plain.run.output) << setting;
    EXPECT_EQ(bytes.files, plain.files) << setting;
    if (HasFailure()) return;
  }
  // FORT0 takes the line as it takes every report.
  ScratchDir reports;
  const std::string fort0 = "FORT0=" + reports.file("reports.txt");
  const RunBytes named = run_with(c, weights, {"QV_INSTRUCTION_SET=wide", fort0});
  EXPECT_EQ(named.run.errors, "");
  EXPECT_EQ(named.run.output, plain.run.output);
  EXPECT_EQ(named.files, plain.files);
  EXPECT_EQ(reports.read("reports.txt"), ignored("wide"));
}

// The line comes before the first prompt, once, and a run that fails still
// has it before its report.
TEST_P(BothPrograms, ReadTheSettingOnceBeforeTheFirstPrompt) {
  const ProgramCase& c = GetParam();
  ScratchDir dir;
  Options options(dir.path());
  options.input = "missing.par\n";
  options.environment.push_back("QV_INSTRUCTION_SET=x");
  Result run = ProgramRun(c.path, {}, options).finish();
  EXPECT_EQ(run.exit_status, 29);
  const std::string line = std::string(c.program) + ": QV_INSTRUCTION_SET='x' ignored\n";
  EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1), line);
  EXPECT_EQ(run.errors.find("QV_INSTRUCTION_SET", line.size()), std::string::npos) << "named once";
  EXPECT_NE(run.errors.find("severe (29)"), std::string::npos) << run.errors;
}

// Quendar reads its two settings one after the other, the threads first:
// two values it does not take are two lines, in that order.
TEST(QuendarSettings, NameEachValueTheyDoNotTakeOnALineOfItsOwn) {
  ScratchDir dir;
  Options options(dir.path());
  options.input = "missing.par\n";
  options.environment = {"QV_INSTRUCTION_SET=fastest", "QV_THREADS=all"};
  Result run = ProgramRun(QUENDAR_PATH, {}, options).finish();
  EXPECT_EQ(run.exit_status, 29);
  const std::string lines = "Quendar: QV_THREADS='all' ignored\nQuendar: QV_INSTRUCTION_SET='fastest' ignored\n";
  EXPECT_EQ(run.errors.substr(0, lines.size()), lines) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Programs, BothPrograms, ::testing::Values(quendar_case, vosmerk_case),
                         [](const ::testing::TestParamInfo<ProgramCase>& test) { return test.param.program; });

}  // namespace
