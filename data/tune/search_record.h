#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "data/tune/search_space.h"

namespace data::tune {

// The file "search" in the search's directory: everything the outcome of a
// search depends on, the search space and a fingerprint of the rows it
// trains and validates on, so that a resumed search, a replay and the
// tasks on a cluster work on exactly what the search began with.
struct SearchRecord {
  SearchSpace space;
  std::uint64_t rows_fingerprint = 0;
};
std::string search_record_text(const SearchRecord& record);
std::optional<SearchRecord> read_search_record(const std::string& text);

}  // namespace data::tune
