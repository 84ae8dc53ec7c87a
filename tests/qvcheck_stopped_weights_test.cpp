// A StoppedWeights.dat, the weights a training run stopped by an interrupt
// had reached, is checked against the shape like a weight file, and the
// checker says how to go on from it; an empty weight file, what a run that
// stopped before its final writes leaves, gets its own words. The files are
// written here, in the rows of a weight file.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "qvcheck_test_files.h"

namespace {

using namespace check_test;
using test_support::Result;
using test_support::ScratchDir;

// The rows of a 2-2-3 network: two hidden rows of 2, three output rows of
// 2, the u1 row (2) and the u2 row (3): 15 values, which fit no 2-3-3.
const std::string other_weights = "0.1 0.2\n0.3 0.4\n1 2\n3 4\n5 6\n0.1 0.2\n0.4 0.5 0.6\n";

const std::string go_on =
    "rename it to FinalWeights.dat and answer 2 (the continued run starts with zero previous changes, at pattern 1 "
    "of iteration 1)";
const std::string holds = "holds the weights of a training run that was stopped before it converged";
const std::string training_summary = "qvcheck: Q.Par: training parameter file; shape 2-3-3, 4 patterns; ";
const std::string prediction_summary = "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; ";

struct Stopped {
  const char* name;
  Files files;
  std::string argument;
  std::string expected;
  int exit_status;
};

void PrintTo(const Stopped& stopped, std::ostream* out) { *out << stopped.name; }

std::vector<Stopped> cases() {
  const std::string wrong_shape_note = ", but they do not fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs) of ";
  const std::string why =
      ": the row of output neuron 1 (3 values) ends inside line 5, which holds 1 more value; its rows fit the shape "
      "2-2-3 (2 inputs, 2 hidden, 3 outputs)";
  return {
      {"training_with_stopped_weights_that_fit", training_with({{"StoppedWeights.dat", weights}}), "Q.Par",
       "StoppedWeights.dat: note: " + holds +
           ", and they fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs) of "
           "Q.Par: to go on from them, " +
           go_on + "\n" + training_summary +
           "no stored weights (only the RANDOMIZE answer 1 will work); stopped weights fit; 0 errors, 0 warnings\n",
       0},
      {"training_with_stopped_weights_of_another_shape", training_with({{"StoppedWeights.dat", other_weights}}),
       "Q.Par",
       "StoppedWeights.dat:5: note: " + holds + wrong_shape_note + "Q.Par" + why +
           "; so a run of these counts cannot go on from them\n" + training_summary +
           "no stored weights (only the RANDOMIZE answer 1 will work); stopped weights do not fit; 0 errors, 0 "
           "warnings\n",
       0},
      // As a missing one: a run with the answer 1 rewrites it.
      {"training_with_an_empty_weight_file", training_with({{"FinalWeights.dat", ""}}), "Q.Par",
       training_summary + "no stored weights (only the RANDOMIZE answer 1 will work); 0 errors, 0 warnings\n", 0},
      {"training_with_an_empty_weight_file_and_stopped_weights",
       training_with({{"FinalWeights.dat", ""}, {"StoppedWeights.dat", weights}}), "Q.Par",
       "StoppedWeights.dat: note: " + holds +
           ", and they fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs) of "
           "Q.Par: to go on from them, " +
           go_on + "\n" + training_summary +
           "no stored weights (only the RANDOMIZE answer 1 will work); stopped weights fit; 0 errors, 0 warnings\n",
       0},
      {"training_with_weights_and_stopped_weights",
       training_with({{"FinalWeights.dat", weights}, {"StoppedWeights.dat", weights}}), "Q.Par",
       "StoppedWeights.dat: note: " + holds +
           ", and they fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs) of "
           "Q.Par: to go on from them, " +
           go_on + "\n" + training_summary + "stored weights fit; stopped weights fit; 0 errors, 0 warnings\n",
       0},

      {"prediction_of_an_empty_weight_file", prediction_with({{"W.dat", ""}}), "V.Par",
       "W.dat: error: is empty, as a training run leaves its weight file when it stops before its final writes "
       "(Quendar writes the weights only once it converges): Vosmerk stops with \"end-of-file during read\"\n" +
           prediction_summary + "1 error, 0 warnings\n",
       1},
      {"prediction_of_an_empty_weight_file_beside_stopped_weights",
       prediction_with({{"W.dat", ""}, {"StoppedWeights.dat", weights}}), "V.Par",
       "W.dat: error: is empty, as a training run leaves its weight file when it stops before its final writes "
       "(Quendar writes the weights only once it converges): Vosmerk stops with \"end-of-file during read\"; "
       "'StoppedWeights.dat' beside it holds the weights that a stopped run reached\n"
       "StoppedWeights.dat: note: " +
           holds +
           ", and they fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs) of "
           "V.Par: name it on line 1 of V.Par to use them, or, to train on from them, " +
           go_on + "\n" + prediction_summary + "1 error, 0 warnings\n",
       1},
      {"prediction_beside_stopped_weights_of_another_shape", prediction_with({{"StoppedWeights.dat", other_weights}}),
       "V.Par",
       "StoppedWeights.dat:5: note: " + holds + wrong_shape_note + "V.Par" + why +
           "; so Vosmerk cannot use them with these counts\n" + prediction_summary + "0 errors, 0 warnings\n",
       0},
      {"prediction_from_stopped_weights",
       prediction_with({{"W.dat", std::nullopt},
                        {"StoppedWeights.dat", weights},
                        {"V.Par", with_line(prediction_parameters, 1, "StoppedWeights.dat 'weights'")}}),
       "V.Par",
       "StoppedWeights.dat: note: " + holds +
           ": the outputs are those of a network still in training; to train on "
           "from them, " +
           go_on + "\n" + prediction_summary + "0 errors, 0 warnings\n",
       0},
      // Beside the weight file, not in the working directory.
      {"prediction_of_an_empty_weight_file_in_a_directory",
       prediction_with({{"W.dat", std::nullopt},
                        {"run/W.dat", ""},
                        {"run/StoppedWeights.dat", weights},
                        {"V.Par", with_line(prediction_parameters, 1, "'run/W.dat' 'weights'")}}),
       "V.Par",
       "run/W.dat: error: is empty, as a training run leaves its weight file when it stops before its final writes "
       "(Quendar writes the weights only once it converges): Vosmerk stops with \"end-of-file during read\"; "
       "'run/StoppedWeights.dat' beside it holds the weights that a stopped run reached\n"
       "run/StoppedWeights.dat: note: " +
           holds +
           ", and they fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs) "
           "of V.Par: name it on line 1 of V.Par to use them, or, to train on from them, " +
           go_on + "\n" + prediction_summary + "1 error, 0 warnings\n",
       1},
  };
}

class StoppedWeightsTest : public testing::TestWithParam<Stopped> {};

TEST_P(StoppedWeightsTest, IsCheckedAndSaysHowToGoOn) {
  const Stopped& c = GetParam();
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("run"));
  write_files(dir, c.files);
  Result result = run_qvcheck(dir, {c.argument});
  EXPECT_EQ(result.output, c.expected);
  EXPECT_EQ(result.exit_status, c.exit_status);
}

INSTANTIATE_TEST_SUITE_P(Table, StoppedWeightsTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Stopped>& c) { return std::string(c.param.name); });

// A StoppedWeights.dat that is a directory holds no weights, and a stop
// could write none to it; one that cannot be read is not said to fit.
// Neither gets the advice to rename it.
TEST(StoppedWeights, DirectoryHoldsNoWeights) {
  const std::string words =
      "is a directory: a training run that a stop ends here (an interrupt, or its sweep limit) cannot write the "
      "weights it reached to it, and loses them; move the directory away\n";
  ScratchDir dir;
  write_files(dir, training_files());
  write_files(dir, prediction_files());
  std::filesystem::create_directory(dir.file("StoppedWeights.dat"));
  Result training = run_qvcheck(dir, {"Q.Par"});
  EXPECT_EQ(training.output, "StoppedWeights.dat: warning: " + words + training_summary +
                                 "no stored weights (only the RANDOMIZE answer 1 will work); 0 errors, 1 warning\n");
  EXPECT_EQ(training.exit_status, 0);
  Result prediction = run_qvcheck(dir, {"V.Par"});
  EXPECT_EQ(prediction.output, "StoppedWeights.dat: note: " + words + prediction_summary + "0 errors, 0 warnings\n");
  EXPECT_EQ(prediction.exit_status, 0);
}

// Run as the user nobody where the test runs as root, whom permissions do
// not bind.
TEST(StoppedWeights, UnreadableIsNotSaidToFit) {
  ScratchDir dir;
  write_files(dir, training_files());
  write_files(dir, prediction_files());
  dir.write("StoppedWeights.dat", weights);
  std::filesystem::permissions(dir.file("StoppedWeights.dat"), std::filesystem::perms::none);
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
  test_support::Options options(dir.path());
  options.unprivileged = true;
  auto run = [&](const char* file) { return test_support::ProgramRun(QVCHECK_PATH, {file}, options).finish(); };
  const std::string note =
      "StoppedWeights.dat: note: cannot be read (Permission denied), so qvcheck cannot tell whether the weights a "
      "stopped training run left in it fit\n";
  Result training = run("Q.Par");
  if (training.exit_status == test_support::cannot_drop_privileges)
    GTEST_SKIP() << "running as root, and the user nobody cannot run qvcheck here";
  EXPECT_EQ(training.output, note + training_summary +
                                 "no stored weights (only the RANDOMIZE answer 1 will work); 0 errors, 0 warnings\n");
  EXPECT_EQ(run("V.Par").output, note + prediction_summary + "0 errors, 0 warnings\n");
}

// What the checker says, the programs do: an empty weight file ends a
// prediction with end of file; stopped weights that fit serve a prediction
// and, renamed, a continued run with the answer 2.
TEST(StoppedWeights, TheProgramsDoWhatTheCheckerSays) {
  ScratchDir dir;
  write_files(dir, prediction_files());
  dir.write("W.dat", "");
  EXPECT_EQ(test_support::run_program(dir, VOSMERK_PATH, "V.Par\n").exit_status, 24);

  dir.write("StoppedWeights.dat", weights);
  dir.write("V.Par", with_line(prediction_parameters, 1, "StoppedWeights.dat 'weights'"));
  Result prediction = test_support::run_program(dir, VOSMERK_PATH, "V.Par\n");
  EXPECT_EQ(prediction.exit_status, 0) << prediction.errors;

  write_files(dir, training_files());
  // Met by the first sweep, so the continued run ends at once.
  dir.write("Q.Par", with_line(training_parameters, 9, "100          'tolerance'"));
  std::filesystem::rename(dir.file("StoppedWeights.dat"), dir.file("FinalWeights.dat"));
  Result training = test_support::run_program(dir, QUENDAR_PATH, "Q.Par\n2\n");
  EXPECT_EQ(training.exit_status, 0) << training.errors;
  EXPECT_NE(training.output.find("using the stored Weights from file  FinalWeights.Dat"), std::string::npos);
}

}  // namespace
