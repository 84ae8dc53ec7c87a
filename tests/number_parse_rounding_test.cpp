// Sweeps the floating rule against exact decimal expansions computed with
// integer arithmetic: the values themselves, the midpoints between
// neighbours, and decimals a hair above and below each midpoint.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <type_traits>

#include "exact_decimal.h"
#include "record_io/detail/number_parse.h"

namespace {

using record_io::detail::parse_double;
using record_io::detail::parse_single;

// m * 2^e as decimal digits D and a power of ten, m * 2^e = D * 10^-k, and
// the texts a number of that value is written as.
struct DecimalText {
  std::string digits;
  int negative_power = 0;

  std::string text() const { return digits + "e-" + std::to_string(negative_power); }
  // With a period after the first digit and the exponent to match.
  std::string with_period(char letter) const {
    long exponent = static_cast<long>(digits.size()) - 1 - negative_power;
    std::string mantissa = digits.substr(0, 1) + "." + digits.substr(1);
    return mantissa + letter + std::to_string(exponent);
  }
  // Nine more digits, ...000000001: above by far less than any spacing.
  DecimalText a_hair_above() const { return {digits + "000000001", negative_power + 9}; }
  // One unit less in the last place, then nine nines: a hair below.
  DecimalText a_hair_below() const {
    std::string less = digits;
    std::size_t i = less.size();
    while (less[--i] == '0') less[i] = '9';
    --less[i];
    return {less + "999999999", negative_power + 9};
  }
};

DecimalText decimal_text(std::uint64_t m, int e) {
  const test_support::ExactDecimal x = test_support::exact_decimal(m, e);
  return {x.digits, x.places};
}

// A positive finite value as m * 2^e with the spacing 2^e to its upper
// neighbour, (m + 1) * 2^e.
template <typename Floating>
void decompose(Floating value, std::uint64_t& m, int& e) {
  constexpr int digits = std::numeric_limits<Floating>::digits;
  constexpr int lowest_exponent = std::numeric_limits<Floating>::min_exponent - digits;
  int exponent = 0;
  std::frexp(value, &exponent);
  e = std::max(exponent - digits, lowest_exponent);
  m = static_cast<std::uint64_t>(std::ldexp(value, -e));
}

template <typename Floating>
std::optional<Floating> parse(const std::string& number) {
  if constexpr (std::is_same_v<Floating, float>) {
    return parse_single(number);
  } else {
    return parse_double(number);
  }
}

// Checks one positive value and its upper neighbour.
template <typename Floating>
void check_neighbours(Floating below) {
  const Floating above = std::nextafter(below, std::numeric_limits<Floating>::infinity());
  std::uint64_t m = 0;
  int e = 0;
  decompose(below, m, e);
  ASSERT_EQ(std::ldexp(static_cast<Floating>(m + 1), e), above);

  const DecimalText value = decimal_text(m, e);
  EXPECT_EQ(parse<Floating>(value.text()), below) << value.text();
  EXPECT_EQ(parse<Floating>("-" + value.text()), -below) << value.text();
  EXPECT_EQ(parse<Floating>(value.with_period('E')), below) << value.with_period('E');
  EXPECT_EQ(parse<Floating>(value.with_period('d')), below) << value.with_period('d');

  // The midpoint (2m + 1) * 2^(e - 1): a tie goes to the even significand.
  const DecimalText midpoint = decimal_text(2 * m + 1, e - 1);
  const Floating even = m % 2 == 0 ? below : above;
  EXPECT_EQ(parse<Floating>(midpoint.text()), even) << midpoint.text();
  EXPECT_EQ(parse<Floating>(midpoint.a_hair_above().text()), above) << midpoint.text();
  EXPECT_EQ(parse<Floating>(midpoint.a_hair_below().text()), below) << midpoint.text();
  EXPECT_EQ(parse<Floating>("-" + midpoint.a_hair_above().text()), -above) << midpoint.text();
  EXPECT_EQ(parse<Floating>(midpoint.a_hair_below().with_period('Q')), below) << midpoint.text();

  if constexpr (std::is_same_v<Floating, float>) {
    // Both hairs are the midpoint itself in double, which rounds to single
    // by the tie rule: through double one of the two sides above would fail.
    const double as_double = (static_cast<double>(below) + static_cast<double>(above)) / 2;
    EXPECT_EQ(static_cast<float>(as_double), even);
  }
}

TEST(NumberParseRounding, RandomSingles) {
  std::mt19937 random(20240501);
  // Every positive finite bit pattern but the largest, whose neighbour is infinity.
  std::uniform_int_distribution<std::uint32_t> patterns(1, 0x7f7ffffe);
  for (int i = 0; i < 20000; ++i) check_neighbours(std::bit_cast<float>(patterns(random)));
}

TEST(NumberParseRounding, SubnormalAndBoundarySingles) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> subnormals(1, 0x007fffff);
  for (int i = 0; i < 2000; ++i) check_neighbours(std::bit_cast<float>(subnormals(random)));
  const float edges[] = {0x1p-149f, 0x1p-148f, 0x1.fffffcp-127f, FLT_MIN,     0x1.000002p-126f, 1.0f,
                         0.5f,      0.1f,      1.0e10f,          16777216.0f, 8388607.0f,       0x1.fffffcp127f};
  for (float edge : edges) check_neighbours(edge);
}

TEST(NumberParseRounding, ShortestDigitsOfSingles) {
  std::mt19937 random(99);
  std::uniform_int_distribution<std::uint32_t> patterns(1, 0x7f7fffff);
  for (int i = 0; i < 50000; ++i) {
    const float value = std::bit_cast<float>(patterns(random));
    char printed[40];
    // Nine significant digits always identify a single.
    std::snprintf(printed, sizeof printed, "%.9g", static_cast<double>(value));
    EXPECT_EQ(parse_single(printed), value) << printed;
    std::snprintf(printed, sizeof printed, "%.8e", static_cast<double>(value));
    std::string text = printed;
    std::size_t letter = text.find('e');
    std::string with_d = text;
    with_d[letter] = 'D';
    std::string sign_only = text.substr(0, letter) + text.substr(letter + 1);  // 1.5e-03 -> 1.5-03
    EXPECT_EQ(parse_single(with_d), value) << with_d;
    EXPECT_EQ(parse_single(sign_only), value) << sign_only;
    EXPECT_EQ(parse_single("+" + sign_only), value) << sign_only;
  }
}

TEST(NumberParseRounding, RandomDoubles) {
  std::mt19937_64 random(31);
  std::uniform_int_distribution<std::uint64_t> patterns(1, 0x7fefffffffffffff - 1);
  for (int i = 0; i < 3000; ++i) check_neighbours(std::bit_cast<double>(patterns(random)));
  const double edges[] = {0x1p-1074, 0x1p-1022, 1.0, 0.1, 0x1.ffffffffffffep1023};
  for (double edge : edges) check_neighbours(edge);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(patterns(random));
    char printed[40];
    std::snprintf(printed, sizeof printed, "%.17g", value);
    EXPECT_EQ(parse_double(printed), value) << printed;
  }
}

// The edges of the range: the midpoint between the largest finite value
// and the next power of two rounds to that power (even), which overflows;
// half the smallest subnormal rounds to zero (even), which is no error.
TEST(NumberParseRounding, RangeEdges) {
  const DecimalText single_overflow = decimal_text((std::uint64_t{1} << 25) - 1, 103);
  EXPECT_EQ(parse_single(single_overflow.text()), std::nullopt);
  EXPECT_EQ(parse_single(single_overflow.a_hair_above().text()), std::nullopt);
  EXPECT_EQ(parse_single(single_overflow.a_hair_below().text()), FLT_MAX);
  EXPECT_EQ(parse_single("-" + single_overflow.text()), std::nullopt);

  const DecimalText single_underflow = decimal_text(1, -150);
  EXPECT_EQ(parse_single(single_underflow.text()), 0.0f);
  EXPECT_EQ(parse_single(single_underflow.a_hair_below().text()), 0.0f);
  EXPECT_EQ(parse_single(single_underflow.a_hair_above().text()), 0x1p-149f);

  const DecimalText double_overflow = decimal_text((std::uint64_t{1} << 54) - 1, 970);
  EXPECT_EQ(parse_double(double_overflow.text()), std::nullopt);
  EXPECT_EQ(parse_double(double_overflow.a_hair_below().text()), DBL_MAX);

  const DecimalText double_underflow = decimal_text(1, -1075);
  EXPECT_EQ(parse_double(double_underflow.text()), 0.0);
  EXPECT_EQ(parse_double(double_underflow.a_hair_above().text()), 0x1p-1074);
}

}  // namespace
