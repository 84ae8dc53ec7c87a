#pragma once

#include <initializer_list>
#include <span>

#include "record_io/format.h"
#include "record_io/items.h"

namespace record_io {

// The formatted write: performs the format over the items, from a new
// record on, and writes every record it ends. Every call writes at least one
// record.
void write_formatted(int unit, const Format& format, std::span<const OutItem> items);
inline void write_formatted(int unit, const Format& format, std::initializer_list<OutItem> items = {}) {
  write_formatted(unit, format, std::span<const OutItem>(items.begin(), items.size()));
}

}  // namespace record_io
