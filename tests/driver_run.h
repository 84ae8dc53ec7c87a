#pragma once

// Runs the record I/O driver, whose arguments are the statements it
// performs, as a real process.

#include <string>
#include <vector>

#include "program_run.h"

namespace driver {

using test_support::Options;
using test_support::Result;

class DriverRun : public test_support::ProgramRun {
 public:
  DriverRun(const std::vector<std::string>& statements, const Options& options)
      : ProgramRun(DRIVER_PATH, statements, options) {}
};

// Runs the statements to the end of the run.
inline Result run(const std::vector<std::string>& statements, const Options& options) {
  return DriverRun(statements, options).finish();
}

}  // namespace driver
