// What the record I/O layer gives a checker: connections that only read,
// and a journal of every free-form read with the lines it used, the values it
// left on its last line and its failure as a value.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "record_io/checker_reads.h"
#include "record_io/connection.h"
#include "record_io/fixed_text.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"
#include "scratch_dir.h"

namespace {

using record_io::InspectedRead;
using record_io::ReadJournal;
using test_support::ScratchDir;

TEST(ReadJournal, GivesEachReadItsLinesAndTheValuesItLeft) {
  ScratchDir dir;
  dir.write("f", "1 2 3\n\n4\n5 6 7 8\n");
  ASSERT_FALSE(record_io::connect_for_inspection(21, dir.file("f")));
  std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
  ReadJournal journal;
  record_io::read_free(21, {a, b});
  record_io::read_free(21, {c, d});  // the blank line is one more separator
  std::optional<record_io::StatementFailure> failure = record_io::run_inspected([&] { record_io::read_free(21, {e}); });
  record_io::disconnect(21);

  EXPECT_EQ(a + b * 10 + c * 100 + d * 1000, 1 + 20 + 400 + 5000);
  ASSERT_EQ(journal.reads().size(), 3u);
  const InspectedRead& first = journal.reads()[0];
  EXPECT_EQ(first.unit, 21);
  EXPECT_EQ(first.first_record, 1);
  EXPECT_EQ(first.last_record, 1);
  EXPECT_EQ(first.values_left, 1u);
  EXPECT_FALSE(first.failure);
  const InspectedRead& second = journal.reads()[1];
  EXPECT_EQ(second.first_record, 2);
  EXPECT_EQ(second.last_record, 4);
  EXPECT_EQ(second.values_left, 3u);
  const InspectedRead& third = journal.reads()[2];
  EXPECT_EQ(third.first_record, 5);  // no line was left for it
  EXPECT_EQ(third.last_record, 4);
  ASSERT_TRUE(third.failure);
  EXPECT_EQ(third.failure->number, 24);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->words, "end-of-file during read");
  EXPECT_EQ(failure->report_line, "forrtl: severe (24): end-of-file during read, unit 21, file " + dir.file("f"));
}

struct LeftOver {
  const char* line;
  std::size_t left;
};

// The values after one integer, counted on its line alone.
TEST(ReadJournal, CountsTheValuesLeftAsTheReadWouldSeeThem) {
  const LeftOver cases[] = {
      {"1", 0},       {"1 2 3", 2}, {"1,2,3", 2},     {"1,,,", 0},  // null values are no values
      {"1 / 2 3", 0}, {"1 3*7", 3}, {"1 'a b' c", 2}, {"1 abc 2x", 2},
      {"1 'open", 1},  // a quote that goes on past the line
      {"2*5", 1},      // the rest of a repeat factor
  };
  for (const LeftOver& c : cases) {
    SCOPED_TRACE(c.line);
    ScratchDir dir;
    dir.write("f", std::string(c.line) + "\nnext'\n");
    ASSERT_FALSE(record_io::connect_for_inspection(22, dir.file("f")));
    std::int32_t value = 0;
    record_io::FixedText<6> after;
    ReadJournal journal;
    record_io::read_free(22, {value});
    // Counting never reads on: the next statement still starts at line 2.
    record_io::read_free(22, {after});
    record_io::disconnect(22);
    ASSERT_EQ(journal.reads().size(), 2u);
    EXPECT_EQ(journal.reads()[0].values_left, c.left);
    EXPECT_EQ(journal.reads()[0].last_record, 1);
    EXPECT_EQ(journal.reads()[1].first_record, 2);
    EXPECT_EQ(after.view(), "next' ");
  }
}

TEST(ReadJournal, AFailedReadLeavesTheUnitToGoOn) {
  ScratchDir dir;
  dir.write("f", "1 x 3\n4\n");
  ASSERT_FALSE(record_io::connect_for_inspection(23, dir.file("f")));
  std::int32_t a = 0, b = 0, c = 0;
  ReadJournal journal;
  std::optional<record_io::StatementFailure> failure = record_io::run_inspected([&] {
    record_io::read_free(23, {a, b});
  });
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->number, 59);
  EXPECT_EQ(a, 1);  // filled before the failure
  record_io::read_free(23, {c});
  record_io::disconnect(23);
  EXPECT_EQ(c, 4);
  ASSERT_EQ(journal.reads().size(), 2u);
  EXPECT_EQ(journal.reads()[0].last_record, 1);
  ASSERT_TRUE(journal.reads()[0].failure);
  EXPECT_EQ(journal.reads()[1].first_record, 2);
}

// A journal that keeps nothing: each read goes to its reader when the
// statement ends, the failing one too, and the reader may read another unit
// meanwhile, with a journal of its own (as a check reads a file's lines one
// by one beside the program's reads).
TEST(ReadJournal, HandsEachReadOnAndKeepsNone) {
  ScratchDir dir;
  dir.write("rows", "1 2\n3\n4\nx\n");
  dir.write("other", "10\n20\n30\n40\n");
  ASSERT_FALSE(record_io::connect_for_inspection(27, dir.file("rows")));
  ASSERT_FALSE(record_io::connect_for_inspection(28, dir.file("other")));
  std::vector<InspectedRead> handed;
  std::vector<std::int32_t> beside;
  std::int32_t a[2] = {0, 0};
  std::int32_t b = 0;
  std::optional<record_io::StatementFailure> failure;
  {
    ReadJournal journal([&](const InspectedRead& read) {
      handed.push_back(read);
      ReadJournal own;
      std::int32_t value = 0;
      record_io::read_free(28, {value});
      beside.push_back(value);
      EXPECT_EQ(own.reads().size(), 1u);
    });
    failure = record_io::run_inspected([&] {
      record_io::read_free(27, {std::span<std::int32_t>(a)});
      record_io::read_free(27, {b, b});  // lines 2 and 3
      record_io::read_free(27, {b});     // 'x' is no number
    });
    EXPECT_TRUE(journal.reads().empty());
  }
  record_io::disconnect(27);
  record_io::disconnect(28);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->number, 59);
  ASSERT_EQ(handed.size(), 3u);
  const std::int64_t first[] = {1, 2, 4};
  const std::int64_t last[] = {1, 3, 4};
  for (std::size_t i = 0; i < handed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(handed[i].unit, 27);
    EXPECT_EQ(handed[i].first_record, first[i]);
    EXPECT_EQ(handed[i].last_record, last[i]);
    EXPECT_EQ(handed[i].failure.has_value(), i == 2);
  }
  EXPECT_EQ(beside, (std::vector<std::int32_t>{10, 20, 30}));
  EXPECT_EQ(a[0] + a[1] * 10 + b * 100, 1 + 20 + 400);
}

TEST(InspectionConnection, NeverCreatesAFile) {
  ScratchDir dir;
  std::optional<record_io::StatementFailure> failure = record_io::connect_for_inspection(24, dir.file("missing"));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->number, 29);
  EXPECT_EQ(failure->words, "file not found");
  EXPECT_FALSE(dir.exists("missing"));
}

TEST(InspectionConnection, OnlyReadsAndTakesNoLock) {
  ScratchDir dir;
  dir.write("f", "1\n");
  ASSERT_FALSE(record_io::connect_for_inspection(25, dir.file("f")));
  // A program's connection, which locks the file, is not refused.
  EXPECT_FALSE(
      record_io::run_inspected([&] { record_io::connect(26, dir.file("f"), record_io::ConnectStatus::old_file); }));
  std::optional<record_io::StatementFailure> write = record_io::run_inspected([] { record_io::write_list(25, {"x"}); });
  record_io::disconnect(26);
  record_io::disconnect(25);
  ASSERT_TRUE(write);
  EXPECT_EQ(write->number, 47);
  EXPECT_EQ(dir.read("f"), "1\n");
}

}  // namespace
