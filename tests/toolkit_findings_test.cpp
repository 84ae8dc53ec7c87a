// The findings both tools print: the console form, a fault of one kind on
// many lines said once and counted, and the plural of counted().

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "toolkit/counted.h"
#include "toolkit/findings.h"

namespace {

using toolkit::counted;
using toolkit::Finding;
using toolkit::Findings;
using toolkit::Severity;

std::string printed(const Findings& findings) {
  std::ostringstream out;
  findings.print(out);
  return out.str();
}

struct Plural {
  std::size_t n;
  const char* word;
  const char* expected;
};

// Every word qvcheck counts, as its consoles have always said them, and the
// words with an s at their end, which take "es".
TEST(Counted, AddsSOrEs) {
  const Plural cases[] = {
      {0, "error", "0 errors"},
      {1, "error", "1 error"},
      {2, "warning", "2 warnings"},
      {3, "value", "3 values"},
      {1, "more value", "1 more value"},
      {2, "more line", "2 more lines"},
      {2, "more input value", "2 more input values"},
      {2, "more target", "2 more targets"},
      {2, "input", "2 inputs"},
      {2, "output", "2 outputs"},
      {2, "target", "2 targets"},
      {2, "input column", "2 input columns"},
      {4, "pattern", "4 patterns"},
      {2, "dataset", "2 datasets"},
      {3, "whole pattern", "3 whole patterns"},
      {3, "whole dataset", "3 whole datasets"},
      {1, "class", "1 class"},
      {3, "class", "3 classes"},
      {2, "class name", "2 class names"},
      {0, "pass", "0 passes"},
  };
  for (const Plural& c : cases) EXPECT_EQ(counted(c.n, c.word), c.expected);
}

TEST(FindingLine, FileAndLineThenSeverity) {
  EXPECT_EQ(toolkit::finding_line({"P.Pat", 3, Severity::error, "no number"}), "P.Pat:3: error: no number");
  EXPECT_EQ(toolkit::finding_line({"P.Pat", 0, Severity::warning, "w"}), "P.Pat: warning: w");
  EXPECT_EQ(toolkit::finding_line({"P.Pat", 1, Severity::note, "n"}), "P.Pat:1: note: n");
  // A file name from a user shows its control characters by their escapes.
  EXPECT_EQ(toolkit::finding_line({"a\tb\n.csv", 2, Severity::error, "x"}), "a\\tb\\n.csv:2: error: x");
}

// qvdata's form: the note of the repeats right after the first line of its
// kind; every line counts as an error.
TEST(Findings, RepeatsNoteFollowsTheirFirstFinding) {
  Findings findings;
  findings.repeated_error("fields:2", "d.csv", 2, "2 fields");
  findings.repeated_error("fields:2", "d.csv", 3, "2 fields again");
  findings.repeated_error("fields:1", "d.csv", 5, "1 field");
  findings.repeated_error("fields:2", "d.csv", 6, "2 fields again");
  findings.note("d.csv", 0, "after");
  EXPECT_EQ(printed(findings),
            "d.csv:2: error: 2 fields\n"
            "d.csv:2: note: the same on 2 more lines\n"
            "d.csv:5: error: 1 field\n"
            "d.csv: note: after\n");
  EXPECT_EQ(findings.errors(), 4u);
  EXPECT_EQ(findings.said(Severity::error), 2u);
  EXPECT_EQ(findings.said(Severity::note), 1u);
}

// qvcheck's form: the notes where the repeats are closed, after what was
// said meanwhile, in the order of their kinds; a kind is new after closing.
TEST(Findings, ClosedRepeatsNoteWhereTheyClose) {
  Findings findings;
  findings.repeated_error("P.Pat:left over", "P.Pat", 2, "left over");
  findings.repeated_error("P.Pat:decimal comma", "P.Pat", 3, "comma");
  findings.repeated_error("P.Pat:left over", "P.Pat", 4, "left over");
  findings.repeated_error("P.Pat:decimal comma", "P.Pat", 5, "comma");
  findings.repeated_error("P.Pat:decimal comma", "P.Pat", 6, "comma");
  findings.error("P.Pat", 9, "ends");
  findings.close_repeats();
  findings.repeated_error("P.Pat:left over", "P.Pat", 10, "left over");
  EXPECT_EQ(printed(findings),
            "P.Pat:2: error: left over\n"
            "P.Pat:3: error: comma\n"
            "P.Pat:9: error: ends\n"
            "P.Pat:3: note: the same on 2 more lines\n"
            "P.Pat:2: note: the same on 1 more line\n"
            "P.Pat:10: error: left over\n");
  EXPECT_EQ(findings.said(Severity::error), 4u);
  EXPECT_EQ(findings.errors(), 7u);
}

TEST(Findings, NoteWithoutRepeatsIsNotSaid) {
  Findings findings;
  findings.repeated_error("k", "f", 1, "once");
  findings.close_repeats();
  findings.warning("f", 2, "w");
  EXPECT_EQ(printed(findings), "f:1: error: once\nf:2: warning: w\n");
  EXPECT_EQ(findings.said(Severity::warning), 1u);
}

}  // namespace
