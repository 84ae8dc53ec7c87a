// A connected unit on real files: input records, the read-ahead given back
// before a write, the cut rule, the lock and device files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "record_io/detail/run_time_error.h"
#include "record_io/detail/unit.h"
#include "scratch_dir.h"

namespace {

using record_io::ConnectStatus;
using record_io::detail::ErrorNumber;
using record_io::detail::RunTimeError;
using record_io::detail::Unit;
using test_support::ScratchDir;

using namespace std::string_literals;

// Every record the unit delivers until the end of the file.
std::vector<std::string> read_all(Unit& unit) {
  // Each record is copied from its view into a string of its own, so the list does not depend on
  // the unit's buffer. An empty record is still a value and does not stop the loop; only a missing
  // one does.
  std::vector<std::string> records;
  while (std::optional<std::string_view> record = unit.read_record()) records.emplace_back(*record);
  return records;
}

struct InputCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> records;
};

// Shown by the test runner instead of the bytes of the case.
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.what; }

class InputRecords : public testing::TestWithParam<InputCase> {};

TEST_P(InputRecords, EndAtLineFeeds) {
  ScratchDir dir;
  dir.write("in.txt", GetParam().bytes);
  auto unit = Unit::open_file(1, dir.file("in.txt"), ConnectStatus::old_file);
  EXPECT_EQ(read_all(*unit), GetParam().records);
  // The end of the file stays the end.
  EXPECT_FALSE(unit->read_record().has_value());
}

// Only the one CR right before the line feed belongs to the record's end, so "\rc\r\r\n" keeps its
// first two CRs. Ctrl-Z ends the file only when it is the whole record. The literal after "\x1a"
// is split because a following "a" would be read as another hexadecimal digit.
INSTANTIATE_TEST_SUITE_P(Files, InputRecords,
                         testing::Values(InputCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
                                         InputCase{"LfAlone", "one\ntwo\n", {"one", "two"}},
                                         InputCase{"Mixed", "one\r\ntwo\nthree\r\n", {"one", "two", "three"}},
                                         InputCase{"CrElsewhereIsACharacter", "a\rb\n\rc\r\r\n", {"a\rb", "\rc\r"}},
                                         InputCase{"EmptyRecords", "\n\r\n\n", {"", "", ""}},
                                         InputCase{"FinalLineWithoutLineFeedIsNoRecord", "one\ntwo", {"one"}},
                                         InputCase{"EmptyFile", "", {}},
                                         InputCase{"CtrlZRecordEndsTheFile", "one\n\x1a\ntwo\n", {"one"}},
                                         InputCase{"CtrlZRecordWithCr", "one\r\n\x1a\r\ntwo\r\n", {"one"}},
                                         InputCase{"CtrlZInsideARecordIsACharacter",
                                                   "\x1a"
                                                   "a\na\x1a\n",
                                                   {"\x1a"
                                                    "a",
                                                    "a\x1a"}},
                                         InputCase{"NulBytesAreCharacters", "a\0b\n"s, {"a\0b"s}}),
                         [](const testing::TestParamInfo<InputCase>& case_info) {
                           // Used unchanged as the test name, so these descriptions must be
                           // letters and digits without blanks.
                           return std::string(case_info.param.what);
                         });

TEST(InputRecords, LongerThanAnyReadAhead) {
  ScratchDir dir;
  std::string long_record(300000, 'q');
  // One differing character far inside the record shows up a piece that was lost, repeated or put
  // in the wrong place, which equal characters could hide.
  long_record[123456] = 'r';
  dir.write("long.txt", "first\n" + long_record + "\r\nlast\n");
  auto unit = Unit::open_file(1, dir.file("long.txt"), ConnectStatus::old_file);
  EXPECT_EQ(read_all(*unit), (std::vector<std::string>{"first", long_record, "last"}));
}

// How far the read-ahead grows for a record still without its end: twice
// its size, or what is needed, but never beyond the memory the run may
// still use beside what the buffer holds; a record that needs more is
// "insufficient virtual memory" at once.
struct GrowthCase {
  const char* what;
  // Both are total sizes of the buffer, not additions: needed counts the bytes already held.
  std::size_t held, needed;
  // Memory available on top of held, so the ceiling is held plus usable; nothing means the limit
  // is unknown and sets no ceiling.
  std::optional<std::size_t> usable;
  std::optional<std::size_t> size;  // nothing: the run ends with 41
};

void PrintTo(const GrowthCase& c, std::ostream* out) { *out << c.what; }

class ReadAheadGrowth : public testing::TestWithParam<GrowthCase> {};

TEST_P(ReadAheadGrowth, StaysWithinTheMemoryTheRunMayUse) {
  const GrowthCase& c = GetParam();
  if (!c.size) {
    try {
      // The returned size is of no interest here; the call must throw.
      record_io::detail::grown_buffer_size(c.held, c.needed, c.usable);
      ADD_FAILURE() << "no error";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number(), ErrorNumber::insufficient_memory);
    }
    // Leaves before the comparison below, which would dereference an empty size.
    return;
  }
  EXPECT_EQ(record_io::detail::grown_buffer_size(c.held, c.needed, c.usable), *c.size);
}

constexpr std::size_t KiB = 1024, MiB = 1024 * 1024;

// With 1 MiB held and 512 KiB usable the ceiling is 1.5 MiB: doubling to 2 MiB is cut back to it,
// while a need of 1 MiB and 600 KiB lies above it and fails. In the last case both twice the held
// size and held plus usable would wrap around, so the result has to stop at SIZE_MAX.
INSTANTIATE_TEST_SUITE_P(
    Sizes, ReadAheadGrowth,
    testing::Values(GrowthCase{"FirstRead", 0, 64 * KiB, 8 * MiB, 64 * KiB},
                    GrowthCase{"Doubles", 1 * MiB, 1 * MiB + 64 * KiB, 8 * MiB, 2 * MiB},
                    GrowthCase{"TakesWhatIsNeededBeyondTwice", 64 * KiB, 200 * KiB, 8 * MiB, 200 * KiB},
                    GrowthCase{"StopsAtTheMemoryLeft", 1 * MiB, 1 * MiB + 64 * KiB, 512 * KiB, 1 * MiB + 512 * KiB},
                    GrowthCase{"NeedsMoreThanIsLeft", 1 * MiB, 1 * MiB + 600 * KiB, 512 * KiB, std::nullopt},
                    GrowthCase{"NothingLeft", 0, 64 * KiB, 0, std::nullopt},
                    GrowthCase{"MachineThatDoesNotTell", 3 * MiB, 3 * MiB + 64 * KiB, std::nullopt, 6 * MiB},
                    GrowthCase{"NoOverflowNearTheTop", SIZE_MAX / 2 + 1, SIZE_MAX / 2 + 2, SIZE_MAX, SIZE_MAX}),
    [](const testing::TestParamInfo<GrowthCase>& case_info) { return std::string(case_info.param.what); });

// Numbered records of 14 bytes each with the line feed; 20000 of them are
// more than one read of the unit fetches at once.
std::string numbered_records(int count, std::vector<std::string>& records) {
  std::string bytes;
  for (int i = 0; i < count; ++i) {
    // Starting at 100000 keeps the number at six digits, so every record has the same length and
    // byte offsets are a plain multiplication.
    std::string record = "record " + std::to_string(100000 + i);
    records.push_back(record);
    bytes += record + "\n";
  }
  return bytes;
}

TEST(ReadAhead, IsGivenBackBeforeAWrite) {
  // 4681 records take 65534 bytes and 4682 take 65548, so these two counts lie on either side of
  // 64 KiB, with a record straddling it. 19999 leaves one record unread; 20000 reads the last one
  // without yet having met the end of the file.
  for (int read : {1, 2, 4681, 4682, 12000, 19999, 20000}) {
    SCOPED_TRACE("records read before the write: " + std::to_string(read));
    ScratchDir dir;
    std::vector<std::string> records;
    std::string bytes = numbered_records(20000, records);
    dir.write("data.txt", bytes);
    auto unit = Unit::open_file(3, dir.file("data.txt"), ConnectStatus::old_file);
    // The counts matter for the offset checked below, so a wrong record ends the test at once.
    for (int i = 0; i < read; ++i) ASSERT_EQ(unit->read_record(), records[static_cast<std::size_t>(i)]);
    // The write must start right after the last record delivered, not where the read-ahead stopped
    // in the file. The second one must follow the first without cutting again.
    unit->write_record("appended");
    unit->write_record("and more");
    // After two records, for example, 28 bytes stay and the new text starts at offset 28. The old
    // line feeds are left alone; only new records end in CR and LF.
    std::size_t kept = static_cast<std::size_t>(read) * 14;  // "record NNNNNN\n"
    EXPECT_EQ(dir.read("data.txt"), bytes.substr(0, kept) + "appended\r\nand more\r\n");
  }
}

TEST(ReadAhead, WriteAfterTheEndGoesRightAfterTheLastRecord) {
  ScratchDir dir;
  dir.write("data.txt", "a\nb\npartial line");
  auto unit = Unit::open_file(3, dir.file("data.txt"), ConnectStatus::old_file);
  EXPECT_EQ(read_all(*unit), (std::vector<std::string>{"a", "b"}));
  // The partial line was fetched but never delivered, so it counts as unread: the write starts at
  // offset 4, after "b\n", and the cut removes the rest.
  unit->write_record("c");
  EXPECT_EQ(dir.read("data.txt"), "a\nb\nc\r\n");
}

TEST(ReadAhead, ReadAfterAWriteFindsTheCutEnd) {
  ScratchDir dir;
  dir.write("data.txt", "a\nb\nc\n");
  auto unit = Unit::open_file(3, dir.file("data.txt"), ConnectStatus::old_file);
  EXPECT_EQ(unit->read_record(), "a");
  unit->write_record("new");
  // The records "b" and "c" may have been fetched along with "a", but they are cut from the file
  // and must not turn up from the buffer.
  EXPECT_FALSE(unit->read_record().has_value());
}

TEST(CutRule, ExistingFileKeepsItsContentsUntilTheFirstRecord) {
  ScratchDir dir;
  dir.write("report.txt", "old one\r\nold two\r\n");
  auto unit = Unit::open_file(4, dir.file("report.txt"), ConnectStatus::unknown);
  // Connecting alone changes nothing, even with a status that may create the file.
  EXPECT_EQ(dir.read("report.txt"), "old one\r\nold two\r\n");
  unit->write_record("new");
  // Checked while the unit is still connected: a record has to reach the file without waiting for
  // close.
  EXPECT_EQ(dir.read("report.txt"), "new\r\n");
  unit->write_record("");
  unit->write_record("  last  ");
  EXPECT_EQ(dir.read("report.txt"), "new\r\n\r\n  last  \r\n");
  unit->close();
  EXPECT_EQ(dir.read("report.txt"), "new\r\n\r\n  last  \r\n");
}

TEST(CutRule, ReadsNeverCut) {
  ScratchDir dir;
  dir.write("data.txt", "a\nb\nc\n");
  auto unit = Unit::open_file(4, dir.file("data.txt"), ConnectStatus::unknown);
  EXPECT_EQ(unit->read_record(), "a");
  unit->close();
  EXPECT_EQ(dir.read("data.txt"), "a\nb\nc\n");
}

TEST(CutRule, RewindBeforeTheFirstWriteLeavesOnlyTheNewRecords) {
  ScratchDir dir;
  dir.write("weights.dat", "w1\nw2\nw3\n");
  auto unit = Unit::open_file(8, dir.file("weights.dat"), ConnectStatus::unknown);
  EXPECT_EQ(unit->read_record(), "w1");
  EXPECT_EQ(unit->read_record(), "w2");
  unit->rewind();
  EXPECT_EQ(unit->read_record(), "w1");
  // The position is back at the start, so the cut of the first write falls at offset 0 and even
  // the records already read disappear.
  unit->rewind();
  unit->write_record("final");
  EXPECT_EQ(dir.read("weights.dat"), "final\r\n");
}

TEST(CutRule, RewindAfterWritesDoesNotCutAgain) {
  ScratchDir dir;
  auto unit = Unit::open_file(8, dir.file("weights.dat"), ConnectStatus::unknown);
  unit->write_record("one");
  unit->write_record("two");
  unit->rewind();
  EXPECT_EQ(unit->read_record(), "one");
  unit->rewind();
  // The first record is written over; the cut happened once, at "one".
  unit->write_record("ONE");
  EXPECT_EQ(dir.read("weights.dat"), "ONE\r\ntwo\r\n");
}

TEST(CutRule, EveryConnectionCutsAfresh) {
  ScratchDir dir;
  auto first = Unit::open_file(2, dir.file("log.dat"), ConnectStatus::unknown);
  first->write_record("first run");
  // The close has to come first, since a file still held by one connection refuses the next.
  first->close();
  auto second = Unit::open_file(2, dir.file("log.dat"), ConnectStatus::old_file);
  // The cut is remembered per connection, not per file: this first write removes "first run"
  // although the earlier unit had already made its own cut.
  second->write_record("2");
  EXPECT_EQ(dir.read("log.dat"), "2\r\n");
}

TEST(Connection, UnknownCreatesAMissingFileEmpty) {
  ScratchDir dir;
  auto unit = Unit::open_file(7, dir.file("error.dat"), ConnectStatus::unknown);
  EXPECT_TRUE(dir.exists("error.dat"));
  EXPECT_EQ(dir.read("error.dat"), "");
  EXPECT_FALSE(unit->read_record().has_value());
  EXPECT_EQ(unit->file_name(), dir.file("error.dat"));
  // Having met the end of the empty file does not prevent a write.
  unit->write_record("first");
  EXPECT_EQ(dir.read("error.dat"), "first\r\n");
}

TEST(Connection, FailureCarriesTheNumberTheFullPathAndTheSystemError) {
  ScratchDir dir;
  try {
    // The name has blanks around it and a detour through sub, while the error is expected to carry
    // the trimmed and normalised path.
    Unit::open_file(1, "  " + dir.file("sub/../missing.par") + "  ", ConnectStatus::old_file);
    FAIL() << "connected a missing file";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::file_not_found);
    EXPECT_EQ(error.unit(), 1);
    EXPECT_EQ(error.file_name(), dir.file("missing.par"));
    EXPECT_EQ(error.system_error(), ENOENT);
  }
  EXPECT_FALSE(dir.exists("missing.par"));
}

TEST(Connection, SecondConnectionOfALockedFileFails) {
  ScratchDir dir;
  auto first = Unit::open_file(2, dir.file("shared.dat"), ConnectStatus::unknown);
  try {
    // Both connections live in one process, so the lock must work between two opens of the same
    // process. EWOULDBLOCK below shows that the second is refused at once instead of waiting for
    // the first.
    Unit::open_file(3, dir.file("shared.dat"), ConnectStatus::unknown);
    FAIL() << "connected a file held by another connection";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::open_failure);
    EXPECT_EQ(error.unit(), 3);
    EXPECT_EQ(error.system_error(), EWOULDBLOCK);
  }
  first->close();
  // Closed: free again.
  EXPECT_NO_THROW(Unit::open_file(3, dir.file("shared.dat"), ConnectStatus::unknown));
}

TEST(Connection, DeviceFilesAreNeitherCutNorLocked) {
  auto null_device = Unit::open_file(2, "/dev/null", ConnectStatus::old_file);
  EXPECT_NO_THROW(null_device->write_record("into nothing"));
  EXPECT_FALSE(null_device->read_record().has_value());
  // The first unit is still connected here, so this would fail if devices were locked like
  // ordinary files.
  auto again = Unit::open_file(3, "/dev/null", ConnectStatus::old_file);
  EXPECT_NO_THROW(again->write_record("twice"));
}

// A FIFO is opened at its first use, in that direction only: its reader sees
// the end of the file when the unit is closed.
TEST(Connection, FifoIsOpenedForWritingOnlyAtTheFirstWrite) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  // No reader exists yet, and opening a FIFO for writing normally waits for one, so connecting
  // here must not open it that way.
  auto unit = Unit::open_file(2, dir.file("pipe"), ConnectStatus::old_file);
  std::string received;
  // Reading needs its own thread: it blocks until a writer opens the FIFO and goes on until the
  // end of the file.
  std::thread reader([&] { received = test_support::read_file(dir.file("pipe")); });
  unit->write_record("through the pipe");
  unit->write_record("and again");
  // Must come before the join, because the reader sees its end only when the writing side is
  // closed; the other way round the test would hang. After the join, received can be read without
  // a race.
  unit->close();
  reader.join();
  EXPECT_EQ(received, "through the pipe\r\nand again\r\n");
}

TEST(Connection, WriteToAFullDeviceIsAWriteError) {
  // Connecting succeeds, as /dev/full refuses only writes, with ENOSPC. The error has to come from
  // write_record itself, not from a later close.
  auto unit = Unit::open_file(2, "/dev/full", ConnectStatus::old_file);
  try {
    unit->write_record("x");
    FAIL() << "wrote to a full device";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.number(), ErrorNumber::write_error);
    EXPECT_EQ(error.file_name(), "/dev/full");
    EXPECT_EQ(error.system_error(), ENOSPC);
  }
}

}  // namespace
