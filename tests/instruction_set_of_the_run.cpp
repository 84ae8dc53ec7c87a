// The programs' tests run once more for each instruction set the build
// holds, with QV_INSTRUCTION_SET naming it (tests/CMakeLists.txt). Where
// this CPU does not run the set, the programs would name the setting as
// ignored on every run: the run of the tests skips every test instead, and
// says why.

#include <gtest/gtest.h>

#include <cstdlib>

#include "cpu_instruction_sets.h"

namespace {

class InstructionSetOfTheRun : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* set = std::getenv("QV_INSTRUCTION_SET");
    if (set != nullptr && *set != '\0' && !test_support::runs_here(set))
      GTEST_SKIP() << "this CPU does not run the instruction set " << set << " (or the build does not hold it)";
  }
};

const ::testing::Environment* const instruction_set_of_the_run =
    ::testing::AddGlobalTestEnvironment(new InstructionSetOfTheRun);

}  // namespace
