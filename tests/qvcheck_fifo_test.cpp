// A FIFO gives what its writer sends once, and only once a writer comes: the
// checker never reads one (it would wait for a writer, and take from the run
// what the writer sends). It says so and goes on with the other files.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "qvcheck_test_files.h"

namespace {

using namespace check_test;
using test_support::Result;
using test_support::ScratchDir;

// ASSERT_EQ returns only from this helper, which must be void for that; the calling test goes on
// after a failed mkfifo. The name must still be free, as mkfifo does not replace a file.
void make_fifo(const ScratchDir& dir, const std::string& name) {
  ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0644), 0) << name;
}

const std::string unread =
    " is a FIFO: the program reads what its writer sends, once, so qvcheck leaves it unread; "
    "check the file that is sent through it\n";

TEST(Fifo, AsTheParameterFileIsLeftUnread) {
  ScratchDir dir;
  make_fifo(dir, "F.Par");
  Result result = run_qvcheck(dir, {"F.Par"});
  // With nothing read, the summary can give neither kind nor shape, just the name and the counts.
  EXPECT_EQ(result.output, "F.Par: warning: 'F.Par'" + unread + "qvcheck: F.Par; 0 errors, 1 warning\n");
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Fifo, AsThePatternFileIsLeftUnread) {
  ScratchDir dir;
  write_files(dir, training_files());
  std::filesystem::remove(dir.file("P.Pat"));
  make_fifo(dir, "P.Pat");
  Result result = run_qvcheck(dir, {"Q.Par"});
  EXPECT_EQ(result.output, "Q.Par:1: warning: the pattern file 'P.Pat'" + unread +
                               "qvcheck: Q.Par: training parameter file; shape 2-3-3, 4 patterns; no stored weights "
                               "(only the RANDOMIZE answer 1 will work); 0 errors, 1 warning\n");
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Fifo, AsTheStoredWeightsIsLeftUnread) {
  ScratchDir dir;
  write_files(dir, training_files());
  make_fifo(dir, "FinalWeights.dat");
  Result result = run_qvcheck(dir, {"Q.Par"});
  // Here the summary carries the notice, and no warning is counted.
  EXPECT_EQ(result.output,
            "qvcheck: Q.Par: training parameter file; shape 2-3-3, 4 patterns; stored weights not read "
            "(FinalWeights.dat is a FIFO); 0 errors, 0 warnings\n");
  EXPECT_EQ(result.exit_status, 0);
}

TEST(Fifo, AsTheDatasetOrWeightFileIsLeftUnread) {
  // The first element is spelled std::tuple to fix the list's type; the second converts to it. The
  // number is the line of V.Par that names the file.
  for (const auto& [name, line, what] : {std::tuple{"W.dat", 1, "the weight file"}, {"D.dat", 2, "the dataset file"}}) {
    ScratchDir dir;
    write_files(dir, prediction_files());
    std::filesystem::remove(dir.file(name));
    make_fifo(dir, name);
    Result result = run_qvcheck(dir, {"V.Par"});
    EXPECT_EQ(result.output, "V.Par:" + std::to_string(line) + ": warning: " + what + " '" + name + "'" + unread +
                                 "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 0 errors, 1 "
                                 "warning\n")
        << name;
    EXPECT_EQ(result.exit_status, 0) << name;
  }
}

// The NAME.qvdata beside a NAME_test.Par, whose training range the datasets
// are held against, is left unread too.
TEST(Fifo, AsTheRecordOfAnImportIsLeftUnread) {
  ScratchDir dir;
  Files files = prediction_files();
  files["t_test.Par"] = with_line(prediction_parameters, 2, "D.dat 'datasets'");
  write_files(dir, files);
  make_fifo(dir, "t.qvdata");
  Result result = run_qvcheck(dir, {"t_test.Par"});
  EXPECT_EQ(result.output,
            "t.qvdata: note: stands beside t_test.Par, but is a FIFO, which is left unread: reading it would wait for "
            "a writer and take what it sends: the datasets are not compared with its training range\n"
            "qvcheck: t_test.Par: prediction parameter file; shape 2-3-3, 2 datasets; 0 errors, 0 warnings\n");
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
