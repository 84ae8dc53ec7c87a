// The floating-point environment of a run: round to nearest, every exception
// masked, denormal values kept, and an exponential that overflows gives an
// infinity without ending the run.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver_run.h"
#include "record_io/program.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace driver;
using namespace test_support;

struct ValueCase {
  const char* statement;
  const char* printed;  // with 17 significant digits
};

// Shown by the test runner instead of the bytes of the case.
void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.statement; }

// Runs one statement, after --disturb-fp for a disturbed start.
Result run_statement(const ScratchDir& dir, const std::string& statement, bool disturbed) {
  std::vector<std::string> arguments;
  if (disturbed) arguments.push_back("--disturb-fp");
  arguments.push_back(statement);
  return run(arguments, Options(dir.path()));
}

// Each statement runs twice: in a plain run, and in one whose starting
// environment traps every exception, rounds downward and flushes denormal
// values to zero, which the run must undo before its first statement.
class FloatingPoint : public testing::TestWithParam<ValueCase> {};

TEST_P(FloatingPoint, ArithmeticNeverTrapsAndRoundsToNearest) {
  ScratchDir dir;
  for (bool disturbed : {false, true}) {
    SCOPED_TRACE(disturbed ? "disturbed start" : "plain start");
    Result result = run_statement(dir, GetParam().statement, disturbed);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.output, records({GetParam().printed}));
  }
}

INSTANTIATE_TEST_SUITE_P(Values, FloatingPoint,
                         testing::Values(
                             // 1/10 lies between 0.09999999999999999167 and 0.10000000000000000555;
                             // the upper one is nearer.
                             ValueCase{"divide 1 10", "0.10000000000000001"},
                             ValueCase{"divide -1 10", "-0.10000000000000001"}, ValueCase{"divide 1 0", "inf"},
                             ValueCase{"divide -1 0", "-inf"}, ValueCase{"divide 0 0", "nan"},
                             // e^1000 is far beyond the largest double: an infinity, and no report.
                             ValueCase{"exp 1000", "inf"}, ValueCase{"exp 710", "inf"}, ValueCase{"exp inf", "inf"},
                             ValueCase{"exp nan", "nan"}, ValueCase{"exp -inf", "0"},
                             // e^-746 is below half the smallest denormal, 2^-1075 = e^-745.13.
                             ValueCase{"exp -746", "0"}, ValueCase{"exp 0", "1"}));

// The number a run printed as its one record.
double printed_value(const Result& result) {
  std::string text = result.output.substr(0, result.output.find('\r'));
  return std::strtod(text.c_str(), nullptr);
}

struct BoundsCase {
  const char* statement;
  double above;
  double below;
};

// Shown by the test runner instead of the bytes of the case.
void PrintTo(const BoundsCase& c, std::ostream* out) { *out << c.statement; }

class FloatingPointBounds : public testing::TestWithParam<BoundsCase> {};

TEST_P(FloatingPointBounds, ValueLiesBetweenItsBounds) {
  ScratchDir dir;
  for (bool disturbed : {false, true}) {
    SCOPED_TRACE(disturbed ? "disturbed start" : "plain start");
    Result result = run_statement(dir, GetParam().statement, disturbed);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.errors, "");
    double value = printed_value(result);
    EXPECT_GT(value, GetParam().above);
    EXPECT_LT(value, GetParam().below);
  }
}

INSTANTIATE_TEST_SUITE_P(Exponential, FloatingPointBounds,
                         testing::Values(
                             // e^709 = 10^307.91: finite, just below the overflow.
                             BoundsCase{"exp 709", 8e307, 9e307},
                             // e^-720 = 10^-312.69: a denormal value, not flushed to zero.
                             BoundsCase{"exp -720", 2e-313, 3e-313}, BoundsCase{"exp -740", 0.0, DBL_MIN}));

TEST(FloatingPointEnvironment, IsSetWhateverItWasBefore) {
  std::fesetround(FE_UPWARD);
  feenableexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
  record_io::set_floating_point_environment();
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(fegetexcept(), 0);
  volatile double one = 1.0;
  volatile double ten = 10.0;
  volatile double zero = 0.0;
  EXPECT_EQ(one / ten, 0.1);
  EXPECT_EQ(one / zero, HUGE_VAL);
}

}  // namespace
