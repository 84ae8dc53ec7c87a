/*
 * Checks the number writers put_integer, put_fixed, put_exponent, put_list_single and
 * put_list_double by running them on a guarded buffer and comparing the whole field as text.
 * Tables of worked examples pin down the rules on width, sign, rounding and special values. Sweeps
 * then draw random, halfway and boundary values and compare each field with a reference built from
 * the value's exact decimal expansion, which has its own test on hand-computed cases. The sweeps
 * share one random generator, so the values a sweep draws depend on which tests ran before it in
 * the same process. Most sweeps count mismatches themselves, to stop at about ten reports.
 */
#include "record_io/detail/number_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "exact_decimal.h"
#include "record_text.h"
#include "reference_fields.h"

namespace record_io::detail {
namespace {

using test_support::blanks;
using test_support::double_form;
using test_support::exact_decimal;
using test_support::ExactDecimal;
using test_support::reference_exponent;
using test_support::reference_fixed;
using test_support::reference_list;
using test_support::round_significant;
using test_support::round_to_places;
using test_support::Significant;
using test_support::single_form;

// ---------------------------------------------------------------------------
// Running a conversion: the field must be exactly w characters and nothing
// may be written beyond it.

constexpr char untouched = '\x7f';
// Columns kept after the field to show an overrun. A write more than this far past the field would
// leave the string itself and not be seen here.
constexpr int guard = 8;

// The writer gets only a pointer to the start of the buffer, so it has to honour w by itself. Both
// checks use EXPECT, so the field is still returned after a failure and the caller's comparison
// also shows the text that was produced.
template <class Convert>
std::string run_field(int w, Convert convert) {
  std::string buffer(static_cast<std::size_t>(w + guard), untouched);
  convert(buffer.data());
  const std::string field = buffer.substr(0, static_cast<std::size_t>(w));
  EXPECT_EQ(buffer.substr(static_cast<std::size_t>(w)), std::string(guard, untouched)) << "wrote past the field";
  // This works because no expected field contains the filler character; a column that still holds
  // it was skipped.
  EXPECT_EQ(field.find(untouched), std::string::npos) << "left a column of the field unwritten";
  return field;
}

// The lambda may capture by reference, here and in the wrappers below, because run_field calls it
// before returning.
std::string integer_field(int w, std::int32_t value) {
  return run_field(w, [&](char* out) { put_integer(out, w, value); });
}
std::string fixed_field(int w, int d, double value) {
  return run_field(w, [&](char* out) { put_fixed(out, w, d, value); });
}
std::string exponent_field(int w, int d, double value) {
  return run_field(w, [&](char* out) { put_exponent(out, w, d, value); });
}
// List fields take no width argument: the width is a constant of the format, 15 columns for a
// single and 24 for a double in the tables below.
std::string list_single_field(float value) {
  return run_field(list_single_width, [&](char* out) { put_list_single(out, value); });
}
std::string list_double_field(double value) {
  return run_field(list_double_width, [&](char* out) { put_list_double(out, value); });
}

// A negative count gives an empty string. Without the clamp the cast to an unsigned size would
// turn it into a huge length.
std::string repeated(int n, char c) { return std::string(static_cast<std::size_t>(std::max(n, 0)), c); }
std::string zeros(int n) { return repeated(n, '0'); }

const double nan = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------
// Worked examples, one table per descriptor.

struct IntegerCase {
  std::int32_t value;
  int w;
  const char* expected;
};

TEST(IntegerField, WorkedExamples) {
  // A number that doesn't fit fills the whole field with asterisks and is never cut short. The
  // sign takes a column: -2147483648 needs 11, so width 10 gives only asterisks, while 2147483647
  // just fits there. The lowest value also has no positive counterpart in 32 bits, so a plain
  // negation would overflow.
  const IntegerCase cases[] = {
      {1234, 15, "           1234"},
      {-56, 10, "       -56"},
      {1234, 3, "***"},
      {-2147483648, 12, " -2147483648"},
      {-2147483648, 11, "-2147483648"},
      {-2147483648, 10, "**********"},
      {2147483647, 10, "2147483647"},
      {7, 5, "    7"},
      {1, 12, "           1"},
      {0, 1, "0"},
      {0, 3, "  0"},
      {-1, 1, "*"},
      {-1, 2, "-1"},
      {10, 1, "*"},
      {99999, 5, "99999"},
      {100000, 5, "*****"},
  };
  for (const IntegerCase& c : cases) {
    // All rows fail at the same source line, so the trace is what tells which descriptor and value
    // went wrong.
    SCOPED_TRACE(testing::Message() << "I" << c.w << " of " << c.value);
    EXPECT_EQ(integer_field(c.w, c.value), c.expected);
  }
}

// One row for both the F and the E tables: w is the full field width and d the digits after the
// period. A single is written as a cast to float, and widening it back to double is exact, so the
// row holds the single's own stored value.
struct RealCase {
  double value;
  int w;
  int d;
  const char* expected;
};

TEST(FixedField, WorkedExamples) {
  // The zero before the period is given up when the field is one column short: -0.5 with 4 places
  // needs 7 columns as -0.5000, so width 6 gives -.5000. The sign follows the rounded value, so
  // -0.00004 gives 0.0000 without a minus, but -0.00006 gives -.0001. Rounding also comes before
  // the width check: 9.999995 with 5 places becomes 10.00000, 8 columns, and overflows width 7.
  const RealCase cases[] = {
      {0.7, 6, 4, "0.7000"},
      {0.25, 6, 4, "0.2500"},
      {1.0, 6, 4, "1.0000"},
      {-0.5, 6, 4, "-.5000"},
      {0.5, 6, 4, "0.5000"},
      {10.5, 6, 4, "******"},
      {static_cast<float>(0.123456789), 7, 5, "0.12346"},
      {-0.5, 7, 5, "-.50000"},
      {static_cast<float>(-0.000001), 7, 5, "0.00000"},
      {12.5, 6, 3, "12.500"},
      {static_cast<float>(0.5), 7, 5, "0.50000"},
      {static_cast<float>(1.0), 7, 5, "1.00000"},
      {10.0, 7, 5, "*******"},
      {static_cast<float>(12.0), 7, 5, "*******"},
      {9.999994, 7, 5, "9.99999"},
      {9.999995, 7, 5, "*******"},  // stored just above halfway: 10.00000
      {-0.0, 6, 4, "0.0000"},
      {0.0, 6, 4, "0.0000"},
      {-0.00004, 6, 4, "0.0000"},
      {-0.00006, 6, 4, "-.0001"},
      {-0.00006, 7, 4, "-0.0001"},
      {-0.5, 8, 4, " -0.5000"},
      {3.0, 3, 0, " 3."},
      {9.5, 3, 0, "10."},
      {9.5, 2, 0, "**"},
      {-0.5, 3, 0, "-1."},
      {-0.4, 3, 0, " 0."},
      {0.0, 1, 0, "."},
      {0.0, 2, 0, "0."},
      {-0.05, 3, 1, "-.1"},
      {-0.04, 4, 1, " 0.0"},
      {1e20, 25, 2, " 100000000000000000000.00"},
      {1e20, 23, 2, "***********************"},
      {1e25, 30, 2, " 10000000000000000905969664.00"},  // the stored value
      {1e300, 6, 4, "******"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "F" << c.w << "." << c.d << " of " << c.value);
    EXPECT_EQ(fixed_field(c.w, c.d, c.value), c.expected);
  }
}

// Values exactly halfway round away from zero, on both sides of zero.
TEST(FixedField, HalfwayRoundsAwayFromZero) {
  // Each value is a sum of powers of two, so it is stored exactly and the tie is real. 0.03125 to
  // 4 places is 312.5 units and gives 313, where rounding to even would give 312. The last two
  // rows lie between 2^51 and 2^52, where doubles are 0.5 apart, so adding 0.5 and truncating in
  // double would be at the limit of its precision.
  const RealCase cases[] = {
      {0.03125, 6, 4, "0.0313"},
      {-0.03125, 6, 4, "-.0313"},
      {static_cast<float>(0.015625), 7, 5, "0.01563"},
      {static_cast<float>(-0.015625), 7, 5, "-.01563"},
      {0.125, 5, 2, " 0.13"},
      {-0.125, 5, 2, "-0.13"},
      {0.375, 5, 2, " 0.38"},
      {2.5, 3, 0, " 3."},
      {-2.5, 3, 0, "-3."},
      {0.5, 2, 0, "1."},
      {-0.5, 3, 0, "-1."},
      {1.5, 2, 0, "2."},
      {0.0009765625, 12, 9, " 0.000976563"},
      {1.0 / 1024 / 1024, 14, 12, "0.000000953674"},  // 0.00000095367431640625
      {4503599627370494.5, 19, 0, "  4503599627370495."},
      {-4503599627370492.5, 19, 0, " -4503599627370493."},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "F" << c.w << "." << c.d << " of " << c.value);
    EXPECT_EQ(fixed_field(c.w, c.d, c.value), c.expected);
  }
}

TEST(ExponentField, WorkedExamples) {
  // The digits start right after the period, so the exponent is one higher than in the usual d.ddd
  // form: 12345.678 gives 0.123457E+05. An exponent of three digits takes the place of the letter
  // E, so 1e99, which is 0.1 * 10^100, ends in +100 while 1e98 still ends in E+99. The least width
  // is d + 5, or d + 6 with a minus, and one more column brings back the leading zero.
  const RealCase cases[] = {
      {0.001, 13, 6, " 0.100000E-02"},
      {-0.001, 13, 6, "-0.100000E-02"},
      {0.0, 13, 6, " 0.000000E+00"},
      {-0.0, 13, 6, " 0.000000E+00"},
      {12345.678, 13, 6, " 0.123457E+05"},
      {0.9999999, 13, 6, " 0.100000E+01"},
      {9.9999996, 13, 6, " 0.100000E+02"},
      {1e-300, 13, 6, " 0.100000-299"},
      {-1e-300, 13, 6, "-0.100000-299"},
      {1e300, 13, 6, " 0.100000+301"},
      {1e98, 13, 6, " 0.100000E+99"},
      {1e99, 13, 6, " 0.100000+100"},
      {1e-99, 13, 6, " 0.100000E-98"},
      {1e-100, 13, 6, " 0.100000E-99"},
      {1e-101, 13, 6, " 0.100000-100"},
      {DBL_MAX, 13, 6, " 0.179769+309"},
      {std::numeric_limits<double>::denorm_min(), 13, 6, " 0.494066-323"},
      {static_cast<float>(0.001), 13, 6, " 0.100000E-02"},
      {0.5, 10, 6, "**********"},
      {0.5, 11, 6, ".500000E+00"},
      {-0.5, 11, 6, "***********"},
      {-0.5, 12, 6, "-.500000E+00"},
      {0.5, 12, 6, "0.500000E+00"},
      {0.0, 11, 6, ".000000E+00"},
      {-0.0, 11, 6, ".000000E+00"},
      {0.0, 10, 6, "**********"},
      {1.0, 15, 6, "   0.100000E+01"},
      {123.0, 8, 1, " 0.1E+03"},
      {-123.0, 8, 1, "-0.1E+03"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "E" << c.w << "." << c.d << " of " << c.value);
    EXPECT_EQ(exponent_field(c.w, c.d, c.value), c.expected);
  }
}

TEST(ExponentField, HalfwayRoundsAwayFromZero) {
  // The two rows for 0.15625 show that the same value can be a tie or not, depending on d: at 3
  // digits the rest is 25, below half, and at 4 digits it is a lone 5. For 9.5 at one digit the
  // tie carries to 10, so the digit becomes 1 and the exponent goes from 1 to 2.
  const RealCase cases[] = {
      {0.0009765625, 13, 6, " 0.976563E-03"},
      {-0.0009765625, 13, 6, "-0.976563E-03"},
      {0.125, 10, 2, "  0.13E+00"},
      {125.0, 10, 2, "  0.13E+03"},  // halfway left of the point
      {-125.0, 10, 2, " -0.13E+03"},
      {2.5, 9, 1, "  0.3E+01"},
      {9.5, 9, 1, "  0.1E+02"},  // halfway and carrying
      {-9.5, 9, 1, " -0.1E+02"},
      {1.5e20, 9, 1, "  0.2E+21"},     // 3 * 5^20 * 2^19
      {4.5e21, 9, 1, "  0.5E+22"},     // 9 * 5^21 * 2^20
      {0.15625, 10, 3, " 0.156E+00"},  // 0.15625 to 3 digits: 0.156|25
      {0.15625, 10, 4, "0.1563E+00"},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "E" << c.w << "." << c.d << " of " << c.value);
    EXPECT_EQ(exponent_field(c.w, c.d, c.value), c.expected);
  }
}

// Not-a-number and infinity: a blank, the text, blanks to w, or asterisks.
TEST(NotFiniteField, FixedAndExponent) {
  struct Case {
    char descriptor;
    double value;
    int w;
    int d;
    const char* expected;
  };
  // The text stands at the left after one blank, unlike numbers, which are set to the right. That
  // blank counts in the width: NaN needs 4 columns, Infinity 9 and -Infinity 10, and anything
  // narrower gives asterisks. A NaN with its sign bit set prints no minus.
  const Case cases[] = {
      {'E', nan, 13, 6, " NaN         "},
      {'F', nan, 6, 4, " NaN  "},
      {'F', -nan, 6, 4, " NaN  "},
      {'F', nan, 4, 1, " NaN"},
      {'F', nan, 3, 1, "***"},
      {'F', infinity, 6, 4, "******"},
      {'F', infinity, 9, 4, " Infinity"},
      {'F', infinity, 12, 4, " Infinity   "},
      {'F', -infinity, 9, 4, "*********"},
      {'F', -infinity, 10, 4, " -Infinity"},
      {'E', infinity, 13, 6, " Infinity    "},
      {'E', -infinity, 13, 6, " -Infinity   "},
      {'E', -infinity, 9, 2, "*********"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.descriptor << c.w << "." << c.d << " of " << c.value);
    // Every descriptor other than F is taken as E, so a new letter in the table needs its own
    // branch here.
    const std::string field = c.descriptor == 'F' ? fixed_field(c.w, c.d, c.value) : exponent_field(c.w, c.d, c.value);
    EXPECT_EQ(field, c.expected);
  }
}

// Asking for more digits than any double has: the rest are zeros.
TEST(LongFields, DigitsBeyondTheExactOnesAreZeros) {
  // The number takes 1102 columns: the zero, the period and 1100 places, of which the first is the
  // 5 and the other 1099 are zeros.
  EXPECT_EQ(fixed_field(1200, 1100, 0.5), blanks(1200 - 1102) + "0.5" + zeros(1099));
  // The number takes 907 columns: three for the minus, zero and period, 900 digits, and four for
  // the exponent. The digits are 375 and 897 zeros.
  EXPECT_EQ(exponent_field(910, 900, -0.375), blanks(910 - 907) + "-0.375" + zeros(897) + "E+00");
}

// No w and d here, since the list form fixes both. Singles are also kept as double and narrowed
// just before the call.
struct ListCase {
  double value;
  const char* expected;
};

TEST(ListSingleField, WorkedExamples) {
  // A value that rounds at 7 digits to at least 0.1 and below 10^7 is written plainly with those 7
  // digits, and four blanks stand where the exponent would be. Others, zero included, get 8 digits
  // and an exponent. So 9999999 is plain and 10000000 is not. The digits are those of the stored
  // single: 1.0e-5 is held slightly low and prints as 9.9999997E-06.
  const ListCase cases[] = {
      {-0.5, " -0.5000000    "},
      {0.123456789, "  0.1234568    "},
      {1.0e-5, "  9.9999997E-06"},
      {123456.7, "   123456.7    "},
      {1.0, "   1.000000    "},
      {1234567.0, "   1234567.    "},
      {1.0e10, "  1.0000000E+10"},
      {-1.0e10, " -1.0000000E+10"},
      {0.0, "  0.0000000E+00"},
      {-0.0, "  0.0000000E+00"},
      {0.5, "  0.5000000    "},
      {0.1, "  0.1000000    "},
      {0.099999994, "  9.9999994E-02"},  // the single just below 0.1
      {9999999.0, "   9999999.    "},
      {10000000.0, "  1.0000000E+07"},
      {12345.625, "   12345.63    "},  // halfway at 7 digits
      {-12345.625, "  -12345.63    "},
      {1234567.5, "   1234568.    "},
      {1.0 / 4096, "  2.4414063E-04"},  // 0.000244140625, halfway at 8 digits
      {-1.0 / 4096, " -2.4414063E-04"},
      {FLT_MAX, "  3.4028235E+38"},
      {std::numeric_limits<float>::denorm_min(), "  1.4012985E-45"},
      {nan, " NaN           "},
      {infinity, " Infinity      "},
      {-infinity, " -Infinity     "},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "single " << c.value);
    EXPECT_EQ(list_single_field(static_cast<float>(c.value)), c.expected);
  }
}

TEST(ListDoubleField, WorkedExamples) {
  // The same scheme with 15 digits in the plain form, 16 in the exponent form and a three-digit
  // exponent. The form is chosen at 15 digits but the digits are then rounded anew from the value:
  // 999999999999999.9 reaches 10^15 at 15 digits, which rules out the plain form, yet its 16
  // digits print as 9.999999999999999E+014, without the carry.
  const ListCase cases[] = {
      {0.5, "  0.500000000000000     "},
      {-0.25, " -0.250000000000000     "},
      {3.0, "   3.00000000000000     "},
      {1.0e-5, "  1.000000000000000E-005"},
      {0.123, "  0.123000000000000     "},
      {0.0, "  0.000000000000000E+000"},
      {-0.0, "  0.000000000000000E+000"},
      {0.09999999999999999, "  0.100000000000000     "},  // carries up to 0.1
      {999999999999999.0, "   999999999999999.     "},
      {999999999999999.9, "  9.999999999999999E+014"},  // 15 digits carry to 10^15
      {1e15, "  1.000000000000000E+015"},
      {1234567890123.125, "   1234567890123.13     "},  // halfway at 15 digits
      {-1234567890123.125, "  -1234567890123.13     "},
      {1e300, "  1.000000000000000E+300"},
      {-1e-300, " -1.000000000000000E-300"},
      {DBL_MAX, "  1.797693134862316E+308"},
      {std::numeric_limits<double>::denorm_min(), "  4.940656458412465E-324"},
      {nan, " NaN                    "},
      {infinity, " Infinity               "},
      {-infinity, " -Infinity              "},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "double " << c.value);
    EXPECT_EQ(list_double_field(c.value), c.expected);
  }
}

// ---------------------------------------------------------------------------
// The exact reference of exact_decimal.h and reference_fields.h.

// The reference itself, on hand-computed cases.
TEST(ExactReference, AgreesWithHandComputation) {
  // The value is the digit string times 10^-places: 0.1 is stored slightly high, and its expansion
  // has 55 digits and 55 places.
  EXPECT_EQ(exact_decimal(0.1).digits, "1000000000000000055511151231257827021181583404541015625");
  EXPECT_EQ(exact_decimal(0.1).places, 55);
  EXPECT_EQ(exact_decimal(1e22).digits, "10000000000000000000000");
  EXPECT_EQ(round_to_places(exact_decimal(0.03125), 4), "313");
  // A negative count of places rounds left of the period: 125 to tens is 12.5 tens, which gives
  // 13.
  EXPECT_EQ(round_to_places(exact_decimal(125.0), -1), "13");
  EXPECT_EQ(round_to_places(exact_decimal(0.4), 0), "0");
  // The carry from 999999|9 must keep six digits and raise the exponent instead. The exponent here
  // belongs to the first digit, 1.00000 * 10^0, so it is one less than the +01 an E field shows
  // for this value.
  const Significant s = round_significant(exact_decimal(0.9999999), 6);
  EXPECT_EQ(s.digits, "100000");
  EXPECT_EQ(s.exponent, 0);
  EXPECT_EQ(reference_fixed(6, 4, -0.5), "-.5000");
  EXPECT_EQ(reference_list(single_form, static_cast<float>(1e-5)), "  9.9999997E-06");
}

// ---------------------------------------------------------------------------
// Sweeps against the exact reference.

std::mt19937_64& generator() {
  // Created on first use with a fixed seed, so the same run of tests draws the same values again.
  // Running one sweep alone, or adding a draw to an earlier one, changes what the later ones see.
  static std::mt19937_64 g(20240611);
  return g;
}

// Both ends are included, and low must not exceed high.
int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(generator()); }

std::uint64_t uniform64(std::uint64_t low, std::uint64_t high) {
  return std::uniform_int_distribution<std::uint64_t>(low, high)(generator());
}

// A double with a random 53-bit significand, a binary exponent in
// [low, high] and a random sign.
double random_double(int low_exponent, int high_exponent) {
  // The top bit is set and the value stays below 2^53, so the conversion to double is exact.
  const double significand = static_cast<double>(uniform64(std::uint64_t{1} << 52, (std::uint64_t{1} << 53) - 1));
  // Taking off 52 cancels the size of the significand, so a drawn exponent k gives a magnitude
  // from 2^k up to, but not including, 2^(k+1).
  const double magnitude = std::ldexp(significand, uniform(low_exponent, high_exponent) - 52);
  return uniform(0, 1) ? -magnitude : magnitude;
}

// Any finite double or single, by its bits.
double random_finite_double() {
  for (;;) {
    const double v = std::bit_cast<double>(generator()());
    // Infinities and NaNs are drawn again, about one pattern in 2048. Drawing bits spreads the
    // values evenly over the exponents, so very large and very small ones are common.
    if (std::isfinite(v)) return v;
  }
}
float random_finite_single() {
  for (;;) {
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(generator()()));
    if (std::isfinite(v)) return v;
  }
}

TEST(FixedSweep, RandomValuesMatchExactReference) {
  int failures = 0;
  for (int i = 0; i < 8000 && failures < 10; ++i) {
    double value = random_double(-40, 40);
    // Every other value is narrowed to single and widened again. The exponents stay within 40 of
    // zero, so this can neither overflow nor reach zero.
    if (i % 2) value = static_cast<float>(value);
    // The expansion depends only on the magnitude, so it is computed once and reused for each d;
    // the reference takes the sign from value.
    const ExactDecimal x = exact_decimal(std::fabs(value));
    for (int d = 0; d <= 12; d += uniform(1, 3)) {
      // The width is drawn without regard to d, so fields that are too narrow, that must drop the
      // leading zero and that have blanks to spare all occur.
      const int w = uniform(1, 26);
      const std::string expected = reference_fixed(w, d, value, x);
      // A plain comparison instead of EXPECT_EQ, so that mismatches can be counted. The message
      // below runs the conversion a second time to show its text.
      if (fixed_field(w, d, value) != expected) {
        ++failures;
        ADD_FAILURE() << "F" << w << "." << d << " of " << value << " expected \"" << expected << "\" got \""
                      << fixed_field(w, d, value) << "\"";
      }
    }
  }
}

// m * 2^-(q+1) with m odd lies exactly halfway at q places.
TEST(FixedSweep, ConstructedHalfwayValuesMatchExactReference) {
  int failures = 0;
  for (int i = 0; i < 6000 && failures < 10; ++i) {
    const int q = uniform(0, 18);
    const int bits = i % 2 ? uniform(1, 24) : uniform(1, 53);  // singles and doubles
    // An odd number below 2^bits, so it fits the significand of a single for up to 24 bits and of
    // a double for up to 53.
    const std::uint64_t m = uniform64(0, (std::uint64_t{1} << (bits - 1)) - 1) * 2 + 1;
    // With m = 1 and q = 4 this is 2^-5 = 0.03125, which is 312.5 units of the fourth place.
    double value = std::ldexp(static_cast<double>(m), -(q + 1));
    if (uniform(0, 1)) value = -value;
    // Wide enough for every case: at most 16 digits before the period, 18 after it, the period and
    // a sign, so asterisks can't hide a rounding error.
    const int w = 40;
    const ExactDecimal x = exact_decimal(std::fabs(value));
    // Checks the construction itself: m * 5^(q+1) is odd and a multiple of 5, so the expansion
    // ends in a 5 exactly one place beyond q. If that failed, the sweep would no longer test ties.
    ASSERT_EQ(x.places, q + 1);
    ASSERT_EQ(x.digits.back(), '5');
    const std::string expected = reference_fixed(w, q, value, x);
    if (fixed_field(w, q, value) != expected) {
      ++failures;
      ADD_FAILURE() << "F" << w << "." << q << " of " << value << " expected \"" << expected << "\" got \""
                    << fixed_field(w, q, value) << "\"";
    }
  }
}

TEST(ExponentSweep, RandomValuesMatchExactReference) {
  int failures = 0;
  for (int i = 0; i < 5000 && failures < 10; ++i) {
    double value = random_finite_double();
    if (i % 3 == 1) value = random_finite_single();
    if (i % 3 == 2) value = random_double(-60, 60);
    const ExactDecimal x = exact_decimal(std::fabs(value));
    for (int d = 1; d <= 20; d += uniform(1, 3)) {
      // From one column too few for a positive value (d + 4) up to room for the sign, the leading
      // zero and two blanks (d + 9).
      const int w = d + uniform(4, 9);
      const std::string expected = reference_exponent(w, d, value, x);
      if (exponent_field(w, d, value) != expected) {
        ++failures;
        ADD_FAILURE() << "E" << w << "." << d << " of " << value << " expected \"" << expected << "\" got \""
                      << exponent_field(w, d, value) << "\"";
      }
    }
  }
}

// A value whose exact expansion ends in the digit 5 is halfway when rounded
// to one digit less than it has. Both fractions (m * 2^-k) and integers
// ending in 5 followed by zeros (m * 2^(r-1) with 5^r dividing m) are made.
TEST(ExponentSweep, ConstructedHalfwayValuesMatchExactReference) {
  int failures = 0;
  int halfway_cases = 0;
  for (int i = 0; i < 6000 && failures < 10; ++i) {
    double magnitude = 0;
    if (i % 2) {
      const int bits = uniform(1, 53);
      const std::uint64_t m = uniform64(0, (std::uint64_t{1} << (bits - 1)) - 1) * 2 + 1;
      magnitude = std::ldexp(static_cast<double>(m), -uniform(1, 70));
    } else {
      // 5^22 is the largest power of five below 2^53. With 23 the limit below would be 0 and limit
      // - 1 would wrap around.
      const int r = uniform(1, 22);
      std::uint64_t five_power = 1;
      for (int j = 0; j < r; ++j) five_power *= 5;
      const std::uint64_t limit = ((std::uint64_t{1} << 53) - 1) / five_power;
      // t is odd and at most limit. An even t would add a factor of two and turn the final 5 into
      // a 0; a larger one could make the product inexact in double.
      const std::uint64_t t = uniform64(0, (limit - 1) / 2) * 2 + 1;
      // The result is t * 5 * 10^(r-1): r = 2 and t = 5 give 125 * 2 = 250, a tie at one digit.
      magnitude = std::ldexp(static_cast<double>(t * five_power), r - 1);
    }
    const ExactDecimal x = exact_decimal(magnitude);
    const std::string significant = x.digits.substr(0, x.digits.find_last_not_of('0') + 1);
    if (significant.back() != '5') continue;
    // One digit fewer than the value has, so the part rounded off is a lone 5. A value of one
    // digit, such as 0.5, leaves d = 0 and is skipped.
    const int d = static_cast<int>(significant.size()) - 1;
    if (d < 1 || d > 40) continue;
    ++halfway_cases;
    for (const double value : {magnitude, -magnitude}) {
      // Exactly the minus, the leading zero, the period, d digits and four columns of exponent.
      const int w = d + 7;
      const std::string expected = reference_exponent(w, d, value, x);
      if (exponent_field(w, d, value) != expected) {
        ++failures;
        ADD_FAILURE() << "E" << w << "." << d << " of " << value << " expected \"" << expected << "\" got \""
                      << exponent_field(w, d, value) << "\"";
      }
    }
  }
  // Makes sure the skips above haven't emptied the sweep. Stopping early after ten mismatches can
  // trip it as well.
  EXPECT_GT(halfway_cases, 3000);
}

TEST(ListSweep, RandomSinglesMatchExactReference) {
  int failures = 0;
  for (int i = 0; i < 30000 && failures < 10; ++i) {
    // Random bit patterns fall mostly in the exponent form, so the other half is drawn from 2^-12
    // to 2^31, which covers the plain range from 0.1 to 10^7 and both its ends.
    const float value = i % 2 ? random_finite_single() : static_cast<float>(random_double(-12, 30));
    const std::string expected = reference_list(single_form, value);
    if (list_single_field(value) != expected) {
      ++failures;
      ADD_FAILURE() << "single " << value << " expected \"" << expected << "\" got \"" << list_single_field(value)
                    << "\"";
    }
  }
}

TEST(ListSweep, RandomDoublesMatchExactReference) {
  int failures = 0;
  for (int i = 0; i < 12000 && failures < 10; ++i) {
    const double value = i % 2 ? random_finite_double() : random_double(-12, 60);
    const std::string expected = reference_list(double_form, value);
    if (list_double_field(value) != expected) {
      ++failures;
      ADD_FAILURE() << "double " << value << " expected \"" << expected << "\" got \"" << list_double_field(value)
                    << "\"";
    }
  }
}

// A value m * 2^-k (m odd) whose exact expansion m * 5^k has exactly
// `digits` digits; it lies halfway when rounded to digits - 1 digits.
double halfway_value(int digits, int significand_bits) {
  for (;;) {
    // 5^24 still fits in 64 bits, as do the sums and products below for up to 17 digits.
    const int k = uniform(1, 24);
    std::uint64_t five_power = 1;
    for (int j = 0; j < k; ++j) five_power *= 5;
    std::uint64_t ten_power = 1;
    for (int j = 1; j < digits; ++j) ten_power *= 10;
    // The smallest and largest m for which m * 5^k has the wanted number of digits, rounded up and
    // down, the largest also capped by the significand. For 8 digits and k = 1 that is 2000000 to
    // 19999999, cut to 16777215 for a single.
    const std::uint64_t low = (ten_power + five_power - 1) / five_power;
    const std::uint64_t high = std::min((ten_power * 10 - 1) / five_power, (std::uint64_t{1} << significand_bits) - 1);
    // A large k can leave no m at all: 5^12 already has 9 digits, so 8 digits are out of reach and
    // k is drawn again.
    if (low > high) continue;
    // Making m odd can push it one past an even high, hence the check that follows.
    const std::uint64_t m = uniform64(low, high) | 1;
    if (m > high) continue;
    const double magnitude = std::ldexp(static_cast<double>(m), -k);
    return uniform(0, 1) ? -magnitude : magnitude;
  }
}

TEST(ListSweep, ConstructedHalfwayValuesMatchExactReference) {
  int failures = 0;
  for (int i = 0; i < 4000 && failures < 10; ++i) {
    // Halfway at d digits (deciding the form) and at d+1 (the exponent form).
    const float single = static_cast<float>(halfway_value(8 + i % 2, 24));
    const std::string expected_single = reference_list(single_form, single);
    if (list_single_field(single) != expected_single) {
      ++failures;
      ADD_FAILURE() << "single " << single << " expected \"" << expected_single << "\" got \""
                    << list_single_field(single) << "\"";
    }
    // 16 digits tie at the 15 that decide the form, and 17 digits tie at the 16 of the exponent
    // form.
    const double value = halfway_value(16 + i % 2, 53);
    const std::string expected_double = reference_list(double_form, value);
    if (list_double_field(value) != expected_double) {
      ++failures;
      ADD_FAILURE() << "double " << value << " expected \"" << expected_double << "\" got \""
                    << list_double_field(value) << "\"";
    }
  }
}

// The form changes where the value rounded to d digits reaches 0.1 or 10^d;
// values a few steps from those points, from 0.09 and from 10^d - 1.
TEST(ListSweep, ValuesNearTheFormBoundariesMatchExactReference) {
  int failures = 0;
  const auto check_single = [&](float value) {
    const std::string expected = reference_list(single_form, value);
    // Ten mismatches end the reporting but not the loops, which still run through.
    if (failures < 10 && list_single_field(value) != expected) {
      ++failures;
      ADD_FAILURE() << "single " << value << " expected \"" << expected << "\" got \"" << list_single_field(value)
                    << "\"";
    }
  };
  const auto check_double = [&](double value) {
    const std::string expected = reference_list(double_form, value);
    if (failures < 10 && list_double_field(value) != expected) {
      ++failures;
      ADD_FAILURE() << "double " << value << " expected \"" << expected << "\" got \"" << list_double_field(value)
                    << "\"";
    }
  };
  for (const double boundary : {0.1, 0.09, 9999999.0, 1e7}) {
    // Both walks start on the boundary itself, which is therefore checked with either sign. After
    // that the values above it are checked as positive and those below it as negative.
    float up = static_cast<float>(boundary);
    float down = up;
    for (int step = 0; step < 300; ++step) {
      check_single(up);
      check_single(-down);
      up = std::nextafter(up, INFINITY);
      // The zero must be a float: with a double argument nextafter would work in double, and the
      // tiny step would be lost on the way back to single.
      down = std::nextafter(down, 0.0f);
    }
  }
  for (const double boundary : {0.1, 0.09, 999999999999999.0, 1e15}) {
    double up = boundary;
    double down = boundary;
    for (int step = 0; step < 300; ++step) {
      check_double(up);
      check_double(-down);
      up = std::nextafter(up, INFINITY);
      down = std::nextafter(down, 0.0);
    }
  }
  // Doubles within 10^-16 below 0.1 round to 0.1 at 15 digits.
  for (int i = 0; i < 300; ++i) {
    // The shift reaches 1000 * 2^-60, about 8.7 * 10^-16, so the draws fall on both sides of the
    // point where 15 digits round up to 0.1. Doubles here are 2^-56 apart, so the smallest shifts
    // give 0.1 itself.
    check_double(0.1 - std::ldexp(static_cast<double>(uniform(1, 1000)), -60));
  }
}

TEST(LongFields, ExtremeDigitCountsMatchExactReference) {
  // 2^-1074 has exactly 1074 decimal places, so 1080 places show its whole expansion and six zeros
  // beyond it.
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(fixed_field(1100, 1080, tiny), reference_fixed(1100, 1080, tiny));
  EXPECT_EQ(fixed_field(1100, 1080, -3 * tiny), reference_fixed(1100, 1080, -3 * tiny));
  const double largest_subnormal = DBL_MIN - tiny;  // 767 significant digits
  EXPECT_EQ(exponent_field(900, 850, largest_subnormal),
            reference_exponent(900, 850, largest_subnormal, exact_decimal(largest_subnormal)));
  // The largest double has 309 digits before the period, so with two places it takes 312 of the
  // 330 columns.
  EXPECT_EQ(fixed_field(330, 2, DBL_MAX), reference_fixed(330, 2, DBL_MAX));
}

}  // namespace
}  // namespace record_io::detail
