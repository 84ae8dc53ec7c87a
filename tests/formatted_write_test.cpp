/*
 * These tests pin down, byte for byte, the records that formatted writes produce from
 * Fortran-style formats. Most of them connect a unit to a file in a scratch directory, pass a
 * constexpr Format and its items to write_formatted, and compare the whole file with a literal
 * text in which each record ends in a carriage return and a line feed. Writes that must fail are
 * checked by the number the thrown RunTimeError carries. The last test looks only at the parsed
 * nodes of a format and needs no unit.
 */
#include "record_io/formatted_write.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "record_io/connection.h"
#include "record_io/detail/run_time_error.h"
#include "scratch_dir.h"

namespace {

using record_io::Format;
using record_io::detail::ErrorNumber;
using record_io::detail::RunTimeError;
using test_support::ScratchDir;

// The expected report text of the error 60 test spells this number out, so the two must change
// together.
constexpr int test_unit = 31;

// Connects a fresh file, runs the writes, and gives back the file's bytes.
class FormattedWrite : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so each one connects a file in its own
  // ScratchDir.
  void SetUp() override { record_io::connect(test_unit, dir.file("out.txt"), record_io::ConnectStatus::unknown); }
  void TearDown() override { record_io::disconnect(test_unit); }
  // Tests call this while the unit is still connected, so a write has to reach the file before
  // write_formatted returns, not at the disconnect.
  std::string written() { return dir.read("out.txt"); }

  ScratchDir dir;
};

// A slash ends the current record. A leading one therefore gives an empty record before the text,
// and a trailing one leaves an empty record that the end of the write completes.
TEST_F(FormattedWrite, LiteralsSkipsAndSlashesMakeTheRecords) {
  static constexpr Format prompt{R"fmt((5X,"Please give me the filename for parameter"))fmt"};
  static constexpr Format heading{R"fmt((/,10X,"weights between input and hidden"))fmt"};
  static constexpr Format trailing_slash{R"fmt((5X,"Please give me the file for parameter",/))fmt"};
  // A skip only moves the position: with nothing after it, 3X adds no blanks and the record ends
  // right after the 7.
  static constexpr Format trailing_skip{"(I5,3X)"};
  record_io::write_formatted(test_unit, prompt);
  record_io::write_formatted(test_unit, heading);
  record_io::write_formatted(test_unit, trailing_slash);
  record_io::write_formatted(test_unit, trailing_skip, 7);
  EXPECT_EQ(written(),
            "     Please give me the filename for parameter\r\n"
            "\r\n"
            "          weights between input and hidden\r\n"
            "     Please give me the file for parameter\r\n"
            "\r\n"
            "    7\r\n");
}

// F7.5 has seven columns. 10.0 would need the eight characters of 10.00000, so the field fills
// with asterisks. -0.50000 is also eight long, but its leading zero is optional, and dropping it
// makes the value fit.
TEST_F(FormattedWrite, TableRowOfTwoSingles) {
  static constexpr Format row{"(2X,F7.5,16X,F7.5)"};
  record_io::write_formatted(test_unit, row, 0.5f, 1.0f);
  record_io::write_formatted(test_unit, row, 10.0f, -0.5f);
  std::string gap(16, ' ');
  EXPECT_EQ(written(), "  0.50000" + gap + "1.00000\r\n" + "  *******" + gap + "-.50000\r\n");
}

// Output goes on past the last item until a descriptor needs another one. The first literal is
// therefore written after the 3, and the second I5 ends the record before the second literal.
TEST_F(FormattedWrite, StopsAtTheFirstDescriptorWithoutAnItem) {
  static constexpr Format format{R"fmt((I5,2X," iterations",I5,2X," iterations"))fmt"};
  record_io::write_formatted(test_unit, format, 3);
  EXPECT_EQ(written(), "    3   iterations\r\n");
}

TEST_F(FormattedWrite, EveryWriteGivesARecordEvenWithoutItems) {
  static constexpr Format format{"(I3)"};
  std::vector<std::int32_t> none;
  record_io::write_formatted(test_unit, format, std::span<const std::int32_t>(none));
  record_io::write_formatted(test_unit, format);
  EXPECT_EQ(written(), "\r\n\r\n");
}

// With items left at the closing parenthesis, a new record starts and the format resumes at 2(I3),
// not at its beginning. That is why "x" appears once, while each full later pass takes two more
// items and writes "y" again.
TEST_F(FormattedWrite, ReversionRestartsAtTheRightmostOuterGroupWithItsCount) {
  static constexpr Format format{R"fmt(("x",2(I3),"y"))fmt"};
  std::vector<std::int32_t> values{1, 2, 3, 4, 5, 6, 7};
  record_io::write_formatted(test_unit, format, std::span<const std::int32_t>(values));
  // The seventh item stops the last pass at its second I3.
  EXPECT_EQ(written(), "x  1  2y\r\n  3  4y\r\n  5  6y\r\n  7\r\n");
}

TEST_F(FormattedWrite, ReversionWithoutAGroupRestartsTheWholeFormat) {
  static constexpr Format format{R"fmt(("a=",I2))fmt"};
  record_io::write_formatted(test_unit, format, 1, 2, 3);
  EXPECT_EQ(written(), "a= 1\r\na= 2\r\na= 3\r\n");
}

// No items are passed, so the format runs once to its end. The counts before the parentheses
// repeat the literal inside, 12 and 17 dashes here, and the final slash gives the empty last
// record.
TEST_F(FormattedWrite, RepeatedGroupsOfLiterals) {
  static constexpr Format heading{
      R"fmt((5X,"For dataset ",5X,"Calculated Output",/,6X,"(Strata)",14X,"(DF)",/,5X,12("-"),5X,17("-"),/))fmt"};
  record_io::write_formatted(test_unit, heading);
  EXPECT_EQ(written(),
            "     For dataset      Calculated Output\r\n"
            "      (Strata)              (DF)\r\n"
            "     ------------     -----------------\r\n"
            "\r\n");
}

TEST_F(FormattedWrite, RunSummaryAndBanner) {
  static constexpr Format summary{
      R"fmt((/,20("*")," SUMMARY of the RUN ",20("*"),/,"Total number of iterations ",I15,/,"Error Tolerance=",E13.6,/,"Eta Value=",F6.4,2X,"and Alpha =",F6.4))fmt"};
  static constexpr Format banner{
      R"fmt((/,2X,60("*"),/,15X,"--TRAINING COMPLETED !!--",/,5X,"Writing the converged weights in ",A20,/,5X,"and in  FinalWeights.Dat. Now Run Vosmerk",/,2X,60("*")))fmt"};
  record_io::write_formatted(test_unit, summary, std::int32_t{1234}, 0.001, 0.25, 0.03125);
  record_io::write_formatted(test_unit, banner, record_io::FixedText<20>("report.txt"));
  std::string stars20(20, '*');
  std::string stars60(60, '*');
  EXPECT_EQ(written(), "\r\n" + stars20 + " SUMMARY of the RUN " + stars20 +
                           "\r\n"
                           "Total number of iterations " +
                           std::string(11, ' ') +
                           "1234\r\n"
                           "Error Tolerance= 0.100000E-02\r\n"
                           "Eta Value=0.2500  and Alpha =0.0313\r\n"
                           "\r\n  " +
                           stars60 +
                           "\r\n"
                           "               --TRAINING COMPLETED !!--\r\n"
                           "     Writing the converged weights in report.txt          \r\n"
                           "     and in  FinalWeights.Dat. Now Run Vosmerk\r\n  " +
                           stars60 + "\r\n");
}

// A5 puts three blanks before "ab", A2 keeps the leftmost two characters of "xyz", and A3 fits
// exactly.
TEST_F(FormattedWrite, TextFieldsPadOnTheLeftOrCut) {
  static constexpr Format format{"(A5,A2,A3)"};
  record_io::write_formatted(test_unit, format, "ab", "xyz", "pqr");
  EXPECT_EQ(written(), "   abxypqr\r\n");
}

// NaN stands near the left of its 13 columns, after one blank and before nine. Infinity in six
// columns becomes asterisks and is not shortened, while -Infinity takes nine of its ten columns
// and is set to the right.
TEST_F(FormattedWrite, NotANumberAndInfinityFields) {
  static constexpr Format format{"(E13.6,F6.4,F10.2)"};
  double nan = std::numeric_limits<double>::quiet_NaN();
  double inf = std::numeric_limits<double>::infinity();
  record_io::write_formatted(test_unit, format, nan, inf, -inf);
  // The field's own trailing blanks are part of the record.
  EXPECT_EQ(written(), " NaN         ****** -Infinity\r\n");
}

// A scalar item of the wrong kind does not compile; a row's elements meet
// their descriptors only as the row is written.
TEST_F(FormattedWrite, RowElementOfTheWrongKindIsError61) {
  static constexpr Format integer_then_real{"(I5,F6.2)"};
  static constexpr Format real_then_integer{"(F6.2,I5)"};
  static constexpr Format text_then_real{"(A5,F6.2)"};
  std::vector<float> singles{1.0f, 2.0f};
  std::vector<std::int32_t> wholes{1, 2};
  // FAIL returns from this lambda only, so the later calls still run after a write that did not
  // throw. An exception of another type is not caught here and ends the test as a failure.
  auto expect_mismatch = [&](auto&& write) {
    try {
      write();
      FAIL() << "no error";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), ErrorNumber::format_type_mismatch);
      EXPECT_EQ(error.unit(), test_unit);
      EXPECT_EQ(error.file_name(), dir.file("out.txt"));
    }
  };
  expect_mismatch([&] { record_io::write_formatted(test_unit, integer_then_real, std::span<const float>(singles)); });
  expect_mismatch(
      [&] { record_io::write_formatted(test_unit, real_then_integer, std::span<const std::int32_t>(wholes)); });
  expect_mismatch([&] { record_io::write_formatted(test_unit, text_then_real, std::span<const float>(singles)); });
  // The first element fits its descriptor: it is written before the second fails.
  expect_mismatch([&] { record_io::write_formatted(test_unit, real_then_integer, std::span<const float>(singles)); });
}

// Programs cannot compile such a write; the layer still refuses it.
TEST_F(FormattedWrite, ItemsLeftForAFormatWithoutDataDescriptorsIsError60) {
  static constexpr Format literals{R"fmt(("abc",2("-")))fmt"};
  const std::int32_t five = 5;
  const std::array<record_io::OutItem, 1> items{record_io::OutItem(five)};
  try {
    // Calling the detail function directly gets past the compile-time check in write_formatted, so
    // the check made during the run is what answers.
    record_io::detail::write_formatted_items(test_unit, literals, items);
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::infinite_format_loop);
    EXPECT_EQ(error.report(), "forrtl: severe (60): infinite format loop, unit 31, file " + dir.file("out.txt") + "\n");
  }
}

// Items left when the format reverts to a group without a data descriptor
// would write records for ever; the write fails as for a format without any.
TEST_F(FormattedWrite, RevertingToAGroupWithoutDataDescriptorsIsError60) {
  // I2 takes the 1 and "a" follows. The 2 is still left at the closing parenthesis, and the group
  // to go back to, ("a"), could never use it up.
  static constexpr Format format{R"fmt((I2,("a")))fmt"};
  static_assert(!format.reversion_has_data_descriptor());
  std::vector<std::int32_t> two{1, 2};
  try {
    record_io::write_formatted(test_unit, format, std::span<const std::int32_t>(two));
    FAIL() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::infinite_format_loop);
  }
  // One item is used up at the closing parenthesis: no reversion, one record.
  record_io::write_formatted(test_unit, format, std::int32_t{1});
  // Only the record of the second write is in the file: the failed write had already formatted its
  // first item, yet it leaves no record behind.
  EXPECT_EQ(written(), " 1a\r\n");
}

// Commas give no node, and a repeat count is stored in the node it belongs to, so 3I4 is one node
// and the whole format has ten. Each parenthesis has its own node, and the outer opening one holds
// the index of its closing one, 9.
TEST(FormatParse, NodesOfANestedFormat) {
  static constexpr Format format{R"fmt((2X,3I4,2(F6.3,"a"),/,E13.6))fmt"};
  auto nodes = format.nodes();
  using Kind = record_io::FormatNode::Kind;
  // This has to be an ASSERT, because the lines below index the nodes and must not run on a
  // shorter list.
  ASSERT_EQ(nodes.size(), 10u);
  EXPECT_EQ(nodes[0].kind, Kind::group_open);
  EXPECT_EQ(nodes[0].partner, 9);
  EXPECT_EQ(nodes[1].kind, Kind::skip);
  EXPECT_EQ(nodes[1].width, 2);
  EXPECT_EQ(nodes[2].descriptor, 'I');
  EXPECT_EQ(nodes[2].repeat, 3);
  EXPECT_EQ(nodes[2].width, 4);
  EXPECT_EQ(nodes[3].kind, Kind::group_open);
  EXPECT_EQ(nodes[3].repeat, 2);
  EXPECT_EQ(nodes[4].descriptor, 'F');
  EXPECT_EQ(nodes[4].digits, 3);
  EXPECT_EQ(nodes[5].text, "a");
  EXPECT_EQ(nodes[6].kind, Kind::group_close);
  EXPECT_EQ(nodes[7].kind, Kind::slash);
  EXPECT_EQ(nodes[8].descriptor, 'E');
  // Index 3 is the opening of 2(F6.3,"a"), the node that also holds the count, so a reversion
  // repeats the group twice again.
  EXPECT_EQ(format.reversion_point(), 3);
}

}  // namespace
