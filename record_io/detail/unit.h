#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_io/connection.h"
#include "record_io/detail/file_place.h"
#include "record_io/detail/file_replacement.h"
#include "record_io/detail/new_file.h"
#include "record_io/detail/output_record.h"
#include "record_io/detail/run_time_error.h"

namespace record_io::detail {

// A numbered connection to a file or to the console. It reads records in
// order, handing back what it read ahead before a write, and writes every
// record with one system call the moment it ends.
class Unit {
 public:
  // Connects `number` to the named file (name rules, read-only fallback,
  // advisory lock, the error table); throws on failure.
  static std::unique_ptr<Unit> open_file(int number, std::string_view name, ConnectStatus status);
  // The console units on standard input and output.
  static std::unique_ptr<Unit> console(int number, int descriptor, std::string name);
  // Connects `number` to a new file that is to take the name `name` in the
  // directory open on `directory` (a NewFile); throws on failure with the
  // error table's number for the refusal.
  static std::unique_ptr<Unit> open_new_file(int number, int directory, std::string_view name);
  // Connects `number` for a check: the name rules and the error table as
  // above, but read-only, never creating and never locking the file.
  static std::unique_ptr<Unit> open_for_inspection(int number, std::string_view name);

  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
  ~Unit();

  int number() const { return number_; }
  const std::string& file_name() const { return file_name_; }
  // Records delivered by read_record since the connection or the last
  // rewind: the line number of the last record read.
  std::int64_t records_read() const { return records_read_; }

  // The record a statement on this unit builds; a statement holds the unit.
  OutputRecord& record() { return record_; }
  // Writes the record built, its columns and CR LF, with one system call
  // unless the system takes less, right after the last record read; the
  // first record since the connection ends the file (the cut rule). The
  // record is empty again.
  void end_record();
  // Writes `columns` as one record, as end_record does.
  void write_record(std::string_view columns);
  // The next input record without its line end, or nothing at the end of the
  // file. The view stays valid until the next call on this unit.
  std::optional<std::string_view> read_record();
  // The next read reads the first record, the next write writes it.
  void rewind();
  // Rewinds for records that replace the whole file: they are gathered
  // (FileReplacement) and put in the old file's place at
  // `complete_replacement`, so that the old file stays whole until then.
  // A file that is not a regular one, or is connected read-only, is written
  // as after `rewind`.
  void begin_replacement();
  void complete_replacement();
  // Removes the hidden new files that runs ended without their removal
  // (SIGKILL, a power loss) left of this unit's file, or of `name` in the
  // directory open on `directory`: only while the unit holds its file's
  // lock exclusively, which every run that makes such files holds too.
  void remove_abandoned_files() const;
  void remove_abandoned_files(int directory, std::string_view name) const;
  // A unit of `open_new_file`: puts the file on the disk and renames it over
  // its name, and closes it; on failure the new file is removed first.
  void complete_new_file();
  // Closes the file; the standard streams stay open. A replacement not
  // completed is removed.
  void close();
  bool closed() const { return descriptor_ < 0 && fifo_name_.empty(); }

  // Ends the statement with the error, naming this unit and its file.
  [[noreturn]] void fail(ErrorNumber number, int system_error = 0) const;

  // Held for the whole of a statement; the interrupt handler skips a unit
  // whose transfer is under way.
  std::mutex& transfer_mutex() { return transfer_mutex_; }

 private:
  Unit(int number, int descriptor, std::string file_name, bool read_only, bool regular_file, bool owns_descriptor);
  static std::unique_ptr<Unit> fifo(int number, const std::string& name, std::string path);
  void give_back_read_ahead();
  void open_fifo(int direction, ErrorNumber failure);

  int number_;
  int descriptor_;
  std::string file_name_;
  bool read_only_;
  bool disk_file_;  // a regular file: only these are cut and locked
  bool owns_descriptor_;
  bool cut_pending_;
  // Read-ahead: bytes [begin_, end_) of buffer_ are read but not consumed.
  std::vector<char> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;  // bytes after begin_ known to hold no LF
  bool at_end_of_file_ = false;
  // A FIFO is opened at its first read or write, in that direction only:
  // held open both ways, it would never show its writer's end of file.
  std::string fifo_name_;
  bool locked_exclusively_ = false;
  std::optional<FilePlace> place_;  // of a regular file connected for writing
  std::unique_ptr<FileReplacement> replacement_;
  std::unique_ptr<NewFile> new_file_;  // the file of `open_new_file`, until renamed
  std::int64_t records_read_ = 0;
  OutputRecord record_;
  std::mutex transfer_mutex_;
};

// The full path a unit reports for a file name: the trimmed name made
// absolute against the working directory and normalised lexically (links are
// not resolved; the file need not exist), or the trimmed name itself when
// that would be 256 characters or more or the working directory is unknown.
// An empty name stays empty.
std::string full_path(std::string_view trimmed_name);

// The size of a read-ahead buffer that holds `held` bytes and must take
// `needed`: twice its size, or what is needed where that is more, but no
// more than it holds and `usable` (the memory the run may still use, where
// the machine tells) together. A record that needs more ends the run with
// "insufficient virtual memory" (41) at once, before the machine runs out.
std::size_t grown_buffer_size(std::size_t held, std::size_t needed, std::optional<std::size_t> usable);

// At most the first 256 characters, without leading blanks and without
// trailing blanks and NUL bytes.
std::string_view trim_file_name(std::string_view name);

}  // namespace record_io::detail
