/*
 * Runs the list-directed read read_free and the fixed-width read read_a20 against small files
 * written to a scratch directory, and checks what they store, where they leave the file and how
 * they fail. A test writes its bytes, connects them to one unit, runs a statement and compares the
 * items; the successful table cases also read one more record to see where the next statement
 * starts. Tables drive three parameterized tests, for free reads that succeed, free reads that
 * fail and formatted reads. The expected values serve twice: Items takes the kind and text length
 * of each item from them, pre-fills the items with marker values, and is compared with them after
 * the read. Tests for runs of array elements, several statements in a row or the details of an
 * error are written out one by one. The unit outlives a single test, so the fixture disconnects it
 * each time.
 */
#include "record_io/free_read.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "record_io/connection.h"
#include "record_io/detail/run_time_error.h"
#include "scratch_dir.h"

namespace {

using record_io::FixedText;
using record_io::InItem;
using record_io::detail::ErrorNumber;
using record_io::detail::RunTimeError;
using test_support::ScratchDir;

// ErrorNamesUnitAndFile spells this number out inside its expected report text, so the two have to
// change together.
constexpr int test_unit = 21;

// What every item holds before the read, so that an item the read leaves
// alone is seen to keep it.
constexpr std::int32_t kept_integer = 777;
// This value and kept_double are exact in binary, so an untouched item compares equal without any
// rounding.
constexpr float kept_single = 7.5f;
constexpr double kept_double = 7.25;
// A tilde is not a blank, so an item the read left alone looks different from one that was given
// an empty value and padded.
std::string kept_text(std::size_t n) { return std::string(n, '~'); }

// A text item's expected contents: `value` padded with blanks to n.
std::string text(std::string value, std::size_t n = 10) {
  // resize cuts as well as pads: a value longer than n would lose its tail here without notice.
  // Expected texts of more than 10 characters therefore need an explicit n.
  value.resize(n, ' ');
  return value;
}

// One expected item; its type is the item's kind, a text's length the item's.
using Expected = std::variant<std::int32_t, float, double, std::string>;

// The items of one statement, filled with the values above.
class Items {
 public:
  // Two passes, because the items in list_ refer to the storage in slots_. The slots must all
  // exist, and each text must have its final length, before an address is taken; a later resize of
  // either would leave items pointing at old memory. For the same reason an Items must not be
  // copied: the copy's list_ would still refer to the slots of the source.
  explicit Items(const std::vector<Expected>& expected) {
    slots_.resize(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      Slot& slot = slots_[i];
      // The index follows the order of the alternatives in Expected: 0 integer, 1 single, 2
      // double, 3 text. The switches in this class depend on that order.
      slot.kind = expected[i].index();
      switch (slot.kind) {
        case 0: slot.integer = kept_integer; break;
        case 1: slot.single = kept_single; break;
        case 2: slot.double_value = kept_double; break;
        // The length of the expected text becomes the length of the item, so text("x", 4) in a
        // table means a four-character item that should end up as x and three blanks.
        default: slot.chars = kept_text(std::get<std::string>(expected[i]).size()); break;
      }
    }
    for (Slot& slot : slots_) {
      switch (slot.kind) {
        case 0: list_.emplace_back(slot.integer); break;
        case 1: list_.emplace_back(slot.single); break;
        case 2: list_.emplace_back(slot.double_value); break;
        // The arguments are address, number of texts and length of each text: here a run of one
        // text.
        default: list_.emplace_back(slot.chars.data(), 1, slot.chars.size()); break;
      }
    }
  }

  // The span points into this object, so the object has to stay alive until the read returns.
  std::span<const InItem> list() const { return list_; }

  // Returns the slot as the same alternative the expected value has, so that a comparison covers
  // the kind as well as the value.
  Expected value(std::size_t i) const {
    const Slot& slot = slots_[i];
    switch (slot.kind) {
      case 0: return slot.integer;
      case 1: return slot.single;
      case 2: return slot.double_value;
      default: return slot.chars;
    }
  }

 private:
  struct Slot {
    // Tells which one of the fields below is in use; the others keep their defaults.
    std::size_t kind = 0;
    std::int32_t integer = 0;
    float single = 0;
    double double_value = 0;
    std::string chars;
  };
  std::vector<Slot> slots_;
  std::vector<InItem> list_;
};

// Values are compared through this text and not with ==, because -0.0 == 0.0 holds while "-0" and
// "0" differ, and several number cases depend on the sign of a zero. Nine significant digits tell
// any two singles apart and seventeen any two doubles, so nothing is lost by comparing text. The
// longest double takes 24 characters, well within the buffer.
std::string describe(const Expected& value) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return "text \"" + v + "\"";
        } else {
          char buffer[64];
          if constexpr (std::is_same_v<T, std::int32_t>) {
            std::snprintf(buffer, sizeof buffer, "integer %d", v);
          } else if constexpr (std::is_same_v<T, float>) {
            std::snprintf(buffer, sizeof buffer, "single %.9g", static_cast<double>(v));
          } else {
            std::snprintf(buffer, sizeof buffer, "double %.17g", v);
          }
          return buffer;
        }
      },
      value);
}

// Items must have been built from a list of the same length, since value() does not check its
// index. Items are numbered from 1 in the messages, in statement order.
void expect_items(const Items& items, const std::vector<Expected>& expected) {
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(describe(items.value(i)), describe(expected[i])) << "item " << i + 1;
}

// Runs `statement`, which must fail with `number` naming the test unit.
template <typename Statement>
void expect_failure(Statement&& statement, ErrorNumber number) {
  try {
    statement();
    // ADD_FAILURE records the failure and goes on, so a statement that wrongly succeeds is
    // reported here and the caller can still check its items.
    ADD_FAILURE() << "the statement did not fail; expected error " << static_cast<int>(number);
  } catch (const RunTimeError& error) {
    // Only RunTimeError is caught; an exception of another type leaves the function and fails the
    // test by itself. The numbers are compared as int so that a mismatch prints readable values.
    EXPECT_EQ(static_cast<int>(error.number()), static_cast<int>(number)) << error.what();
    EXPECT_EQ(error.unit(), test_unit);
  }
}

// Test names from the tables.
struct CaseName {
  // A template, so that one generator serves each table whose rows have a name member. GoogleTest
  // builds test names from the result, so a row's name may hold only letters, digits and
  // underscores.
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& param_info) const {
    return param_info.param.name;
  }
};
constexpr CaseName case_name;

// GoogleTest creates a new fixture object for each test, so the scratch directory is not shared
// between tests. The connection is different: it is reached through the unit number alone and
// would still be there for the next test.
class FreeRead : public ::testing::Test {
 protected:
  // Runs after failed tests too, and before dir_ is destroyed, so the file is disconnected before
  // its directory object goes away. FormattedReadAtEndOfFile has already disconnected the unit by
  // then, so this call must also work on a unit with no connection.
  void TearDown() override { record_io::disconnect(test_unit); }

  // The bytes are a std::string so that a file can contain NUL characters; a row that has one must
  // give the length explicitly. The file is written first because the unit is connected to it as
  // an existing file.
  void open(const std::string& bytes) {
    dir_.write("input.txt", bytes);
    record_io::connect(test_unit, dir_.file("input.txt"), record_io::ConnectStatus::old_file);
  }

  // Where the next statement starts: its record (first 20 characters,
  // trailing blanks removed), or nothing at the end of the file.
  std::optional<std::string> next_record() {
    // This is itself a read and consumes the record, so a second call would report the one after
    // it. An empty record gives an empty string, which is not the same as the nullopt for the end
    // of the file.
    FixedText<20> record;
    try {
      record_io::read_a20(test_unit, record);
    } catch (const RunTimeError& error) {
      if (error.number() == ErrorNumber::end_of_file) return std::nullopt;
      // Any other error is a real failure and must not pass for the end of the file.
      throw;
    }
    return std::string(record.trimmed());
  }

  ScratchDir dir_;
};

// ---------------------------------------------------------------------------
// Statements that succeed: the items filled and where the next one starts.

struct ReadCase {
  const char* name;
  std::string file;
  // The expected state after the read. A kept_ value here means the item must not be assigned, as
  // for a null value or an item after a slash.
  std::vector<Expected> items;
  std::optional<std::string> next;  // nothing: the next statement finds the end of the file
};

// GoogleTest prints a parameter with this operator when a test fails, so the message shows the
// row's name and not the bytes of its fields.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

// Derives from FreeRead to share open, next_record and the disconnect. Each table is instantiated
// under its own prefix, so a row's name has to be unique only within its table.
class FreeReadCases : public FreeRead, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(FreeReadCases, FillsItemsAndEndsOnItsLastRecord) {
  const ReadCase& c = GetParam();
  open(c.file);
  Items items(c.items);
  record_io::read_free(test_unit, items.list());
  expect_items(items, c.items);
  // Must come after the items are checked against a finished statement: it shows that the rest of
  // the last record was dropped and that no record beyond it was taken.
  EXPECT_EQ(next_record(), c.next);
}

using I = std::int32_t;

// The end of a record acts as a blank, not as a comma. In "1\n,3" the comma is therefore the one
// separator between 1 and 3, and two items are filled. In "1,\n,3" the first comma has already
// ended the value 1, so the second one encloses a null and the middle item keeps 777. A comma
// after the last item's value does not make the read go on to another record.
const ReadCase separator_cases[] = {
    {"blanks", "1 2 3\nnext\n", {I{1}, I{2}, I{3}}, "next"},
    {"tabs", "1\t2\t \t3\n", {I{1}, I{2}, I{3}}, std::nullopt},
    {"commas", "1,2,3\n", {I{1}, I{2}, I{3}}, std::nullopt},
    {"blanks_around_commas", "  1 ,  2\t,3  \n", {I{1}, I{2}, I{3}}, std::nullopt},
    {"rest_of_record_skipped", "1 2 3 4\n5\n", {I{1}, I{2}}, "5"},
    {"values_on_several_records", "1\n2\n3\nnext\n", {I{1}, I{2}, I{3}}, "next"},
    {"empty_and_blank_records_skipped", "\n   \n\t\n1\n\n2\nnext\n", {I{1}, I{2}}, "next"},
    {"double_comma_is_null", "1,,3\n", {I{1}, kept_integer, I{3}}, std::nullopt},
    {"comma_blank_comma_is_null", "1, ,3\n", {I{1}, kept_integer, I{3}}, std::nullopt},
    {"leading_comma_is_null", ",5\n", {kept_integer, I{5}}, std::nullopt},
    {"leading_blanks_and_comma_is_null", "   ,5\n", {kept_integer, I{5}}, std::nullopt},
    {"three_commas_are_two_nulls", "1,,,4\n", {I{1}, kept_integer, kept_integer, I{4}}, std::nullopt},
    {"comma_ending_record_then_comma", "1,\n,3\n", {I{1}, kept_integer, I{3}}, std::nullopt},
    {"value_ending_record_then_comma", "1\n,3\n", {I{1}, I{3}}, std::nullopt},
    {"trailing_comma_of_last_item", "1,2,\nnext\n", {I{1}, I{2}}, "next"},
    {"record_break_between_commas", "1,\n\n,3\n", {I{1}, kept_integer, I{3}}, std::nullopt},
    {"crlf_records", "1 2\r\n3\r\nnext\r\n", {I{1}, I{2}, I{3}}, "next"},
    {"lf_only_records", "1 2\n3\nnext\n", {I{1}, I{2}, I{3}}, "next"},
    {"worked_double_and_text", "0.5\nrate  of learning\nafter\n", {0.5, text("rate", 20)}, "after"},
};
INSTANTIATE_TEST_SUITE_P(Separators, FreeReadCases, ::testing::ValuesIn(separator_cases), case_name);

// A factor with nothing after it stands for that many nulls, and one comma after it only ends
// them: "2*,7" gives two nulls and 7, while "2*,,7" gives three nulls and 7. The value is
// converted afresh for each item's kind, so "3*2" fills an integer, a single and a double. A
// factor of zero still supplies one value. Copies left over when the items run out are dropped,
// and the next statement starts on the next record.
const ReadCase repeat_cases[] = {
    {"three_copies", "3*2.5\n", {2.5f, 2.5f, 2.5f}, std::nullopt},
    {"nulls_at_record_end", "3*\n9\n", {kept_integer, kept_integer, kept_integer}, "9"},
    {"nulls_then_blank", "2* 7\n", {kept_integer, kept_integer, I{7}}, std::nullopt},
    {"nulls_then_comma", "2*,7\n", {kept_integer, kept_integer, I{7}}, std::nullopt},
    {"nulls_blank_comma", "2* ,7\n", {kept_integer, kept_integer, I{7}}, std::nullopt},
    {"nulls_comma_comma", "2*,,7\n", {kept_integer, kept_integer, kept_integer, I{7}}, std::nullopt},
    {"copies_then_more", "2*1 5\n", {I{1}, I{1}, I{5}}, std::nullopt},
    {"factor_one", "1*4 5\n", {I{4}, I{5}}, std::nullopt},
    {"factor_zero_supplies_one", "0*4 5\n", {I{4}, I{5}}, std::nullopt},
    {"factor_with_plus", "+2*4 5\n", {I{4}, I{4}, I{5}}, std::nullopt},
    {"copies_lost_at_statement_end", "4*1.5\n2\n", {1.5f, 1.5f}, "2"},
    {"copies_across_kinds", "3*2\n", {I{2}, 2.0f, 2.0}, std::nullopt},
    {"logical_copies", "2*T\n", {I{-1}, -1.0f}, std::nullopt},
    {"delimited_text_copies", "2*'ab'\n", {text("ab"), text("ab")}, std::nullopt},
    {"text_copies_then_undelimited", "2*'a b' c\n", {text("a b"), text("a b"), text("c")}, std::nullopt},
    {"delimited_copies_across_records", "2*'ab\ncd'\nnext\n", {text("abcd"), text("abcd")}, "next"},
    {"null_copies_for_text", "2*,x\n", {kept_text(4), kept_text(4), text("x", 4)}, std::nullopt},
    {"factor_then_slash", "2*/ 5\n", {kept_integer, kept_integer}, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(RepeatFactors, FreeReadCases, ::testing::ValuesIn(repeat_cases), case_name);

// A slash ends the statement at once: the remaining items keep their values and the rest of that
// record is skipped. It also ends a number, a logical word or an undelimited text that it touches,
// so "1/2" fills one item. Between quotation marks or apostrophes it is an ordinary character.
const ReadCase slash_cases[] = {
    {"slash_leaves_rest", "1 2 / 9\nnext\n", {I{1}, I{2}, kept_integer}, "next"},
    {"slash_first", "/ 1 2\nnext\n", {kept_integer, kept_integer}, "next"},
    {"slash_after_comma", "1,/,3\n", {I{1}, kept_integer, kept_integer}, std::nullopt},
    {"slash_ends_number", "1/2\n", {I{1}, kept_integer}, std::nullopt},
    {"slash_on_later_record", "1\n/\n3\n", {I{1}, kept_integer}, "3"},
    {"slash_ends_undelimited_text", "a/b\nnext\n", {text("a"), kept_integer}, "next"},
    {"slash_inside_delimited_text", "'a/b' 4\n", {text("a/b"), I{4}}, std::nullopt},
    {"slash_ends_logical", "T/F\n", {I{-1}, kept_integer}, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Slashes, FreeReadCases, ::testing::ValuesIn(slash_cases), case_name);

// True is stored as -1 and false as 0, in floating items too. Only the first letter, after an
// optional period, decides; the rest of the word is passed over up to a separator, which is why
// Tuesday counts as true and digits, quotes and an asterisk inside a word do no harm. The item's
// kind is looked at first: a text item takes the same characters as plain text.
const ReadCase logical_cases[] = {
    {"words_into_integers", "T .TRUE. Tuesday f FALSE .f.\n", {I{-1}, I{-1}, I{-1}, I{0}, I{0}, I{0}}, std::nullopt},
    {"into_floating_items", "t,.F.\n", {-1.0f, 0.0}, std::nullopt},
    {"word_skipped_to_comma", "True,5\n", {I{-1}, I{5}}, std::nullopt},
    {"word_with_digits_and_quotes", "Fa1'x\"* 5\n", {I{0}, I{5}}, std::nullopt},
    {"word_ends_at_parenthesis", "T) 5\n", {I{-1}}, std::nullopt},
    {"letter_t_is_text_for_text_item", "T\n", {text("T")}, std::nullopt},
    {"period_word_is_text_for_text_item", ".TRUE.\n", {text(".TRUE.")}, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Logicals, FreeReadCases, ::testing::ValuesIn(logical_cases), case_name);

// An exponent may lack its letter: "1.5+1" is 1.5 times ten, so 15. Integers are truncated toward
// zero before the range is checked: "25.-1" is 2.5 and gives 2, and 2147483647.9 still fits.
// Values too small for the item become a zero of the same sign without an error, and a zero
// mantissa gives zero however large the exponent. The lowest integer is written as -2147483647 - 1
// because int cannot hold the literal 2147483648.
const ReadCase number_cases[] = {
    {"integer_signs", "+5 -5 0 -0\n", {I{5}, I{-5}, I{0}, I{0}}, std::nullopt},
    {"integer_limits", "2147483647 -2147483648\n", {I{2147483647}, I{-2147483647 - 1}}, std::nullopt},
    {"integer_leading_zeros", "000000000000000000042\n", {I{42}}, std::nullopt},
    {"integer_truncates", "7.9 -2.7 0.999 -0.5\n", {I{7}, I{-2}, I{0}, I{0}}, std::nullopt},
    {"integer_with_exponent", "1e3 1D2 12.5e-1 25.-1 1.5+1\n", {I{1000}, I{100}, I{1}, I{2}, I{15}}, std::nullopt},
    {"integer_floating_near_limits", "2147483647.9 -2147483648.9\n", {I{2147483647}, I{-2147483647 - 1}}, std::nullopt},
    {"only_sign_or_period_is_zero", "+ - . -.\n", {I{0}, I{0}, I{0}, I{0}}, std::nullopt},
    {"only_sign_or_period_floating", "+ . - -.\n", {0.0f, 0.0f, -0.0, -0.0}, std::nullopt},
    {"sign_exponent", "1-2 1.5-3 1.5+3\n", {0.01f, 0.0015f, 1500.0f}, std::nullopt},
    {"exponent_letters",
     "2D3 2d-3 1q2 1Q+2 1E2 1e-2\n",
     {2000.0f, 0.002f, 100.0f, 100.0f, 100.0f, 0.01f},
     std::nullopt},
    {"exponent_letters_double", "2D3 1.25Q-1 4e0\n", {2000.0, 0.125, 4.0}, std::nullopt},
    {"exponent_without_digits", "3e 3E+ 3d-\n", {3.0f, 3.0f, 3.0}, std::nullopt},
    {"period_forms", "5. .5 -.5 +1.5 .5e1\n", {5.0f, 0.5f, -0.5f, 1.5f, 5.0f}, std::nullopt},
    {"single_rounds_to_nearest",
     "0.1 0.1234568 3.14159265358979\n",
     {0.1f, 0.1234568f, 3.14159265358979f},
     std::nullopt},
    {"double_rounds_to_nearest", "0.1 0.1234568 3.14159265358979\n", {0.1, 0.1234568, 3.14159265358979}, std::nullopt},
    {"single_limits", "3.4028235e38 -3.4028235E+38 1.4e-45\n", {FLT_MAX, -FLT_MAX, 1.4e-45f}, std::nullopt},
    // A negative value too small keeps its sign, as rounding gives it.
    {"too_small_becomes_zero", "1e-50 -1e-50 1e-400 1e-99999999999\n", {0.0f, -0.0f, 0.0, 0.0}, std::nullopt},
    {"double_range", "1e-50 1e39 1.7976931348623157e308\n", {1e-50, 1e39, DBL_MAX}, std::nullopt},
    {"huge_zero", "0e999999999999 0.000e-99999\n", {0.0f, 0.0}, std::nullopt},
    {"long_mantissa_with_d",
     "1.00000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000001D0\n",
     {1.0f},
     std::nullopt},
    {"number_ends_at_parenthesis", "5)\n", {I{5}}, std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Numbers, FreeReadCases, ::testing::ValuesIn(number_cases), case_name);

// The longest value the read accepts; the failure table adds one character to it. This string and
// the next must stay above the tables that use them, because objects at namespace scope in one
// source file are initialized in the order of their definitions.
const std::string value_2049(2049, 'v');
// 2047 characters and a doubled mark, then one more: a value of 2049.
const std::string with_doubled_mark_2049 = "'" + std::string(2047, 'v') + "''v'";

// A delimited value runs on over record ends with nothing inserted, so "'ab\ncd'" is abcd, and the
// scan resumes right after the closing mark, so "'ab'cd" fills two items. The length limit applies
// to the value after joining records and reducing doubled marks, not to the item, which just takes
// the first characters. For a text item only plain digits before an asterisk form a repeat factor:
// "+2*'x'" is read as text. A NUL ends an undelimited value and then begins the next one.
const ReadCase text_cases[] = {
    {"doubled_apostrophe", "'it''s'\n", {text("it's")}, std::nullopt},
    {"doubled_quotation_mark", "\"say \"\"hi\"\"\"\n", {text("say \"hi\"", 12)}, std::nullopt},
    {"other_mark_is_ordinary", "\"it's\" 'a\"\"b'\n", {text("it's"), text("a\"\"b")}, std::nullopt},
    {"across_records", "'ab\ncd'\nnext\n", {text("abcd")}, "next"},
    {"across_empty_record", "'ab\n\ncd' 5\nnext\n", {text("abcd"), I{5}}, "next"},
    {"mark_at_record_end_closes", "'ab'\n'cd'\n", {text("ab"), text("cd")}, std::nullopt},
    {"empty_delimited", "'' x\n", {text(""), text("x")}, std::nullopt},
    {"blanks_and_commas_inside", "'a, b / c' 1\n", {text("a, b / c"), I{1}}, std::nullopt},
    {"scanning_resumes_after_mark", "'ab'cd\n", {text("ab"), text("cd")}, std::nullopt},
    {"undelimited_with_quotes", "don't a\"x\" (p).q\n", {text("don't"), text("a\"x\""), text("(p).q")}, std::nullopt},
    {"undelimited_ends_at_comma", "abc,def\n", {text("abc"), text("def")}, std::nullopt},
    {"undelimited_ends_at_record", "abc\ndef\n", {text("abc")}, "def"},
    {"undelimited_keeps_first_n", "abcdefghijklmnopqrstuvwxy\n", {text("abcdefghijklmnopqrst", 20)}, std::nullopt},
    {"short_value_padded", "x\n", {text("x", 20)}, std::nullopt},
    {"longer_delimited_cut", "'abcdefghijkl'\n", {text("abcdefghij")}, std::nullopt},
    {"digits_are_text", "12 3.5 -4\n", {text("12"), text("3.5"), text("-4")}, std::nullopt},
    {"signed_factor_is_text", "+2*'x'\n", {text("+2*'x'")}, std::nullopt},
    {"period_factor_is_text", "2.5*'x'\n", {text("2.5*'x'")}, std::nullopt},
    {"nul_ends_undelimited",
     std::string("abc\0def ghi\n", 12),
     {text("abc"), text(std::string("\0def", 4))},
     std::nullopt},
    {"cr_inside_delimited", "'a\rb'\r\n", {text("a\rb")}, std::nullopt},
    {"cr_inside_undelimited", "a\rb\n", {text("a\rb")}, std::nullopt},
    {"text_after_numbers", "1 2.5 name\n", {I{1}, 2.5f, text("name")}, std::nullopt},
    {"longest_delimited", "'" + value_2049 + "'\nnext\n", {text(value_2049.substr(0, 10))}, "next"},
    {"longest_undelimited", value_2049 + "\nnext\n", {text(value_2049.substr(0, 10))}, "next"},
    {"longest_delimited_full_item", "'" + value_2049 + "'\n", {value_2049}, std::nullopt},
    {"doubled_mark_counts_once", with_doubled_mark_2049 + "\n", {std::string(2047, 'v') + "'v"}, std::nullopt},
    {"longest_across_records",
     "'" + value_2049.substr(0, 1000) + "\n" + value_2049.substr(1000) + "'\n",
     {value_2049},
     std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Texts, FreeReadCases, ::testing::ValuesIn(text_cases), case_name);

// ---------------------------------------------------------------------------
// Statements that fail: the error, and the items filled before it.

struct FailureCase {
  const char* name;
  std::string file;
  // Items before the failing one hold their new values and the failing one and those after it hold
  // kept_ values.
  std::vector<Expected> items;  // after the failure
  ErrorNumber error;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.name; }

class FreeReadFailures : public FreeRead, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FreeReadFailures, ReportsTheErrorAndKeepsEarlierItems) {
  const FailureCase& c = GetParam();
  open(c.file);
  Items items(c.items);
  // The position of the file after a failure is not checked; these rows fix only the error and the
  // items.
  expect_failure([&] { record_io::read_free(test_unit, items.list()); }, c.error);
  expect_items(items, c.items);
}

constexpr ErrorNumber end_of_file = ErrorNumber::end_of_file;
constexpr ErrorNumber syntax_error = ErrorNumber::list_syntax_error;
constexpr ErrorNumber conversion_error = ErrorNumber::input_conversion_error;

// A last line without a line feed does not count as a record: with "1\n2" the second item finds
// the end of the file although the digit is there. A record holding only the character 0x1A ends
// the file too, even when records follow it. If the file ends inside a delimited text, the part
// already read is not stored.
const FailureCase end_of_file_cases[] = {
    {"empty_file", "", {I{kept_integer}}, end_of_file},
    {"empty_file_text_item", "", {kept_text(5)}, end_of_file},
    {"seeking_keeps_earlier", "1 2\n", {I{1}, I{2}, kept_integer}, end_of_file},
    {"seeking_over_blank_records", "1\n\n  \n", {I{1}, kept_integer}, end_of_file},
    {"final_line_without_lf", "1\n2", {I{1}, kept_integer}, end_of_file},
    {"only_line_without_lf", "5", {kept_integer}, end_of_file},
    {"ctrl_z_record", "1\n\x1a\n2\n", {I{1}, kept_integer}, end_of_file},
    {"ctrl_z_crlf_record", "1\r\n\x1a\r\n2\r\n", {I{1}, kept_integer}, end_of_file},
    {"inside_delimited_text", "'abc\n", {kept_text(5)}, end_of_file},
    {"inside_delimited_text_before_unlined", "'abc\ndef'", {kept_text(5)}, end_of_file},
    {"after_comma", "1,\n", {I{1}, kept_integer}, end_of_file},
};
INSTANTIATE_TEST_SUITE_P(EndOfFile, FreeReadFailures, ::testing::ValuesIn(end_of_file_cases), case_name);

// These rows have a character where no value allows it, or a value of the wrong form after a
// factor. Once a factor has been read, a text item accepts only a delimited value, so "2*5" fills
// an integer item and then fails on the text item. Only a carriage return directly before the line
// feed belongs to the record end, hence the error for "5\r\r\n". The length limit comes before the
// check of kinds: a delimited text that is too long is a syntax error even for an integer item,
// where a short one is a conversion error.
const FailureCase syntax_cases[] = {
    {"letters_in_integer", "12abc\n", {kept_integer}, syntax_error},
    {"letters_in_single", "12abc\n", {kept_single}, syntax_error},
    {"word_for_number", "abc\n", {kept_integer}, syntax_error},
    {"second_period", "1.2.3\n", {kept_single}, syntax_error},
    {"second_exponent_letter", "1e2e3\n", {kept_single}, syntax_error},
    {"two_different_exponent_letters", "1d2q3\n", {kept_double}, syntax_error},
    {"semicolon", "1;2\n", {kept_integer}, syntax_error},
    {"cr_inside_number", "1\r2\n", {kept_integer}, syntax_error},
    {"cr_before_cr_lf", "5\r\r\n", {kept_integer}, syntax_error},
    {"nul_inside_number", std::string("5\0\n", 3), {kept_integer}, syntax_error},
    {"quote_inside_number", "5'\n", {kept_integer}, syntax_error},
    {"asterisk_alone", "*3\n", {kept_integer}, syntax_error},
    {"asterisk_after_comma", "1,*3\n", {I{1}, kept_integer}, syntax_error},
    {"second_repeat_factor", "2*3*4\n", {kept_integer, kept_integer}, syntax_error},
    {"right_parenthesis", ")\n", {kept_integer}, syntax_error},
    {"right_parenthesis_after_value", "5) 6\n", {I{5}, kept_integer}, syntax_error},
    {"pair_in_parentheses", "(1.0,2.0)\n", {kept_single, kept_single}, syntax_error},
    {"right_parenthesis_after_factor", "2*)\n", {kept_double}, syntax_error},
    {"undelimited_after_factor", "2*ab\n", {kept_text(4), kept_text(4)}, syntax_error},
    {"number_for_text_after_factor", "3*5\n", {kept_text(4)}, syntax_error},
    {"logical_for_text_after_factor", "2*T\n", {kept_text(4)}, syntax_error},
    {"copy_for_text_after_numeric_item", "2*5\n", {I{5}, kept_text(4)}, syntax_error},
    {"delimited_too_long", "'" + value_2049 + "v'\n", {kept_text(10)}, syntax_error},
    {"undelimited_too_long", value_2049 + "v\n", {kept_text(10)}, syntax_error},
    {"too_long_across_records",
     "'" + value_2049.substr(0, 1000) + "\n" + value_2049.substr(1000) + "v'\n",
     {kept_text(10)},
     syntax_error},
    {"too_long_for_numeric_item", "'" + value_2049 + "v'\n", {kept_integer}, syntax_error},
};
INSTANTIATE_TEST_SUITE_P(SyntaxErrors, FreeReadFailures, ::testing::ValuesIn(syntax_cases), case_name);

// These rows use characters a number may contain, but in a wrong order, out of range or for an
// item of another kind. "1-2" is 0.01 for a single but an error for an integer item, where a bare
// sign starts an exponent only after a period, as in "1.5+1". The single limit depends on
// rounding: 3.4028235e38 rounds to the largest single, while 3.4028236e38 lies past the halfway
// point above it and is too large. Unlike a value too small, a value too large is an error.
const FailureCase conversion_cases[] = {
    {"misplaced_sign_integer", "1-2\n", {kept_integer}, conversion_error},
    {"misplaced_sign_twice", "++1\n", {kept_integer}, conversion_error},
    {"sign_after_exponent_digits", "1.5e3+4\n", {kept_single}, conversion_error},
    {"period_in_exponent", "1e5.3\n", {kept_double}, conversion_error},
    {"two_exponent_signs", "1e+-3\n", {kept_single}, conversion_error},
    {"factor_not_integer", "2.5*3\n", {kept_integer}, conversion_error},
    {"factor_with_exponent", "1e1*3\n", {kept_integer}, conversion_error},
    {"factor_out_of_range", "99999999999*1\n", {kept_integer}, conversion_error},
    {"factor_for_text_out_of_range", "99999999999*'a'\n", {kept_text(3)}, conversion_error},
    {"integer_above_range", "2147483648\n", {kept_integer}, conversion_error},
    {"integer_below_range", "-2147483649\n", {kept_integer}, conversion_error},
    {"integer_far_above_range", "123456789012345678901234567890\n", {kept_integer}, conversion_error},
    {"floating_into_integer_above_range", "2147483648.0\n", {kept_integer}, conversion_error},
    {"floating_into_integer_below_range", "-2147483649.0\n", {kept_integer}, conversion_error},
    {"exponent_into_integer_out_of_range", "1e10\n", {kept_integer}, conversion_error},
    {"huge_into_integer", "1e400\n", {kept_integer}, conversion_error},
    {"single_too_large", "3.5e38\n", {kept_single}, conversion_error},
    {"single_too_large_negative", "-1e39\n", {kept_single}, conversion_error},
    {"single_just_too_large", "3.4028236e38\n", {kept_single}, conversion_error},
    {"double_too_large", "1e309\n", {kept_double}, conversion_error},
    {"enormous_exponent", "1e99999999999999999999\n", {kept_double}, conversion_error},
    {"delimited_text_for_integer", "'12'\n", {kept_integer}, conversion_error},
    {"delimited_text_for_single", "\"1.5\"\n", {kept_single}, conversion_error},
    {"text_copies_for_double", "2*'x'\n", {kept_double}, conversion_error},
    {"error_keeps_earlier_items", "1 1e39 3\n", {1.0f, kept_single, kept_single}, conversion_error},
    {"error_on_later_record", "1\n2\n1-2\n", {I{1}, I{2}, kept_integer}, conversion_error},
};
INSTANTIATE_TEST_SUITE_P(ConversionErrors, FreeReadFailures, ::testing::ValuesIn(conversion_cases), case_name);

// ---------------------------------------------------------------------------
// Runs of array elements and statements in sequence.

TEST_F(FreeRead, RunFilledInStorageOrderAcrossRecords) {
  open(
      "  0.1234568      1.500000     -2.000000      3.0E+01  -4.5000000E-01\n"
      "   6.000000\n"
      "next\n");
  std::array<float, 6> row{};
  // One item covers all six elements. The first record supplies five, so the read has to go on to
  // the second record within the run.
  record_io::read_free(test_unit, {std::span<float>(row)});
  // The extra parentheses keep the commas between the braces from splitting the macro's arguments.
  // Comparing exactly is right here, as the text and the literals round to the same singles.
  EXPECT_EQ(row, (std::array<float, 6>{0.1234568f, 1.5f, -2.0f, 30.0f, -0.45f, 6.0f}));
  EXPECT_EQ(next_record(), "next");
}

TEST_F(FreeRead, RepeatServesItemsAcrossRuns) {
  open("3*4 5\n");
  std::array<std::int32_t, 2> first{kept_integer, kept_integer};
  std::array<std::int32_t, 2> second{kept_integer, kept_integer};
  // The first run uses two of the three copies; the third copy must still be pending when the
  // second run starts, and only then is 5 read.
  record_io::read_free(test_unit, {std::span<std::int32_t>(first), std::span<std::int32_t>(second)});
  EXPECT_EQ(first, (std::array<std::int32_t, 2>{4, 4}));
  EXPECT_EQ(second, (std::array<std::int32_t, 2>{4, 5}));
}

TEST_F(FreeRead, EmptyRunReadsNothing) {
  open("1 2\nnext\n");
  // The array has one element only so that the empty span has a valid address.
  std::array<double, 1> none{};
  std::int32_t value = kept_integer;
  // An empty run takes no value, so 1 goes to the item after it.
  record_io::read_free(test_unit, {std::span<double>(none.data(), 0), value});
  EXPECT_EQ(value, 1);
  EXPECT_EQ(next_record(), "next");
}

TEST_F(FreeRead, RunOfTexts) {
  open("ab 'c d' efghij\n");
  // Three texts of four characters side by side, with no terminator; the comparison below
  // therefore passes the size.
  char texts[3 * 4];
  std::fill(std::begin(texts), std::end(texts), '~');
  record_io::read_free(test_unit, {InItem(texts, 3, 4)});
  // The pieces are "ab  ", "c d " and "efgh": two padded values and one cut from six characters to
  // four.
  EXPECT_EQ(std::string(texts, sizeof texts), "ab  c d efgh");
}

TEST_F(FreeRead, RunOfDoublesWithSlash) {
  open("1.5 2.5/\n9\n");
  std::array<double, 4> values{kept_double, kept_double, kept_double, kept_double};
  record_io::read_free(test_unit, {std::span<double>(values)});
  // The slash stops the read in the middle of a run, so the last two elements keep their values.
  EXPECT_EQ(values, (std::array<double, 4>{1.5, 2.5, kept_double, kept_double}));
  EXPECT_EQ(next_record(), "9");
}

TEST_F(FreeRead, StatementWithoutItemsConsumesOneRecord) {
  open("first 1\nsecond\n");
  record_io::read_free(test_unit, {});
  EXPECT_EQ(next_record(), "second");
}

TEST_F(FreeRead, StatementWithOnlyEmptyRunConsumesOneRecord) {
  // The first record is empty on purpose. A statement looking for a value would skip it, but one
  // with nothing to fill takes it as its single record.
  open("\nsecond\n");
  std::array<float, 1> none{};
  record_io::read_free(test_unit, {std::span<float>(none.data(), 0)});
  EXPECT_EQ(next_record(), "second");
}

TEST_F(FreeRead, StatementWithoutItemsAtEndOfFile) {
  open("only\n");
  // Uses up the only record, so that the same statement has none left and must fail.
  record_io::read_free(test_unit, {});
  expect_failure([] { record_io::read_free(test_unit, {}); }, ErrorNumber::end_of_file);
}

TEST_F(FreeRead, EachStatementStartsOnAFreshRecord) {
  open("1 2 3\n4 5\n3*6\n7\n");
  std::int32_t a = 0, b = 0, c = 0, d = 0;
  record_io::read_free(test_unit, {a});
  record_io::read_free(test_unit, {b});
  // A repeat factor's copies and a pending slash never carry over.
  record_io::read_free(test_unit, {c});
  record_io::read_free(test_unit, {d});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 4);
  EXPECT_EQ(c, 6);
  EXPECT_EQ(d, 7);
}

TEST_F(FreeRead, StatementAfterSlashStartsOnNextRecord) {
  open("1 / 2\n3\n");
  std::int32_t a = 0, b = kept_integer, c = 0;
  record_io::read_free(test_unit, {a, b});
  record_io::read_free(test_unit, {c});
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, kept_integer);
  EXPECT_EQ(c, 3);
}

TEST_F(FreeRead, ErrorNamesUnitAndFile) {
  open("abc\n");
  std::int32_t value = kept_integer;
  // Written out instead of using expect_failure because the file name and the report are needed
  // from the error object.
  try {
    record_io::read_free(test_unit, {value});
    ADD_FAILURE() << "no error";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::list_syntax_error);
    EXPECT_EQ(error.unit(), test_unit);
    EXPECT_EQ(error.file_name(), dir_.file("input.txt"));
    // The expected part stops before the path, which depends on the scratch directory.
    EXPECT_NE(std::string(error.report()).find("list-directed I/O syntax error, unit 21, file "), std::string::npos)
        << error.report();
  }
}

// The pattern file's layout: a title record, then the values of each pattern.
TEST_F(FreeRead, PatternFileLayout) {
  open(
      "Title of the patterns\r\n"
      "  0.1000000      0.2000000    \r\n"
      "  0.9000000    \r\n"
      "  0.3000000      0.4000000    \r\n"
      "  0.1000000    \r\n");
  FixedText<60> title;
  // The title has no delimiters, so its value ends at the first blank: only "Title" is stored
  // although the item has room for the whole line. The rest of the record is skipped.
  record_io::read_free(test_unit, {title});
  std::array<float, 3> first{}, second{};
  // Three values spread over two records; the blanks before each record end must not count as a
  // value or a null.
  record_io::read_free(test_unit, {std::span<float>(first)});
  record_io::read_free(test_unit, {std::span<float>(second)});
  EXPECT_EQ(title.trimmed(), "Title");
  EXPECT_EQ(first, (std::array<float, 3>{0.1f, 0.2f, 0.9f}));
  EXPECT_EQ(second, (std::array<float, 3>{0.3f, 0.4f, 0.1f}));
  EXPECT_EQ(next_record(), std::nullopt);
}

// A decimal just above the midpoint of two adjacent singles, so close to it
// that rounding first to double lands on the midpoint and then, by the tie
// rule, on the even lower neighbour. 1 + 2^-24 is that midpoint between 1
// and 1 + 2^-23; the digits after it add 10^-30.
TEST_F(FreeRead, SingleItemRoundedOnceFromText) {
  open(
      "1.000000059604644775390625000001 1.000000059604644775390625 "
      "1.000000059604644775390624999999\n");
  // Starting from 0, an item that was never assigned cannot pass for the expected 1.
  float above = 0, exact = 0, below = 0;
  // Near 1 adjacent doubles are about 2.2e-16 apart, so the 10^-30 that decides the first value
  // would vanish in a double. The single has to be rounded from the digits themselves.
  record_io::read_free(test_unit, {above, exact, below});
  EXPECT_EQ(above, 1.0f + 0x1p-23f);
  EXPECT_EQ(exact, 1.0f);  // the tie goes to the even neighbour
  EXPECT_EQ(below, 1.0f);
  // The trap is real: the same text through double would give 1.
  EXPECT_EQ(static_cast<float>(1.0 + 0x1p-24), 1.0f);
}

// ---------------------------------------------------------------------------
// The formatted read (A20).

struct A20Case {
  const char* name;
  std::string file;
  std::string text;  // 20 characters
  std::optional<std::string> next;
};

std::ostream& operator<<(std::ostream& out, const A20Case& c) { return out << c.name; }

class FormattedReadCases : public FreeRead, public ::testing::WithParamInterface<A20Case> {};

TEST_P(FormattedReadCases, TakesTwentyCharactersOfOneRecord) {
  const A20Case& c = GetParam();
  open(c.file);
  // Starts with tildes so that any position the read fails to overwrite shows up in the
  // comparison.
  FixedText<20> value(std::string_view("~~~~~~~~~~~~~~~~~~~~"));
  record_io::read_a20(test_unit, value);
  // Compares the untrimmed contents, so the padding blanks are checked too.
  EXPECT_EQ(std::string(value.view()), c.text);
  EXPECT_EQ(next_record(), c.next);
}

// The formatted read takes the first twenty characters of a line as they are: separators, quotes
// and tabs have no meaning, and leading blanks are kept. It takes exactly one record, so an empty
// line gives twenty blanks and is not skipped as in a free read. The carriage return of a line end
// is dropped, one inside the line stays.
const A20Case a20_cases[] = {
    {"short_line_padded", "train.par\nnext\n", text("train.par", 20), "next"},
    {"empty_line_is_blanks", "\nnext\n", std::string(20, ' '), "next"},
    {"long_line_cut", "abcdefghijklmnopqrstuvwxyz\nnext\n", "abcdefghijklmnopqrst", "next"},
    {"exactly_twenty", "abcdefghijklmnopqrst\n", "abcdefghijklmnopqrst", std::nullopt},
    {"blanks_kept", "  my file.par  \n", text("  my file.par  ", 20), std::nullopt},
    {"tabs_apostrophes_commas_slashes", "'a'\tb, c/d \"e\"\n", text("'a'\tb, c/d \"e\"", 20), std::nullopt},
    {"crlf_line", "name.par\r\nnext\r\n", text("name.par", 20), "next"},
    {"cr_inside_kept", "a\rb\r\n", text("a\rb", 20), std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(A20, FormattedReadCases, ::testing::ValuesIn(a20_cases), case_name);

TEST_F(FreeRead, FormattedReadAtEndOfFile) {
  // Three ways to have no record to read: no bytes at all, a line that never ends, and a record
  // with only the character 0x1A.
  const char* files[] = {"", "no line feed", "\x1a\n"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    open(file);
    FixedText<20> value;
    expect_failure([&] { record_io::read_a20(test_unit, value); }, ErrorNumber::end_of_file);
    // open rewrites the same file and connects the same unit on the next pass, so the old
    // connection has to be ended first.
    record_io::disconnect(test_unit);
  }
}

TEST_F(FreeRead, FormattedThenFreeForm) {
  open("name.par\n1 2\n");
  FixedText<20> name;
  std::int32_t a = 0, b = 0;
  record_io::read_a20(test_unit, name);
  // Both kinds of read share the position of the unit: the formatted read finishes its whole
  // record, so this one starts at the numbers.
  record_io::read_free(test_unit, {a, b});
  EXPECT_EQ(name.trimmed(), "name.par");
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
}

}  // namespace
