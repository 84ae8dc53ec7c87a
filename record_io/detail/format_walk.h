#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "record_io/format.h"
#include "record_io/items.h"

namespace record_io::detail {

// A format as a write performs it: the nodes that act on a record, in order,
// with repeats and groups unrolled. Both the write and the compile-time check
// of a write's items walk a format with it.
class FormatWalk {
 public:
  constexpr explicit FormatWalk(const Format& format)
      : nodes_(format.nodes()), reversion_point_(format.reversion_point()) {}

  // The next literal, skip, slash, or data descriptor (once for each of its
  // repeats); nothing at the closing parenthesis of the whole format.
  constexpr const FormatNode* next() {
    for (;;) {
      if (data_left_ > 0) {
        --data_left_;
        return &nodes_[at_];
      }
      ++at_;
      if (at_ == last()) return nullptr;
      const FormatNode& node = nodes_[at_];
      switch (node.kind) {
        case FormatNode::Kind::data: data_left_ = node.repeat; break;
        case FormatNode::Kind::group_open: enter_group(at_); break;
        case FormatNode::Kind::group_close:
          if (--repeats_[depth_ - 1].left > 0)
            at_ = repeats_[depth_ - 1].open;
          else
            --depth_;
          break;
        default: return &node;
      }
    }
  }

  // After the closing parenthesis: the walk goes on at the reversion point.
  constexpr void revert() {
    at_ = static_cast<std::size_t>(reversion_point_);
    if (at_ != 0) enter_group(at_);
  }

 private:
  struct Repeat {
    std::size_t open = 0;
    int left = 0;
  };

  // The closing parenthesis of the whole format is the last node.
  constexpr std::size_t last() const { return nodes_.size() - 1; }
  constexpr void enter_group(std::size_t open) { repeats_[depth_++] = {open, nodes_[open].repeat}; }

  std::span<const FormatNode> nodes_;
  int reversion_point_;
  std::size_t at_ = 0;
  int data_left_ = 0;
  std::array<Repeat, Format::capacity> repeats_{};
  std::size_t depth_ = 0;
};

// Whether a data descriptor takes an item of the kind.
constexpr bool descriptor_takes(char descriptor, ItemKind kind) {
  switch (descriptor) {
    case 'I': return kind == ItemKind::integer;
    case 'F':
    case 'E': return kind == ItemKind::single || kind == ItemKind::double_precision;
    default: return kind == ItemKind::text;
  }
}

}  // namespace record_io::detail
