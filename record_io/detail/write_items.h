#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "record_io/detail/format_walk.h"
#include "record_io/fixed_text.h"
#include "record_io/format.h"
#include "record_io/items.h"

namespace record_io::detail {

// What the compiler knows of a write item: its kind, and whether it is a
// row whose length only the run knows.
struct ItemShape {
  ItemKind kind;
  bool row;
};

template <class T>
struct ItemShapeOf {
  static_assert(!std::is_same_v<T, T>,
                "not an item of a write: an integer, a single, a double, a text or a row of one of them");
};
template <>
struct ItemShapeOf<std::int32_t> {
  static constexpr ItemShape value{ItemKind::integer, false};
};
template <>
struct ItemShapeOf<float> {
  static constexpr ItemShape value{ItemKind::single, false};
};
template <>
struct ItemShapeOf<double> {
  static constexpr ItemShape value{ItemKind::double_precision, false};
};
template <>
struct ItemShapeOf<std::string_view> {
  static constexpr ItemShape value{ItemKind::text, false};
};
template <>
struct ItemShapeOf<std::string> : ItemShapeOf<std::string_view> {};
template <>
struct ItemShapeOf<const char*> : ItemShapeOf<std::string_view> {};
template <std::size_t N>
struct ItemShapeOf<char[N]> : ItemShapeOf<std::string_view> {};
template <std::size_t N>
struct ItemShapeOf<FixedText<N>> : ItemShapeOf<std::string_view> {};
template <class T, std::size_t Extent>
struct ItemShapeOf<std::span<T, Extent>> {
  static constexpr ItemShape value{ItemShapeOf<std::remove_const_t<T>>::value.kind, true};
};

// Not constexpr: reaching it while a write's items are checked at compile
// time makes the program ill-formed, and the compiler names the reason.
inline void write_items_do_not_fit(const char* /*why*/) {}

consteval bool has_descriptor_for(const Format& format, ItemKind kind) {
  for (const FormatNode& node : format.nodes())
    if (node.kind == FormatNode::Kind::data && descriptor_takes(node.descriptor, kind)) return true;
  return false;
}

// Walks the format as the write will: each scalar item meets the descriptor
// that will take it. From the first row on, where an element lands depends on
// the row's length, so each item left needs at least a descriptor of its kind.
template <std::size_t N>
consteval void check_write_items(const Format& format, const std::array<ItemShape, N>& items) {
  FormatWalk walk(format);
  std::size_t i = 0;
  for (; i < N && !items[i].row; ++i) {
    for (;;) {
      const FormatNode* node = walk.next();
      if (node == nullptr) {
        if (!format.reversion_has_data_descriptor())
          write_items_do_not_fit("items are left where the format takes no more");
        walk.revert();
      } else if (node->kind == FormatNode::Kind::data) {
        if (!descriptor_takes(node->descriptor, items[i].kind))
          write_items_do_not_fit("an item is not of the kind its descriptor takes");
        break;
      }
    }
  }
  for (; i < N; ++i)
    if (!has_descriptor_for(format, items[i].kind))
      write_items_do_not_fit("no descriptor of the format takes an item of this kind");
}

}  // namespace record_io::detail
