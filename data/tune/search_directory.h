#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "data/tune/halving.h"
#include "data/tune/search_record.h"
#include "network/weight_set.h"

namespace data::tune {

// NAME.tune.d, the directory of a search: its record ("search"), the start
// weights of every hidden count and start ("start-H-K.wts", in the weight
// file's layout), one result file per trial and budget, and the lock that
// keeps a second search of NAME out while one runs. There is no database:
// each file is written whole under a hidden name and then takes its own.
class SearchDirectory {
 public:
  explicit SearchDirectory(const std::string& name);
  ~SearchDirectory();
  SearchDirectory(const SearchDirectory&) = delete;
  SearchDirectory& operator=(const SearchDirectory&) = delete;

  static std::string path_for(const std::string& name) { return name + ".tune.d"; }
  const std::string& path() const { return path_; }
  // The directory open, for files made in it.
  int descriptor() const { return directory_; }
  std::string file(const std::string& entry) const { return path_ + "/" + entry; }

  bool exists() const;
  // Makes the directory where it is missing and takes its lock: why not,
  // or nothing ("a search of NAME is running" when another holds it).
  std::optional<std::string> open_and_lock();
  // Opens an existing directory without its lock, as a cluster's task does.
  std::optional<std::string> open_unlocked();
  // Removes every entry but the lock: a search begins anew.
  std::optional<std::string> clear();
  // Removes the whole directory (nothing written: a search refused at its start).
  void remove();

  std::optional<SearchRecord> record() const;
  std::optional<std::string> write_record(const SearchRecord& record);

  // Start k of hidden count h: made (drawn, written, read back) where the
  // file is missing, read as it stands otherwise.
  std::variant<network::WeightSet, std::string> start(network::NetworkShape shape, std::size_t start_number);
  static std::string start_file(std::int32_t hidden, std::size_t start_number);

  std::optional<std::string> write_result(const TrialResult& result);
  // Every result file of the search; a file that is not one is left out.
  Results results(const SearchSpace& space, network::NetworkShape shape) const;

  // A small file of the directory's, written whole; why not, or nothing.
  std::optional<std::string> write_file(const std::string& entry, const std::string& bytes);
  std::optional<std::string> read_file(const std::string& entry) const;

 private:
  std::string path_;
  int directory_ = -1;
  int lock_ = -1;
};

}  // namespace data::tune
