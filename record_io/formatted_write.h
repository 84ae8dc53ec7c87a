#pragma once

#include <array>
#include <span>
#include <type_traits>

#include "record_io/detail/write_items.h"
#include "record_io/format.h"
#include "record_io/items.h"

namespace record_io {

// A format checked against the items of one write when the program is
// compiled: every scalar item is of the kind its descriptor takes, and a row
// is of a kind some descriptor takes. Made from a Format constant where
// `write_formatted` is called.
template <class... Items>
class CheckedFormat {
 public:
  consteval CheckedFormat(const Format& format) : format_(format) {
    detail::check_write_items(format, std::array<detail::ItemShape, sizeof...(Items)>{
                                          detail::ItemShapeOf<std::remove_cvref_t<Items>>::value...});
  }
  const Format& format() const { return format_; }

 private:
  Format format_;
};

namespace detail {
// The write itself; the kinds of the row elements are checked again as they
// are written (error 61).
void write_formatted_items(int unit, const Format& format, std::span<const OutItem> items);
}  // namespace detail

// The formatted write: performs the format over the items, from a new
// record on, and writes every record it ends. Every call writes at least one
// record.
template <class... Items>
void write_formatted(int unit, CheckedFormat<std::type_identity_t<Items>...> format, const Items&... items) {
  const std::array<OutItem, sizeof...(Items)> list{OutItem(items)...};
  detail::write_formatted_items(unit, format.format(), list);
}

}  // namespace record_io
