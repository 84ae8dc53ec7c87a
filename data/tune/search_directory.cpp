/*
 * Keeps a search's files in one directory and reaches them in two ways: by path through path_, and
 * relative to the descriptor directory_. One of the two open functions has to succeed before
 * start, which needs the descriptor; reading and writing the record and the results goes by path.
 * Failures come back as text built from errno or an error_code, and an empty optional means
 * success for the functions that write.
 */
#include "data/tune/search_directory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/tune/result_file.h"
#include "data/tune/start_weights.h"
#include "data/tune/weight_file_io.h"
#include "record_io/new_file_set.h"

namespace data::tune {
namespace {

// Reads errno, so it has to run before another system call can change it.
std::string system_error(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

SearchDirectory::SearchDirectory(const std::string& name) : path_(path_for(name)) {}

// Closing lock_ gives up the flock; the file "lock" itself stays. A descriptor of -1 was not
// opened.
SearchDirectory::~SearchDirectory() {
  if (lock_ >= 0) ::close(lock_);
  if (directory_ >= 0) ::close(directory_);
}

bool SearchDirectory::exists() const {
  std::error_code error;
  return std::filesystem::is_directory(path_, error);
}

std::optional<std::string> SearchDirectory::open_unlocked() {
  directory_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory_ < 0) return system_error(path_);
  return std::nullopt;
}

std::optional<std::string> SearchDirectory::open_and_lock() {
  // EEXIST is accepted so that a search can resume in its directory. If the name belongs to a
  // plain file, O_DIRECTORY makes the open that follows fail.
  if (::mkdir(path_.c_str(), 0777) != 0 && errno != EEXIST) return system_error("cannot make " + path_);
  if (auto why = open_unlocked()) return why;
  lock_ = ::openat(directory_, "lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_ < 0) return system_error(file("lock"));
  // LOCK_NB returns at once instead of waiting. The lock belongs to the open file, not to the
  // file's existence, so a "lock" left by a process that died blocks nobody.
  if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return "a search of this NAME is running (" + file("lock") + " is locked)";
    return system_error(file("lock"));
  }
  return std::nullopt;
}

std::optional<std::string> SearchDirectory::clear() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
    // Removing the locked file would let another process create and lock a new "lock" while this
    // one still holds the old.
    if (entry.path().filename() == "lock") continue;
    std::filesystem::remove_all(entry.path(), error);
    if (error) return path_ + ": " + error.message();
  }
  // A directory that cannot be listed yields no entries, so its error is seen here, after the
  // loop.
  if (error) return path_ + ": " + error.message();
  return std::nullopt;
}

void SearchDirectory::remove() {
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

std::optional<std::string> SearchDirectory::write_file(const std::string& entry, const std::string& bytes) {
  record_io::NewFileSet set(record_io::TakenName::replaced, record_io::LinkedName::replaced);
  std::optional<std::size_t> written = set.add(file(entry));
  std::string failed;
  // The steps run in this order and the first failure skips the rest, so place is not reached
  // unless the bytes were written.
  if (!written || !set.write(*written, bytes) || !set.place(failed)) return system_error(file(entry) + " not written");
  return std::nullopt;
}

std::optional<std::string> SearchDirectory::read_file(const std::string& entry) const {
  std::ifstream in(file(entry), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file gives an empty string, a file that cannot be opened gives nothing.
  return bytes.str();
}

std::optional<SearchRecord> SearchDirectory::record() const {
  std::optional<std::string> text = read_file("search");
  if (!text) return std::nullopt;
  return read_search_record(*text);
}

std::optional<std::string> SearchDirectory::write_record(const SearchRecord& record) {
  return write_file("search", search_record_text(record));
}

std::string SearchDirectory::start_file(std::int32_t hidden, std::size_t start_number) {
  return "start-" + std::to_string(hidden) + "-" + std::to_string(start_number) + ".wts";
}

std::variant<network::WeightSet, std::string> SearchDirectory::start(network::NetworkShape shape,
                                                                     std::size_t start_number) {
  // The name holds the hidden count and the start, so trials that differ in Eta or Alpha alone
  // share one file: hidden 8, start 2 is start-8-2.wts.
  const std::string entry = start_file(shape.hidden, start_number);
  struct stat status {};
  if (::fstatat(directory_, entry.c_str(), &status, 0) != 0)
    if (auto why = write_weight_file(directory_, entry, drawn_start(shape, start_number))) return *why;
  // Fresh weights are read back too, so the first use and a later one get their values the same
  // way.
  return read_weight_file(file(entry), shape);
}

std::optional<std::string> SearchDirectory::write_result(const TrialResult& result) {
  return write_file(result_file_name(result.trial, result.budget), result_text(result));
}

Results SearchDirectory::results(const SearchSpace& space, network::NetworkShape shape) const {
  Results results;
  for (std::size_t t = 1; t <= space.trials(); ++t) {
    network::NetworkShape trial_shape = shape;
    // The hidden count differs between trials and decides which weight rows read_result expects.
    trial_shape.hidden = trial(space, t).values.hidden;
    for (std::int32_t budget : space.budgets) {
      std::optional<std::string> text = read_file(result_file_name(t, budget));
      if (!text) continue;
      std::optional<TrialResult> result = read_result(*text, trial_shape);
      // The numbers inside must agree with the file's name, so a result copied under another
      // trial's name is left out.
      if (result && result->trial == t && result->budget == budget) results.emplace(std::pair{t, budget}, *result);
    }
  }
  return results;
}

}  // namespace data::tune
