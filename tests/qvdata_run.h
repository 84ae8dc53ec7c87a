#pragma once

// Runs the real qvdata in a test's directory.

#include <string>
#include <vector>

#include "program_run.h"
#include "scratch_dir.h"

namespace data_test {

inline test_support::Result run_qvdata(const test_support::ScratchDir& dir, const std::vector<std::string>& arguments) {
  test_support::Options options(dir.path());
  return test_support::ProgramRun(QVDATA_PATH, arguments, options).finish();
}

}  // namespace data_test
