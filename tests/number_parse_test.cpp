/*
 * Checks how number text becomes 32-bit integers, floats and doubles, with an empty optional
 * standing for refused text. Two tables give one text per row and the results expected of two
 * parsers, so a row shows where the parsers differ: 7.9 is refused as an exact integer but gives 7
 * under the integer item rule. The tables compare with ==, which cannot tell -0.0 from 0.0, so the
 * sign of zeros has a test of its own. A last test pairs a mantissa of over 500 digits with an
 * exponent that cancels its zeros.
 */
#include "record_io/detail/number_parse.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace {

using record_io::detail::parse_double;
using record_io::detail::parse_exact_integer;
using record_io::detail::parse_integer;
using record_io::detail::parse_single;

struct IntegerCase {
  const char* number;
  std::optional<std::int32_t> exact;    // parse_exact_integer
  std::optional<std::int32_t> integer;  // parse_integer, the integer item rule
};

// For parse_integer the range is judged after truncation: 2147483647.99 gives 2147483647, while
// 2147483648.0 is refused. A signed exponent without a letter counts here when the mantissa has a
// period, so 25.-1 is 2.5, cut to 2; 1-2 has no period and is refused.
TEST(NumberParse, Integers) {
  const std::optional<std::int32_t> error;
  // The smallest value is spelled -2147483647 - 1 because 2147483648 by itself does not fit a
  // 32-bit int.
  const IntegerCase cases[] = {
      {"0", 0, 0},
      {"7", 7, 7},
      {"+7", 7, 7},
      {"-7", -7, -7},
      {"-0", 0, 0},
      {"00012", 12, 12},
      {"2147483647", 2147483647, 2147483647},
      {"-2147483648", -2147483647 - 1, -2147483647 - 1},
      {"2147483648", error, error},
      {"-2147483649", error, error},
      {"99999999999999999999999", error, error},
      {"+", 0, 0},
      {"-", 0, 0},
      {"1-2", error, error},
      {"1+", error, error},
      {"+-1", error, error},
      {"--1", error, error},
      // With a period or an exponent letter: a double, truncated toward zero.
      {".", error, 0},
      {"-.", error, 0},
      {"7.9", error, 7},
      {"-7.9", error, -7},
      {"-2.7", error, -2},
      {"0.999999", error, 0},
      {"1e3", error, 1000},
      {"1D3", error, 1000},
      {"1q3", error, 1000},
      {"25.-1", error, 2},
      {"1.5+1", error, 15},
      {"2147483647.99", error, 2147483647},
      {"-2147483648.99", error, -2147483647 - 1},
      {"2147483648.0", error, error},
      {"-2147483649.0", error, error},
      {"1e10", error, error},
      {"1e400", error, error},
      {"1e-400", error, 0},
      {"1.5e3+4", error, error},
      {"1e5.3", error, error},
      {"e5", error, error},
      {"++1", error, error},
  };
  for (const IntegerCase& c : cases) {
    SCOPED_TRACE(c.number);
    // Optionals are equal when both are empty or both hold equal values, so a 0 returned for text
    // that should be refused fails here.
    EXPECT_EQ(parse_exact_integer(c.number), c.exact);
    EXPECT_EQ(parse_integer(c.number), c.integer);
  }
}

// The two results need separate columns because the ranges differ: 1e39 overflows a float but fits
// a double, and 1e-46 is zero as a float but not as a double.
struct FloatingCase {
  const char* number;
  std::optional<float> single;
  std::optional<double> double_value;
};

// Halfway between FLT_MAX and the next step lies about 3.40282357e38, so 3.4028235e38 rounds down
// to FLT_MAX and 3.4028236e38 is an error.
TEST(NumberParse, FloatingRule) {
  // A plain nullopt converts to both column types, optional float and optional double.
  const std::nullopt_t error = std::nullopt;
  const FloatingCase cases[] = {
      {"0", 0.0f, 0.0},
      {"1", 1.0f, 1.0},
      {"+1.5", 1.5f, 1.5},
      {"-1.5", -1.5f, -1.5},
      {"5.", 5.0f, 5.0},
      {".5", 0.5f, 0.5},
      {"-.5", -0.5f, -0.5},
      {"0.1", 0.1f, 0.1},
      {"1e3", 1000.0f, 1000.0},
      {"1E+3", 1000.0f, 1000.0},
      {"1e-3", 0.001f, 0.001},
      {"2D3", 2000.0f, 2000.0},
      {"2d-3", 0.002f, 0.002},
      {"1Q2", 100.0f, 100.0},
      {"1q-2", 0.01f, 0.01},
      {"1.5-3", 0.0015f, 0.0015},
      {"1.5+3", 1500.0f, 1500.0},
      {"-1.5-3", -0.0015f, -0.0015},
      {"1-2", 0.01f, 0.01},
      {"+1+2", 100.0f, 100.0},
      {".5-1", 0.05f, 0.05},
      {"5.e1", 50.0f, 50.0},
      {"1e", 1.0f, 1.0},
      {"1e+", 1.0f, 1.0},
      {"1d", 1.0f, 1.0},
      {"1e007", 1.0e7f, 1.0e7},
      {"0.000000000000000000000000000000000000000000001e45", 1.0f, 1.0},
      {"100000000000000000000000000000000000000000000000000e-50", 1.0f, 1.0},
      // Only a sign or a period: zero.
      {"+", 0.0f, 0.0},
      {".", 0.0f, 0.0},
      {"+.", 0.0f, 0.0},
      {"e5", error, error},
      {"+e5", error, error},
      {"-.-1", error, error},
      // Range: too large is an error, too small is zero.
      {"3.4028235e38", FLT_MAX, 3.4028235e38},
      {"3.4028236e38", error, 3.4028236e38},
      {"1e39", error, 1e39},
      {"-1e39", error, -1e39},
      {"1.7976931348623157e308", error, DBL_MAX},
      {"1.7976931348623159e308", error, error},
      {"1e309", error, error},
      {"1e99999999999999999999", error, error},
      {"1.4e-45", 1.4e-45f, 1.4e-45},
      {"1e-46", 0.0f, 1e-46},
      {"1e-50", 0.0f, 1e-50},
      {"4.9e-324", 0.0f, 4.9e-324},
      {"1e-400", 0.0f, 0.0},
      {"1e-99999999999999999999", 0.0f, 0.0},
      {"0e99999999999999999999", 0.0f, 0.0},
      {"1D-400", 0.0f, 0.0},
      {"1D400", error, error},
      {"1-400", 0.0f, 0.0},
      // Misplaced signs and periods.
      {"++1", error, error},
      {"1.5e3+4", error, error},
      {"1e+-3", error, error},
      {"1+-3", error, error},
      {"1e5.3", error, error},
      {"1+2.5", error, error},
      {"1..5", error, error},
      {"1e", 1.0f, 1.0},
  };
  for (const FloatingCase& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(parse_single(c.number), c.single);
    EXPECT_EQ(parse_double(c.number), c.double_value);
  }
}

// Zeros keep the sign that rounding gives them.
TEST(NumberParse, SignedZeros) {
  const char* negative[] = {"-0", "-0.0", "-", "-.", "-1e-50", "-1-400"};
  for (const char* number : negative) {
    SCOPED_TRACE(number);
    // Dereferencing an empty optional is undefined, so the test stops here if the text was
    // refused.
    ASSERT_TRUE(parse_single(number).has_value());
    EXPECT_TRUE(std::signbit(*parse_single(number)));
    EXPECT_EQ(*parse_single(number), 0.0f);
    // As a double, -1e-50 is a non-zero value, so the double is checked for its sign alone.
    EXPECT_TRUE(std::signbit(*parse_double(number)));
  }
  EXPECT_FALSE(std::signbit(*parse_single("1e-50")));
  EXPECT_FALSE(std::signbit(*parse_single("+")));
}

// A mantissa longer than any rewriting buffer, with an exponent that needs rewriting.
TEST(NumberParse, LongMantissaWithRewrittenExponent) {
  // The digits are 15 times 10^-502, and D501 brings them to 1.5. Neither 10^-502 nor 10^501 fits
  // a double, so mantissa and exponent cannot be converted separately and then multiplied.
  std::string number = "0." + std::string(500, '0') + "15D501";
  EXPECT_EQ(parse_single(number), 1.5f);
  EXPECT_EQ(parse_double(number), 1.5);
  number = "-0." + std::string(500, '0') + "25+500";  // -2.5e-501 times 10^500
  EXPECT_EQ(parse_double(number), -0.25);
  EXPECT_EQ(parse_single(number), -0.25f);
}

}  // namespace
