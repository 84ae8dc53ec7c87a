// The quick ways of the record writes against the general ones, bit for
// bit, and both against fields worked out by hand:
// - a real's digits by integer arithmetic against to_chars with the halfway
//   test: exact halves (which to_chars and printf round to even), NaN, the
//   infinities, -0, fields too narrow, the largest and smallest values, and
//   a sweep of random singles and doubles;
// - a formatted write of scalar items by its plan against the walk of its
//   format: the programs' rows, and formats of every kind of item;
// - and that each record reaches the system in one write of its own.
//
// The worked fields come from the exact decimal value of each binary value
// (0.0625 is exactly halfway between 0.062 and 0.063, 2^-12 =
// 0.000244140625 between 2.4414062E-04 and 2.4414063E-04), rounded halves
// away from zero.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "predict/results_table.h"
#include "record_io/connection.h"
#include "record_io/detail/decimal_rounding.h"
#include "record_io/detail/number_format.h"
#include "record_io/fixed_text.h"
#include "record_io/formatted_write.h"
#include "record_io/list_write.h"
#include "record_text.h"
#include "scratch_dir.h"
#include "train/training_reports.h"
#include "vosmerk_run_expectations.h"

namespace {

using record_io::CheckedFormat;
using record_io::FixedText;
using record_io::Format;
using record_io::detail::fixed_digits_by_integers;
using record_io::detail::fixed_digits_by_to_chars;
using record_io::detail::fixed_digits_capacity;
using record_io::detail::significant_digits_by_integers;
using record_io::detail::significant_digits_by_to_chars;
using test_support::blanks;
using test_support::ScratchDir;

constexpr int planned_unit = 33;
constexpr int walked_unit = 34;

const float nan = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
const float largest_single = std::numeric_limits<float>::max();
const float smallest_single = std::numeric_limits<float>::denorm_min();
const float smallest_normal_single = std::numeric_limits<float>::min();

// --- the digits ----------------------------------------------------------------

// Both ways to the digits of `magnitude` at `places` after the point, where
// the integers give them; whether they did.
bool fixed_digits_agree(double magnitude, int places) {
  char quick[fixed_digits_capacity];
  char general[fixed_digits_capacity];
  std::optional<std::string_view> by_integers = fixed_digits_by_integers(quick, magnitude, places);
  if (by_integers) {
    EXPECT_EQ(*by_integers, fixed_digits_by_to_chars(general, magnitude, places)) << magnitude;
  }
  return by_integers.has_value();
}

bool significant_digits_agree(double magnitude, int count) {
  char quick[32];
  char general[32];
  std::optional<int> by_integers = significant_digits_by_integers(quick, magnitude, count);
  if (by_integers) {
    const int exponent = significant_digits_by_to_chars(general, magnitude, count);
    EXPECT_EQ(*by_integers, exponent) << magnitude << " to " << count << " digits";
    EXPECT_EQ(std::string_view(quick, static_cast<std::size_t>(count)),
              std::string_view(general, static_cast<std::size_t>(count)))
        << magnitude << " to " << count << " digits";
  }
  return by_integers.has_value();
}

// The places of the programs' F fields and a few more; the significant
// digits of the list-directed forms and of E13.6, and the limits of the
// integers.
constexpr int tried_places[] = {0, 1, 3, 4, 5, 7, 12, 19};
constexpr int tried_counts[] = {1, 6, 7, 8, 9, 15, 16, 17, 19};

TEST(DigitsByIntegers, AgreeWithToCharsOnRandomSinglesAndDoubles) {
  std::mt19937_64 generator(20260105);
  std::uniform_real_distribution<float> unit_interval(0.0f, 1.0f);
  std::uniform_real_distribution<float> table_range(0.0f, 10.0f);
  int quick_singles = 0;
  for (int i = 0; i < 60000; ++i) {
    // Any finite single, and the ranges of the programs' values.
    float any = std::bit_cast<float>(static_cast<std::uint32_t>(generator()) & 0x7fffffffu);
    for (float value : {any, unit_interval(generator), table_range(generator)}) {
      if (!std::isfinite(value) || value == 0) continue;
      const auto magnitude = static_cast<double>(value);
      for (int places : tried_places) quick_singles += fixed_digits_agree(magnitude, places);
      for (int count : tried_counts) quick_singles += significant_digits_agree(magnitude, count);
    }
    double any_double = std::bit_cast<double>(generator() & 0x7fffffffffffffffu);
    if (std::isfinite(any_double) && any_double != 0) {
      for (int places : tried_places) fixed_digits_agree(any_double, places);
      for (int count : tried_counts) significant_digits_agree(any_double, count);
    }
    // Doubles of few significant bits, which the integers take.
    double short_double = std::ldexp(static_cast<double>(generator() >> 40), static_cast<int>(generator() % 80) - 60);
    if (short_double != 0) {
      for (int places : tried_places) fixed_digits_agree(short_double, places);
      for (int count : tried_counts) significant_digits_agree(short_double, count);
    }
  }
  // The sweep went through the quick way, not only around it.
  EXPECT_GT(quick_singles, 60000 * 10);
}

// Values exactly halfway at the digits kept: the integers round them away
// from zero, as to_chars with the halfway test does.
TEST(DigitsByIntegers, TakeExactHalvesAwayFromZero) {
  struct Half {
    double magnitude;
    int places;
    std::string_view digits;
  };
  const Half fixed[] = {
      {0.0625, 3, "0.063"},
      {0.1875, 3, "0.188"},
      {8.0625, 3, "8.063"},
      {0.015625, 5, "0.01563"},
      {0.046875, 5, "0.04688"},
      {0.03125, 4, "0.0313"},
      {2.5, 0, "3"},
      {1048576.5, 0, "1048577"},
      {0.5, 0, "1"},
      {9.5, 0, "10"},
      {0.9995117187500, 3, "1.000"},
  };
  for (const Half& h : fixed) {
    char buffer[fixed_digits_capacity];
    EXPECT_EQ(fixed_digits_by_integers(buffer, h.magnitude, h.places), h.digits) << h.magnitude;
    EXPECT_EQ(fixed_digits_by_to_chars(buffer, h.magnitude, h.places), h.digits) << h.magnitude;
  }
  struct Significant {
    double magnitude;
    int count;
    std::string_view digits;
    int exponent;
  };
  const Significant significant[] = {
      {0.12890625, 7, "1289063", -1},
      {0.000244140625, 8, "24414063", -4},
      {0.000732421875, 8, "73242188", -4},
      {1048576.5, 7, "1048577", 6},
      {8388607.5, 7, "8388608", 6},
      {0.0625, 1, "6", -2},
      {9.5, 1, "1", 1},
      {99.5, 2, "10", 2},
      {0.015625, 4, "1563", -2},
  };
  for (const Significant& s : significant) {
    char quick[32];
    char general[32];
    const auto count = static_cast<std::size_t>(s.count);
    EXPECT_EQ(significant_digits_by_integers(quick, s.magnitude, s.count), s.exponent) << s.magnitude;
    EXPECT_EQ(std::string_view(quick, count), s.digits) << s.magnitude;
    EXPECT_EQ(significant_digits_by_to_chars(general, s.magnitude, s.count), s.exponent) << s.magnitude;
    EXPECT_EQ(std::string_view(general, count), s.digits) << s.magnitude;
  }
}

TEST(DigitsByIntegers, LeaveWhatTheyCannotHoldToToChars) {
  char buffer[fixed_digits_capacity];
  // Too many places or digits for 64 bits, and values too small or too
  // large for the scaling to stay exact.
  EXPECT_FALSE(fixed_digits_by_integers(buffer, 0.5, 20));
  EXPECT_FALSE(significant_digits_by_integers(buffer, 0.5, 20));
  EXPECT_FALSE(significant_digits_by_integers(buffer, static_cast<double>(smallest_single), 8));
  EXPECT_FALSE(significant_digits_by_integers(buffer, static_cast<double>(largest_single), 8));
  EXPECT_FALSE(significant_digits_by_integers(buffer, std::numeric_limits<double>::max(), 16));
  EXPECT_FALSE(fixed_digits_by_integers(buffer, 1e300, 0));
  // What they hold, they give: the programs' values.
  EXPECT_TRUE(fixed_digits_by_integers(buffer, static_cast<double>(1.0f / 3.0f), 12));
  EXPECT_TRUE(significant_digits_by_integers(buffer, static_cast<double>(3e-10f), 8));
  EXPECT_TRUE(significant_digits_by_integers(buffer, static_cast<double>(1e18f), 8));
}

// --- the fields ------------------------------------------------------------------

struct SingleCase {
  const char* name;
  float value;
  std::string f6_3;  // the results table's field
  std::string f7_5;  // the target table's field
  std::string list;  // the list-directed field (15 columns)
};

void PrintTo(const SingleCase& tested, std::ostream* out) { *out << tested.name; }

const SingleCase single_cases[] = {
    {"half_at_three_places", 0.0625f, " 0.063", "0.06250", "  6.2500000E-02"},
    {"half_below_one", 0.1875f, " 0.188", "0.18750", "  0.1875000    "},
    {"half_above_eight", 8.0625f, " 8.063", "8.06250", "   8.062500    "},
    {"negative_half", -0.0625f, "-0.063", "-.06250", " -6.2500000E-02"},
    {"half_at_five_places", 0.015625f, " 0.016", "0.01563", "  1.5625000E-02"},
    {"negative_half_at_five_places", -0.015625f, "-0.016", "-.01563", " -1.5625000E-02"},
    {"another_half_at_five_places", 0.046875f, " 0.047", "0.04688", "  4.6875000E-02"},
    {"half_at_seven_digits", 0.12890625f, " 0.129", "0.12891", "  0.1289063    "},
    {"half_at_eight_digits", 0.000244140625f, " 0.000", "0.00024", "  2.4414063E-04"},
    {"negative_half_at_eight_digits", -0.000244140625f, " 0.000", "-.00024", " -2.4414063E-04"},
    {"half_of_an_integer", 1048576.5f, "******", "*******", "   1048577.    "},
    {"half_carried_to_the_next_power", 8388607.5f, "******", "*******", "   8388608.    "},
    {"just_above_a_half_carried", 9.9995f, "10.000", "9.99950", "   9.999500    "},
    {"just_below_a_half", 99.9995f, "99.999", "*******", "   99.99950    "},
    {"too_wide", 10.0f, "10.000", "*******", "   10.00000    "},
    {"negative_rounding_to_zero", -0.0004f, " 0.000", "-.00040", " -3.9999999E-04"},
    {"zero", 0.0f, " 0.000", "0.00000", "  0.0000000E+00"},
    {"negative_zero", -0.0f, " 0.000", "0.00000", "  0.0000000E+00"},
    {"one", 1.0f, " 1.000", "1.00000", "   1.000000    "},
    {"a_third", 1.0f / 3.0f, " 0.333", "0.33333", "  0.3333333    "},
    {"eight_digits_at_ten_million", 12345678.0f, "******", "*******", "  1.2345678E+07"},
    {"largest", largest_single, "******", "*******", "  3.4028235E+38"},
    {"smallest", smallest_single, " 0.000", "0.00000", "  1.4012985E-45"},
    {"smallest_normal", smallest_normal_single, " 0.000", "0.00000", "  1.1754944E-38"},
    {"largest_below_a_tenth", 0.099999994f, " 0.100", "0.10000", "  9.9999994E-02"},
    {"not_a_number", nan, " NaN  ", " NaN   ", " NaN           "},
    {"infinity", infinity, "******", "*******", " Infinity      "},
    {"negative_infinity", -infinity, "******", "*******", " -Infinity     "},
};

// Two files, one written by the plan and one by the walk.
class TwoUnits : public testing::Test {
 protected:
  void SetUp() override {
    record_io::connect(planned_unit, dir.file("planned.txt"), record_io::ConnectStatus::unknown);
    record_io::connect(walked_unit, dir.file("walked.txt"), record_io::ConnectStatus::unknown);
  }
  void TearDown() override {
    record_io::disconnect(planned_unit);
    record_io::disconnect(walked_unit);
  }
  // The records of the planned and of the walked writes so far.
  std::string planned() { return dir.read("planned.txt"); }
  std::string walked() { return dir.read("walked.txt"); }

  ScratchDir dir;
};

class SingleFields : public TwoUnits, public testing::WithParamInterface<SingleCase> {};

// The programs' rows.
constexpr const Format& target_row = train::target_table_row;
static_assert(!CheckedFormat<FixedText<10>, float>(predict::results_row).plan().empty(),
              "the results table's rows are written by their plan");
static_assert(!CheckedFormat<float, float>(target_row).plan().empty(),
              "the target table's rows are written by their plan");

TEST_P(SingleFields, ResultsRowByItsPlanAsByTheWalk) {
  const SingleCase& c = GetParam();
  const FixedText<10> label("ds 7");
  record_io::write_formatted(planned_unit, predict::results_row, label, c.value);
  const std::array<record_io::OutItem, 2> items{record_io::OutItem(label), record_io::OutItem(c.value)};
  record_io::detail::write_formatted_items(walked_unit, predict::results_row, items);
  const std::string record = blanks(7) + "ds 7      " + blanks(10) + c.f6_3 + "\r\n";
  EXPECT_EQ(planned(), record);
  EXPECT_EQ(walked(), record);
}

TEST_P(SingleFields, TargetRowByItsPlanAsByTheWalk) {
  const SingleCase& c = GetParam();
  // The value as target and output, with 0.5 on the other side.
  const float half = 0.5f;
  record_io::write_formatted(planned_unit, target_row, c.value, half);
  record_io::write_formatted(planned_unit, target_row, half, c.value);
  const std::array<record_io::OutItem, 2> first{record_io::OutItem(c.value), record_io::OutItem(half)};
  const std::array<record_io::OutItem, 2> second{record_io::OutItem(half), record_io::OutItem(c.value)};
  record_io::detail::write_formatted_items(walked_unit, target_row, first);
  record_io::detail::write_formatted_items(walked_unit, target_row, second);
  const std::string records =
      test_support::records({"  " + c.f7_5 + blanks(16) + "0.50000", "  0.50000" + blanks(16) + c.f7_5});
  EXPECT_EQ(planned(), records);
  EXPECT_EQ(walked(), records);
}

TEST_P(SingleFields, ListDirectedField) {
  const SingleCase& c = GetParam();
  // A weight row's record of five, and the echo's row with its label.
  const std::vector<float> row(5, c.value);
  record_io::write_list(planned_unit, {std::span<const float>(row)});
  record_io::write_list(planned_unit, {std::span<const float>(row), FixedText<10>("label")});
  const std::string five = c.list + c.list + c.list + c.list + c.list;
  EXPECT_EQ(planned(), test_support::records({five, five, " label     "}));
  // The field's digits, both ways.
  if (std::isfinite(c.value) && c.value != 0) {
    const double magnitude = std::fabs(static_cast<double>(c.value));
    significant_digits_agree(magnitude, 7);
    significant_digits_agree(magnitude, 8);
    fixed_digits_agree(magnitude, 3);
    fixed_digits_agree(magnitude, 5);
  }
}

INSTANTIATE_TEST_SUITE_P(TiesAndEdges, SingleFields, testing::ValuesIn(single_cases),
                         [](const testing::TestParamInfo<SingleCase>& tested) {
                           return std::string(tested.param.name);
                         });

// --- plans of every kind of format ---------------------------------------------

class PlannedWrite : public TwoUnits {
 protected:
  // Writes the items by the plan and by the walk; both must give `records`.
  template <class... Items>
  void expect_records(CheckedFormat<std::type_identity_t<Items>...> format, const std::string& records,
                      const Items&... items) {
    EXPECT_FALSE(format.plan().empty());
    record_io::write_formatted(planned_unit, format, items...);
    const std::array<record_io::OutItem, sizeof...(Items)> list{record_io::OutItem(items)...};
    record_io::detail::write_formatted_items(walked_unit, format.format(), list);
    EXPECT_EQ(planned(), records);
    EXPECT_EQ(walked(), records);
  }
};

constexpr Format trailing_skip{"(I5,3X)"};
constexpr Format grouped_integers{R"(("x",2(I3),"y"))"};
constexpr Format stops_at_the_second_integer{R"((I5,2X," iterations",I5,2X," iterations"))"};
constexpr Format leading_slash{R"((/,10X,"weights between input and hidden"))"};
constexpr Format trailing_slash{R"((5X,"Please give me the file for parameter",/))"};
constexpr Format texts{"(A5,A2,A3)"};
constexpr Format reals{"(E13.6,F6.4,F10.2)"};
constexpr Format reverting_to_a_group{"(I2,(F6.2))"};
constexpr Format reverting_to_the_start{R"(("a",I2,/,"b"))"};
constexpr Format skip_then_empty_literal{R"((5X,""))"};

TEST_F(PlannedWrite, TrailingSkipAddsNothing) { expect_records(trailing_skip, "    7\r\n", std::int32_t{7}); }

TEST_F(PlannedWrite, GroupsAreRepeated) {
  expect_records(grouped_integers, "x  1  2y\r\n", std::int32_t{1}, std::int32_t{2});
}

TEST_F(PlannedWrite, StopsAtTheFirstDescriptorWithoutAnItem) {
  expect_records(stops_at_the_second_integer, "    3   iterations\r\n", std::int32_t{3});
}

TEST_F(PlannedWrite, SlashesEndRecords) {
  expect_records(leading_slash, "\r\n" + blanks(10) + "weights between input and hidden\r\n");
}

TEST_F(PlannedWrite, TrailingSlashEndsWithAnEmptyRecord) {
  expect_records(trailing_slash, blanks(5) + "Please give me the file for parameter\r\n\r\n");
}

TEST_F(PlannedWrite, TextsCutOrRightJustified) {
  expect_records(texts, "  abcxyLON\r\n", std::string_view("abc"), std::string_view("xyz"), std::string_view("LONGER"));
}

TEST_F(PlannedWrite, RealsOfEveryDescriptor) {
  expect_records(reals, " 0.100000E-02-.5000     12.35\r\n", 0.001, -0.5, 12.345f);
}

TEST_F(PlannedWrite, RevertsToTheLastGroup) {
  expect_records(reverting_to_a_group, " 1  1.00\r\n  2.00\r\n  3.00\r\n", std::int32_t{1}, 1.0, 2.0f, 3.0);
}

TEST_F(PlannedWrite, RevertsToTheStartWithoutAGroup) {
  expect_records(reverting_to_the_start, "a 1\r\nb\r\na 2\r\nb\r\n", std::int32_t{1}, std::int32_t{2});
}

TEST_F(PlannedWrite, AnEmptyLiteralEndsTheRecordAfterASkip) {
  expect_records(skip_then_empty_literal, blanks(5) + "\r\n");
}

// --- one write per record -----------------------------------------------------------

// Vosmerk's console on a socket that keeps the bounds of each write: every
// message is one record, with its CR LF, in order.
TEST(RecordWrites, EachConsoleRecordIsOneWrite) {
  using namespace predict_test;
  ScratchDir dir;
  PredictionParameters parameters;
  parameters.inputs = 2;
  parameters.hidden = 1;
  parameters.outputs = 3;
  parameters.datasets = 2;
  dir.write("Vosmerk.Par", parameters.file_text());
  dir.write("weights.dat", test_support::lines({"1.0 0.0", "0.0", "0.0", "2.0", "0.0", "100.0 -100.0 -1.0"}));
  dir.write("datasets.dat", test_support::lines({"0 1 'A'", "100 0 'LongLabel1'"}));
  int console[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, console), 0);
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    dup2(input[0], STDIN_FILENO);
    dup2(console[1], STDOUT_FILENO);
    close(input[0]);
    close(input[1]);
    close(console[0]);
    close(console[1]);
    execl(VOSMERK_PATH, VOSMERK_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  close(console[1]);
  ASSERT_EQ(write(input[1], "Vosmerk.Par\n", 12), 12);
  close(input[1]);
  std::vector<std::string> messages;
  char message[4096];
  for (ssize_t n; (n = recv(console[0], message, sizeof message, 0)) > 0;)
    messages.emplace_back(message, static_cast<std::size_t>(n));
  close(console[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The prompt, its empty record and the hint, the seven echoes and the
  // results line, each dataset's echo, and the table's four heading
  // records and six rows, each a message of its own.
  ASSERT_EQ(messages.size(), 3u + 8u + 2u + 4u + 6u);
  std::string console_bytes;
  for (const std::string& m : messages) {
    EXPECT_EQ(m.find("\r\n"), m.size() - 2) << m;
    console_bytes += m;
  }
  EXPECT_EQ(
      console_bytes,
      parameters.console_before_datasets() +
          test_support::records({zero_field + one_field + "A         ", hundred_field + zero_field + "LongLabel1"}) +
          table_heading() + table_row("A", "10.000") + table_row("A", " 0.000") + table_row("A", " 5.000") +
          table_row("LongLabel1", "10.000") + table_row("LongLabel1", " 0.000") + table_row("LongLabel1", " 7.311"));
}

}  // namespace
