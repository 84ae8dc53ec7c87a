#pragma once

#include <initializer_list>
#include <span>

#include "record_io/items.h"

namespace record_io {

// The list-directed write: integers in 12 columns, singles in 15, doubles
// in 24, texts as they stand; records of at most 80 columns. Every call
// writes at least one record.
void write_list(int unit, std::span<const OutItem> items);
inline void write_list(int unit, std::initializer_list<OutItem> items = {}) {
  write_list(unit, std::span<const OutItem>(items.begin(), items.size()));
}

}  // namespace record_io
