// How the checker echoes a user's text: every byte that would not show, or
// would look like a blank or nothing, by its escape, and a long text
// shortened. First the helper itself, then the real qvcheck on files that
// hold such text.

#include <gtest/gtest.h>

#include <string>

#include "qvcheck_test_files.h"
#include "toolkit/shown_text.h"

namespace {

using namespace check_test;
using toolkit::echoed;
using toolkit::visible;

struct Shown {
  std::string text;
  std::string echo;
};

TEST(ShownText, EscapesWhatWouldNotShowAndKeepsEveryOtherCharacter) {
  const Shown cases[] = {
      {"P.Pat", "'P.Pat'"},
      {"", "''"},
      {"a\tb\rc\nd", "'a\\tb\\rc\\nd'"},
      {std::string("\0\x01\x1b[31m\x1f\x7f", 9), "'\\x00\\x01\\x1b[31m\\x1f\\x7f'"},
      // U+FEFF, the byte order mark, and U+00A0, the no-break space.
      {"\xEF\xBB\xBFP.Pat", "'\\ufeffP.Pat'"},
      {"0.5\xC2\xA0", "'0.5\\u00a0'"},
      // U+0085 (a C1 control), U+200B (zero width space), U+E0001 (a tag).
      {"\xC2\x85|\xE2\x80\x8B|\xF3\xA0\x80\x81", "'\\u0085|\\u200b|\\U000e0001'"},
      // Letters of any script and other symbols stay as they are.
      {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80", "'caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80'"},
      // No UTF-8: a lone byte, a character cut short, an overlong form, a
      // surrogate, a byte above F4.
      {"\xFF", "'\\xff'"},
      {"\xE2\x82"
       "A",
       "'\\xe2\\x82A'"},
      {"\xC0\xAF", "'\\xc0\\xaf'"},
      {"\xED\xA0\x80", "'\\xed\\xa0\\x80'"},
      {"\xF8\x88\x80\x80\x80", "'\\xf8\\x88\\x80\\x80\\x80'"},
      {"\xC3", "'\\xc3'"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.echo);
    EXPECT_EQ(echoed(c.text), c.echo);
    EXPECT_EQ("'" + visible(c.text) + "'", c.echo);
  }
}

TEST(ShownText, ShortensATextOfMoreThan60Characters) {
  const std::string digits = "0123456789";
  std::string fifty_megabytes;
  for (int i = 0; i < 5'000'000; ++i) fifty_megabytes += digits;
  std::string e_acute_61;  // 61 characters in 122 bytes
  for (int i = 0; i < 61; ++i) e_acute_61 += "\xC3\xA9";
  std::string euro_70;  // 210 bytes: the last 67 begin inside a character
  for (int i = 0; i < 70; ++i) euro_70 += "\xE2\x82\xAC";
  const Shown cases[] = {
      {std::string(60, 'a'), "'" + std::string(60, 'a') + "'"},
      {std::string(61, 'a'), "'" + std::string(40, 'a') + "..." + std::string(16, 'a') + "' (61 characters)"},
      // The first 40 and the last 16 of 50000000 characters.
      {fifty_megabytes,
       "'" + digits + digits + digits + digits + "..." + "456789" + digits + "' (50000000 characters)"},
      {e_acute_61, "'" + e_acute_61.substr(0, 80) + "..." + e_acute_61.substr(0, 32) + "' (61 characters)"},
      {euro_70, "'" + euro_70.substr(0, 120) + "..." + euro_70.substr(0, 48) + "' (70 characters)"},
      // Escapes count as the one character they stand for.
      {std::string(70, '\t'), "'" +
                                  [] {
                                    std::string t;
                                    for (int i = 0; i < 40; ++i) t += "\\t";
                                    t += "...";
                                    for (int i = 0; i < 16; ++i) t += "\\t";
                                    return t;
                                  }() +
                                  "' (70 characters)"},
      // The end is decoded from a character's start, whatever bytes precede it.
      {std::string(100, 'x') + "\xE2\x82\xAC" + std::string(15, 'y'),
       "'" + std::string(40, 'x') + "...\xE2\x82\xAC" + std::string(15, 'y') + "' (116 characters)"},
      {std::string(100, 'x') + "\x80\x80\x80\x80\x80" + std::string(13, 'y'),
       "'" + std::string(40, 'x') + "...\\x80\\x80\\x80" + std::string(13, 'y') + "' (118 characters)"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.echo.substr(0, 80));
    EXPECT_EQ(echoed(c.text), c.echo);
  }
  // A name that leads a message is never shortened.
  EXPECT_EQ(visible(std::string(100, 'n')), std::string(100, 'n'));
}

// --- the checker on files that hold such text ----------------------------

struct Echo {
  const char* name;
  Files files;
  std::string expected;  // everything the checker prints
};

void PrintTo(const Echo& echo, std::ostream* out) { *out << echo.name; }

class EchoTest : public testing::TestWithParam<Echo> {};

TEST_P(EchoTest, ShowsTheTextVisiblyAndShort) {
  test_support::ScratchDir dir;
  write_files(dir, GetParam().files);
  test_support::Result result = run_qvcheck(dir, {"Q.Par"});
  ASSERT_LT(result.output.size(), 2000u) << "the checker wrote " << result.output.size() << " bytes";
  EXPECT_EQ(result.output, GetParam().expected);
  EXPECT_EQ(result.exit_status, 1);
}

const std::string summary_end =
    "; shape 2-3-3, 4 patterns; no stored weights (only the RANDOMIZE answer 1 will work); 1 error, 0 warnings\n";

std::vector<Echo> echoes() {
  const std::string& par = training_parameters;
  const std::string long_word(50'000'000, 'x');
  const std::string long_word_echo =
      "'" + std::string(40, 'x') + "..." + std::string(16, 'x') + "' (50000000 characters)";
  return {
      {"control_character_in_a_name",
       {{"Q.Par", with_line(par, 1, "'P\x01.Pat'   'pattern file'")}, {"P.Pat", patterns}},
       "Q.Par:1: error: the pattern file 'P\\x01.Pat' does not exist: Quendar would create it empty and stop with "
       "\"end-of-file during read\"; check the name\n"
       "qvcheck: Q.Par: training parameter file" +
           summary_end},
      // A terminal would take the raw escape sequence as a colour.
      {"escape_sequence_in_a_pattern",
       {{"Q.Par", par}, {"P.Pat", with_line(patterns, 3, "0 1    1 0\x1b[31m 1")}},
       "P.Pat:3: error: '0\\x1b[31m' is no number, but pattern 2 needs numbers here (2 inputs, then 3 targets): "
       "Quendar stops with \"list-directed I/O syntax error\"\n"
       "qvcheck: Q.Par: training parameter file" +
           summary_end},
      // The name leads the message, visible and whole.
      {"tab_in_the_name_of_a_file_with_a_fault",
       {{"Q.Par", with_line(par, 1, "'P\t.Pat'    'pattern file'")},
        {"P\t.Pat", with_line(patterns, 2, "0 0    0 x 0")}},
       "P\\t.Pat:2: error: 'x' is no number, but pattern 1 needs numbers here (2 inputs, then 3 targets): Quendar "
       "stops with \"list-directed I/O syntax error\"\n"
       "qvcheck: Q.Par: training parameter file" +
           summary_end},
      {"byte_order_mark_before_the_first_name",
       {{"Q.Par", "\xEF\xBB\xBF" + par}, {"P.Pat", patterns}},
       "Q.Par:1: error: line 1 begins with a byte order mark, which Quendar reads as part of the name: it opens "
       "'\\ufeffP.Pat', which does not exist; save Q.Par without a byte order mark\n"
       "qvcheck: Q.Par: training parameter file" +
           summary_end},
      {"line_of_50_megabytes_in_a_pattern",
       {{"Q.Par", par}, {"P.Pat", with_line(patterns, 3, "0 1 " + long_word)}},
       "P.Pat:3: error: " + long_word_echo +
           " is no number, but pattern 2 needs numbers here (2 inputs, then 3 "
           "targets): Quendar stops with \"list-directed I/O syntax error\"\n"
           "qvcheck: Q.Par: training parameter file" +
           summary_end},
      {"line_of_50_megabytes_where_eta_is_read",
       {{"Q.Par", with_line(par, 3, long_word + " 'Eta'")}, {"P.Pat", patterns}},
       "Q.Par:3: error: " + long_word_echo +
           " is no number, but Eta is read here: Quendar stops with "
           "\"list-directed I/O syntax error\"; write a number\n"
           "qvcheck: Q.Par: training parameter file; 1 error, 0 warnings\n"},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, EchoTest, testing::ValuesIn(echoes()),
                         [](const testing::TestParamInfo<Echo>& echo) { return std::string(echo.param.name); });

}  // namespace
