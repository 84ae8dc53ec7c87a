// New files that take their names together or not at all, on real files:
// the two kinds of name a symbolic link gives, a name taken that is kept or
// replaced, bytes in pieces, and a failure at a later name that gives the
// earlier names back what they had.
#include "record_io/new_file_set.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "scratch_dir.h"

namespace {

using record_io::LinkedName;
using record_io::NewFileSet;
using record_io::TakenName;
using test_support::hidden_files;
using test_support::ScratchDir;

// Writes `bytes` to a new file of the set for `name`, in pieces of three.
void add_in_pieces(NewFileSet& set, const std::string& path, const std::string& bytes) {
  std::optional<std::size_t> file = set.add(path);
  ASSERT_TRUE(file) << path << ": " << std::strerror(errno);
  for (std::size_t at = 0; at < bytes.size(); at += 3) ASSERT_TRUE(set.write(*file, bytes.substr(at, 3)));
}

TEST(NewFileSet, FilesAppearOnlyWhenPlaced) {
  ScratchDir dir;
  NewFileSet set(TakenName::kept, LinkedName::replaced);
  add_in_pieces(set, dir.file("a.dat"), "first file\n");
  add_in_pieces(set, dir.file("b.dat"), "second file\n");
  EXPECT_FALSE(dir.exists("a.dat"));
  EXPECT_EQ(hidden_files(dir.path()).size(), 2u);
  // Readable before it is placed, with every byte written so far.
  std::optional<std::string> reading = set.path_to_read(0);
  ASSERT_TRUE(reading);
  EXPECT_EQ(test_support::read_file(*reading), "first file\n");
  std::string failed;
  ASSERT_TRUE(set.place(failed)) << failed << ": " << std::strerror(errno);
  EXPECT_EQ(dir.read("a.dat"), "first file\n");
  EXPECT_EQ(dir.read("b.dat"), "second file\n");
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST(NewFileSet, NotPlacedLeavesNothing) {
  ScratchDir dir;
  dir.write("a.dat", "old\n");
  {
    NewFileSet set(TakenName::replaced, LinkedName::replaced);
    add_in_pieces(set, dir.file("a.dat"), "new\n");
    add_in_pieces(set, dir.file("b.dat"), "new\n");
  }
  EXPECT_EQ(dir.read("a.dat"), "old\n");
  EXPECT_FALSE(dir.exists("b.dat"));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

// What a symbolic link by a name becomes, for each kind of name.
struct LinkCase {
  const char* name;
  LinkedName linked;
  bool link_stays;  // w.dat is still the link, and its target has the new bytes
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class NewFileSetLink : public testing::TestWithParam<LinkCase> {};

TEST_P(NewFileSetLink, IsReplacedOrFollowed) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("real"));
  dir.write("real/x.dat", "old\n");
  std::filesystem::create_symlink("real/x.dat", dir.file("w.dat"));
  NewFileSet set(TakenName::replaced, GetParam().linked);
  add_in_pieces(set, dir.file("w.dat"), "new\n");
  std::string failed;
  ASSERT_TRUE(set.place(failed)) << std::strerror(errno);
  EXPECT_EQ(std::filesystem::is_symlink(dir.file("w.dat")), GetParam().link_stays);
  EXPECT_EQ(dir.read("w.dat"), "new\n");
  EXPECT_EQ(dir.read("real/x.dat"), GetParam().link_stays ? "new\n" : "old\n");
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(hidden_files(dir.file("real")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, NewFileSetLink,
                         testing::Values(LinkCase{"Replaced", LinkedName::replaced, false},
                                         LinkCase{"Followed", LinkedName::followed, true}),
                         [](const testing::TestParamInfo<LinkCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

TEST(NewFileSet, KeptNameFailsTheSetBeforeAnyNameIsTaken) {
  ScratchDir dir;
  dir.write("b.dat", "a user's file\n");
  NewFileSet set(TakenName::kept, LinkedName::replaced);
  add_in_pieces(set, dir.file("a.dat"), "new\n");
  add_in_pieces(set, dir.file("b.dat"), "new\n");
  std::string failed;
  EXPECT_FALSE(set.place(failed));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(failed, dir.file("b.dat"));
  EXPECT_FALSE(dir.exists("a.dat"));
  EXPECT_EQ(dir.read("b.dat"), "a user's file\n");
}

// The third name refuses its file when its turn comes: the first two get
// back what they had, a link and a file, and the free name stays free.
TEST(NewFileSet, LaterNameThatRefusesGivesTheEarlierOnesBack) {
  ScratchDir dir;
  std::filesystem::create_symlink("nowhere", dir.file("a.dat"));
  dir.write("b.dat", "old b\n");
  dir.write("d.dat", "old d\n");
  NewFileSet set(TakenName::replaced, LinkedName::replaced);
  add_in_pieces(set, dir.file("a.dat"), "new a\n");
  add_in_pieces(set, dir.file("b.dat"), "new b\n");
  add_in_pieces(set, dir.file("c.dat"), "new c\n");
  add_in_pieces(set, dir.file("d.dat"), "new d\n");
  test_support::ImmutableFile immutable(dir.file("d.dat"));
  if (!immutable.marked()) GTEST_SKIP() << "marking a file immutable needs root and a file system that keeps the mark";
  std::string failed;
  EXPECT_FALSE(set.place(failed));
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(failed, dir.file("d.dat"));
  EXPECT_EQ(std::filesystem::read_symlink(dir.file("a.dat")), "nowhere");
  EXPECT_EQ(dir.read("b.dat"), "old b\n");
  EXPECT_FALSE(dir.exists("c.dat"));
  EXPECT_EQ(dir.read("d.dat"), "old d\n");
}

}  // namespace
