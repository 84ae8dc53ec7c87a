#pragma once

// A command line that a tool refuses as a usage error, for a table of cases:
// what the tool says about it, the line before its "Try 'TOOL --help'.".

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "program_run.h"

namespace test_support {

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* errors;
};

inline void PrintTo(const UsageCase& usage, std::ostream* out) { *out << usage.name; }

inline std::string usage_case_name(const testing::TestParamInfo<UsageCase>& usage) { return usage.param.name; }

// Refused with status 2, nothing on standard output.
inline void expect_refused(const Result& result, const UsageCase& usage, const std::string& tool) {
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, std::string(usage.errors) + "Try '" + tool + " --help'.\n");
  EXPECT_EQ(result.exit_status, 2);
}

}  // namespace test_support
