// The parser of the programs' environment settings: which texts a count
// setting takes, the line that names a value it does not take, and that an
// unset or empty setting is no value at all.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

#include "record_io/environment_setting.h"

namespace {

using record_io::decimal_count;
using record_io::ignored_setting_line;

constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();

TEST(DecimalCount, TakesDigitsOnly) {
  struct Case {
    const char* text;
    std::optional<std::size_t> count;
  };
  const Case cases[] = {
      {"0", 0},
      {"000", 0},
      {"1", 1},
      {"007", 7},
      {"15", 15},
      {"4294967296", 4294967296u},
      {"18446744073709551615", largest},
      // Beyond the largest size: the largest size, not a wrapped count.
      {"18446744073709551616", largest},
      {"99999999999999999999999999999", largest},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+2", std::nullopt},
      {" 2", std::nullopt},
      {"2 ", std::nullopt},
      {"2\n", std::nullopt},
      {"two", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"4,", std::nullopt},
      {"\xd9\xa3", std::nullopt},  // a digit of another script
  };
  for (const Case& c : cases) EXPECT_EQ(decimal_count(c.text), c.count) << "'" << c.text << "'";
}

TEST(IgnoredSettingLine, NamesTheProgramTheSettingAndTwentyCharactersOfTheValue) {
  struct Case {
    const char* value;
    const char* line;
  };
  const Case cases[] = {
      {"x", "Quendar: QV_THREADS='x' ignored"},
      {"-1", "Quendar: QV_THREADS='-1' ignored"},
      {"12345678901234567890", "Quendar: QV_THREADS='12345678901234567890' ignored"},
      {"123456789012345678901", "Quendar: QV_THREADS='12345678901234567890' ignored"},
      {"a thread for each core, please", "Quendar: QV_THREADS='a thread for each co' ignored"},
      // A line end or another control character would break the one line.
      {"4\n", "Quendar: QV_THREADS='4?' ignored"},
      {"\t8\x1b[0m", "Quendar: QV_THREADS='?8?[0m' ignored"},
      {"\x7f", "Quendar: QV_THREADS='?' ignored"},
  };
  for (const Case& c : cases) EXPECT_EQ(ignored_setting_line("Quendar", "QV_THREADS", c.value), c.line);
  EXPECT_EQ(ignored_setting_line("Vosmerk", "QV_OTHER", "y"), "Vosmerk: QV_OTHER='y' ignored");
}

TEST(SettingText, UnsetAndEmptyAreNoValue) {
  ::unsetenv("QV_SETTING_TEST");
  EXPECT_EQ(record_io::setting_text("QV_SETTING_TEST"), std::nullopt);
  ::setenv("QV_SETTING_TEST", "", 1);
  EXPECT_EQ(record_io::setting_text("QV_SETTING_TEST"), std::nullopt);
  ::setenv("QV_SETTING_TEST", " ", 1);
  EXPECT_EQ(record_io::setting_text("QV_SETTING_TEST"), std::optional<std::string>(" "));
  ::setenv("QV_SETTING_TEST", "12", 1);
  EXPECT_EQ(record_io::read_setting("test", "QV_SETTING_TEST", decimal_count), std::optional<std::size_t>(12));
  ::unsetenv("QV_SETTING_TEST");
  EXPECT_EQ(record_io::read_setting("test", "QV_SETTING_TEST", decimal_count), std::nullopt);
}

}  // namespace
