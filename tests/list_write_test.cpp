/*
 * Checks the exact bytes that record_io::write_list puts in a file. Each test writes lists to one
 * connected unit, reads the file back and compares it with text built by hand from field widths.
 * The expected texts rest on fixed fields of 12 characters for an integer, 15 for a single and 24
 * for a double, and on records of at most 80 characters, each ended by CR LF. The early tests fix
 * the form of single fields; the later ones fix where a list breaks into further records.
 */
#include "record_io/list_write.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "record_io/connection.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using record_io::OutItem;
using test_support::blanks;
using test_support::ScratchDir;

constexpr int test_unit = 32;

// The unit number is state shared by the tests, so TearDown must free it before the next SetUp
// connects it to a new file. The directory is a member and so outlives the connection.
class ListWrite : public ::testing::Test {
 protected:
  void SetUp() override { record_io::connect(test_unit, dir.file("out.txt"), record_io::ConnectStatus::unknown); }
  void TearDown() override { record_io::disconnect(test_unit); }
  // Reads while the unit is still connected, so finished records must already be visible in the
  // file.
  std::string written() { return dir.read("out.txt"); }

  ScratchDir dir;
};

struct FieldCase {
  const char* what;
  OutItem item;
  // Without the CR LF; for a text it includes the blank that opens the record.
  std::string field;
};

// Each number alone in a record: the record is exactly its field.
TEST_F(ListWrite, WorkedFields) {
  const std::int32_t one = 1, lowest = -2147483648;
  // The values straddle the change of form: 1234567 still fits seven digits without an exponent,
  // while 1.0e10, 1.0e-5 and zero take one. The single nearest to 1.0e-5 lies just below it, hence
  // 9.9999997E-06. Negative zero loses its sign.
  const float minus_half = -0.5f, eight_digits = 0.123456789f, tiny = 1.0e-5f, six_digits = 123456.7f, unit = 1.0f,
              seven_digits = 1234567.0f, large = 1.0e10f, zero = 0.0f, negative_zero = -0.0f;
  const double half = 0.5, minus_quarter = -0.25, three = 3.0, small = 1.0e-5, nothing = 0.0;
  const FieldCase cases[] = {
      {"integer 1", one, blanks(11) + "1"},
      {"lowest integer", lowest, " -2147483648"},
      {"single -0.5", minus_half, " -0.5000000" + blanks(4)},
      {"single 0.123456789", eight_digits, "  0.1234568" + blanks(4)},
      {"single 1.0e-5", tiny, "  9.9999997E-06"},
      {"single 123456.7", six_digits, "   123456.7" + blanks(4)},
      {"single 1.0", unit, "   1.000000" + blanks(4)},
      {"single 1234567.0", seven_digits, "   1234567." + blanks(4)},
      {"single 1.0e10", large, "  1.0000000E+10"},
      {"single 0.0", zero, "  0.0000000E+00"},
      {"single -0.0", negative_zero, "  0.0000000E+00"},
      {"double 0.5", half, "  0.500000000000000" + blanks(5)},
      {"double -0.25", minus_quarter, " -0.250000000000000" + blanks(5)},
      {"double 3.0", three, "   3.00000000000000" + blanks(5)},
      {"double 1.0e-5", small, "  1.000000000000000E-005"},
      {"double 0.0", nothing, "  0.000000000000000E+000"},
      {"text abc", "abc", " abc"},
  };
  std::string expected;
  for (const FieldCase& c : cases) {
    record_io::write_list(test_unit, {c.item});
    expected += c.field + "\r\n";
  }
  EXPECT_EQ(written(), expected);
}

TEST_F(ListWrite, NumbersAndTextShareARecord) {
  const float values[] = {-0.5f, 0.123456789f, 1.0e-5f, 123456.7f};
  record_io::write_list(test_unit, {std::int32_t{1}, values[0], values[1], values[2], values[3], "abc"});
  // 12 + 4 * 15 + 3 = 75 characters; a text that does not open the record gets no blank before it.
  std::string record = blanks(11) + "1" + " -0.5000000" + blanks(4) + "  0.1234568" + blanks(4) + "  9.9999997E-06" +
                       "   123456.7" + blanks(4) + "abc";
  ASSERT_EQ(record.size(), 75u);
  EXPECT_EQ(written(), record + "\r\n");
}

TEST_F(ListWrite, TextOpeningARecordGetsOneBlank) {
  record_io::write_list(test_unit, {" You can enter Quendar.Par as input file"});
  record_io::write_list(test_unit, {std::int32_t{101}, 0.123});
  record_io::write_list(test_unit, {0.5, record_io::FixedText<20>("rate")});
  // An empty list still ends a record, here an empty one.
  record_io::write_list(test_unit);
  EXPECT_EQ(written(), "  You can enter Quendar.Par as input file\r\n" + blanks(9) + "101" + "  0.123000000000000" +
                           blanks(5) + "\r\n" + "  0.500000000000000" + blanks(5) + "rate" + blanks(16) + "\r\n\r\n");
}

TEST_F(ListWrite, RowsOfSinglesFillFivePerRecord) {
  std::vector<float> row{1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  std::vector<float> empty;
  record_io::write_list(test_unit, {std::span<const float>(row)});
  // An empty row also gives one empty record.
  record_io::write_list(test_unit, {std::span<const float>(empty)});
  std::string field = "   1.000000" + blanks(4);
  // Five fields take 75 characters; a sixth would need 90.
  EXPECT_EQ(written(), field + field + field + field + field + "\r\n" + field + field + "\r\n\r\n");
}

TEST_F(ListWrite, IntegersSixAndDoublesThreePerRecord) {
  std::vector<std::int32_t> integers(7, 5);
  std::vector<double> doubles(4, 3.0);
  record_io::write_list(test_unit, {std::span<const std::int32_t>(integers)});
  record_io::write_list(test_unit, {std::span<const double>(doubles)});
  std::string i = blanks(11) + "5";
  std::string d = "   3.00000000000000" + blanks(5);
  // Six integers or three doubles fill 72 characters; one more would reach 84 or 96.
  EXPECT_EQ(written(), i + i + i + i + i + i + "\r\n" + i + "\r\n" + d + d + d + "\r\n" + d + "\r\n");
}

TEST_F(ListWrite, PatternCountReminderContinuesOnASecondRecord) {
  record_io::FixedText<20> name("patterns.dat");
  record_io::write_list(test_unit, {"Make sure that the file  ", name, "has got", std::int32_t{8}, "(input) + ",
                                    std::int32_t{4}, "(target),total = ", std::int32_t{12}, "inputs"});
  std::string first =
      " Make sure that the file  " + std::string(name.view()) + "has got" + blanks(11) + "8" + "(input) + ";
  // After 75 characters the next integer needs 12, so it moves whole. A number that opens a record
  // gets no extra blank.
  std::string second = blanks(11) + "4" + "(target),total = " + blanks(10) + "12" + "inputs";
  ASSERT_EQ(first.size(), 75u);
  ASSERT_EQ(second.size(), 47u);
  EXPECT_EQ(written(), first + "\r\n" + second + "\r\n");
}

TEST_F(ListWrite, LongTextsSplitAndTextsThatDoNotFitMove) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += static_cast<char>('a' + i % 26);
  std::string sixty(60, 'x');
  record_io::write_list(test_unit, {hundred});
  record_io::write_list(test_unit, {0.5, sixty});
  // A text longer than a record is cut into 79 and 21 characters, each piece behind its own blank.
  // The 60 characters would fit a record but not after the double (24 + 60 = 84), so they move
  // uncut.
  EXPECT_EQ(written(), " " + hundred.substr(0, 79) + "\r\n" + " " + hundred.substr(79) + "\r\n" +
                           "  0.500000000000000" + blanks(5) + "\r\n" + " " + sixty + "\r\n");
}

}  // namespace
