// The name rules of a connection: which characters of the given text name
// the file, and the full path that reports show for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <string>

#include "record_io/detail/unit.h"

namespace {

using record_io::detail::full_path;
using record_io::detail::trim_file_name;

using namespace std::string_literals;

struct TrimCase {
  const char* what;
  // A std::string because some cases hold NUL bytes, which would end a plain char pointer early.
  std::string given;
  std::string trimmed;
};

// Shown by the test runner instead of the bytes of the case.
void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.what; }

class TrimFileName : public testing::TestWithParam<TrimCase> {};

// The result is copied into a std::string, so the comparison covers the length and embedded NULs
// too.
TEST_P(TrimFileName, KeepsTheNameBetweenTheBlanks) {
  EXPECT_EQ(std::string(trim_file_name(GetParam().given)), GetParam().trimmed);
}

// The cut to 256 characters comes before the trimming: 250 blanks and ten letters keep six
// letters, where trimming first would keep all ten. Likewise 255 x's, a blank and a y lose the y
// first, which puts the blank at the end, where it is trimmed. Literals with NUL bytes need the s
// suffix to keep their full length.
INSTANTIATE_TEST_SUITE_P(
    Names, TrimFileName,
    testing::Values(TrimCase{"bare", "train.par", "train.par"},
                    TrimCase{"leading and trailing blanks", "   train.par    ", "train.par"},
                    TrimCase{"typed into 20 columns", "train.par           ", "train.par"},
                    TrimCase{"trailing NUL bytes", "train.par\0\0"s, "train.par"},
                    TrimCase{"blanks and NULs mixed at the end", "train.par \0 \0"s, "train.par"},
                    TrimCase{"blanks inside stay", "  my train.par ", "my train.par"}, TrimCase{"empty", "", ""},
                    TrimCase{"all blank", "                    ", ""}, TrimCase{"all NUL", "\0\0\0"s, ""},
                    TrimCase{"blanks then NULs", "   \0\0"s, ""},
                    TrimCase{"a leading NUL is no blank", "\0abc"s, "\0abc"s},
                    TrimCase{"tabs are no blanks", "\tname\t", "\tname\t"},
                    TrimCase{"only the first 256 characters", std::string(250, ' ') + "abcdefghij", "abcdef"},
                    TrimCase{"a 256-character name is kept whole", std::string(256, 'x'), std::string(256, 'x')},
                    TrimCase{"the 257th character is dropped", std::string(256, 'x') + "yz", std::string(256, 'x')},
                    TrimCase{"a blank in column 256 is trimmed", std::string(255, 'x') + " y", std::string(255, 'x')}),
    [](const testing::TestParamInfo<TrimCase>& case_info) {
      // googletest takes only letters, digits and underscores here, and the names must differ, so
      // two descriptions may not differ in punctuation alone.
      std::string name;
      for (const char* c = case_info.param.what; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

struct PathCase {
  std::string name;
  std::string full;
};

// Shown by the test runner instead of the bytes of the case.
void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

class FullPathOfAbsoluteName : public testing::TestWithParam<PathCase> {};

TEST_P(FullPathOfAbsoluteName, IsNormalisedLexically) { EXPECT_EQ(full_path(GetParam().name), GetParam().full); }

// A separator at the end stays, while the one before a final dot goes; dot-dot at the root stays
// at the root. The limit counts the result, not the input: /a/../ and 254 x's are 260 characters
// but normalise to 255, which is accepted. One more x gives 256, and the name comes back with its
// dots.
INSTANTIATE_TEST_SUITE_P(Names, FullPathOfAbsoluteName,
                         testing::Values(PathCase{"/nets/train.par", "/nets/train.par"},
                                         PathCase{"/nets/./data/../train.par", "/nets/train.par"},
                                         PathCase{"/nets//train.par", "/nets/train.par"},
                                         PathCase{"/nets/data/..", "/nets"}, PathCase{"/nets/data/.", "/nets/data"},
                                         PathCase{"/nets/data/", "/nets/data/"}, PathCase{"/../nets", "/nets"},
                                         PathCase{"/", "/"}, PathCase{"/nets/my train.par", "/nets/my train.par"},
                                         PathCase{"", ""},
                                         // 255 characters after normalising: the normalised path.
                                         PathCase{"/a/../" + std::string(254, 'x'), "/" + std::string(254, 'x')},
                                         // 256 characters after normalising: the name as given.
                                         PathCase{"/a/../" + std::string(255, 'x'), "/a/../" + std::string(255, 'x')}));

// The working directory as the system gives it, with a separator after it.
std::string working_directory_prefix() {
  char buffer[PATH_MAX];
  EXPECT_NE(getcwd(buffer, sizeof buffer), nullptr);
  std::string cwd = buffer;
  // The root already ends in its separator; /home/u becomes /home/u/.
  return cwd == "/" ? cwd : cwd + "/";
}

TEST(FullPathOfRelativeName, IsMadeAbsoluteAgainstTheWorkingDirectory) {
  std::string prefix = working_directory_prefix();
  // The longest name below has 17 characters, so a margin of 20 keeps the paths under 256, the
  // length from which a name stays as given.
  if (prefix.size() + 20 >= 256) GTEST_SKIP() << "working directory too long for this test";
  EXPECT_EQ(full_path("train.par"), prefix + "train.par");
  EXPECT_EQ(full_path("./train.par"), prefix + "train.par");
  EXPECT_EQ(full_path("data/../train.par"), prefix + "train.par");
  EXPECT_EQ(full_path("data/train.par"), prefix + "data/train.par");
  // A lone dot gives the directory without its closing separator, except at the root, whose only
  // character must stay.
  EXPECT_EQ(full_path("."), prefix.size() == 1 ? prefix : prefix.substr(0, prefix.size() - 1));
}

TEST(FullPathOfRelativeName, GoesUpWithDotDot) {
  std::string prefix = working_directory_prefix();
  if (prefix == "/") GTEST_SKIP() << "the working directory has no parent";
  // The search starts before the closing separator: for /home/u/ it begins at index 6, finds the
  // slash at 5 and keeps /home/.
  std::string parent = prefix.substr(0, prefix.rfind('/', prefix.size() - 2) + 1);
  EXPECT_EQ(full_path("../train.par"), parent + "train.par");
}

TEST(FullPathOfRelativeName, StaysAsGivenFrom256CharactersOn) {
  std::string prefix = working_directory_prefix();
  // Keeps the unsigned subtractions below from wrapping; at 249 the fitting name still has six
  // characters.
  if (prefix.size() >= 250) GTEST_SKIP() << "working directory too long for this test";
  std::string fits(255 - prefix.size(), 'n');
  // With a prefix of 20 characters, 235 more make 255 and fit, while 236 make 256 and do not.
  std::string too_long(256 - prefix.size(), 'n');
  EXPECT_EQ(full_path(fits), prefix + fits);
  EXPECT_EQ(full_path(too_long), too_long);
}

}  // namespace
