// Runs as the user nobody, which the tests of refused access need, also
// work when the program lies under a directory that only its owner may
// enter (a private home directory, or mktemp -d): nobody runs a copy that it
// can reach.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "program_run.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace test_support;

TEST(AsNobody, ProgramUnderAPrivateDirectoryRuns) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to become the user nobody";
  ScratchDir private_place;  // made with mode 0700
  struct stat info {};
  ASSERT_EQ(::stat(private_place.path().c_str(), &info), 0);
  ASSERT_EQ(info.st_mode & 0777, 0700u);
  const std::string program = private_place.file("record_io_driver");
  std::filesystem::copy_file(DRIVER_PATH, program);
  ScratchDir work;
  ::chmod(work.path().c_str(), 0777);
  Options options(work.path());
  options.unprivileged = true;
  Result result =
      ProgramRun(program, {"connect 2 unknown mine.dat", "write 2 by nobody", "write 6 done"}, options).finish();
  if (result.exit_status == cannot_drop_privileges) GTEST_SKIP() << "cannot run as the user nobody here";
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_EQ(result.output, records({"done"}));
  ASSERT_EQ(::stat(work.file("mine.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u) << "not run as nobody";
  EXPECT_EQ(work.read("mine.dat"), records({"by nobody"}));
}

}  // namespace
