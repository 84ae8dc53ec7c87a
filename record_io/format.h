#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace record_io {

// Not constexpr: reaching it while a format is parsed at compile time makes
// the program ill-formed, and the compiler names the reason.
inline void format_is_malformed(const char* /*why*/) {}

// One item of a parsed format.
struct FormatNode {
  enum class Kind : std::uint8_t { literal, skip, slash, data, group_open, group_close };
  Kind kind = Kind::literal;
  char descriptor = 0;    // 'I', 'F', 'E' or 'A' for data
  int repeat = 1;         // data and group_open
  int width = 0;          // w of a data descriptor, n of nX
  int digits = 0;         // d of Fw.d and Ew.d
  int partner = 0;        // group_open: its group_close
  std::string_view text;  // literal
};

// A record layout in descriptor notation, such as (2X,F7.5,16X,F7.5).
// Formats are constants of the programs: the constructor parses the notation
// when the program is compiled, so a malformed format does not compile.
class Format {
 public:
  static constexpr int capacity = 48;

  consteval Format(const char* source) : source_(source) {
    std::size_t at = 0;
    skip_blanks(at);
    if (at >= source_.size() || source_[at] != '(') format_is_malformed("a format begins with (");
    parse_group(at, 1);
    skip_blanks(at);
    if (at != source_.size()) format_is_malformed("text after the closing parenthesis");
    find_reversion_point();
  }

  constexpr std::span<const FormatNode> nodes() const { return {nodes_.data(), static_cast<std::size_t>(size_)}; }
  // Where the format continues when items remain at its closing parenthesis:
  // the opening parenthesis of its rightmost group at the outermost level,
  // or the whole format (node 0) when it has no group.
  constexpr int reversion_point() const { return reversion_point_; }
  // Whether the part from the reversion point on consumes items: without
  // one, items left at the closing parenthesis would never be used up.
  constexpr bool reversion_has_data_descriptor() const { return reversion_has_data_; }

 private:
  static constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

  consteval void skip_blanks(std::size_t& at) const {
    while (at < source_.size() && source_[at] == ' ') ++at;
  }

  consteval int number(std::size_t& at) const {
    if (at >= source_.size() || !is_digit(source_[at])) format_is_malformed("a number is missing");
    int value = 0;
    while (at < source_.size() && is_digit(source_[at])) {
      value = value * 10 + (source_[at] - '0');
      if (value > 1'000'000) format_is_malformed("a number is too large");
      ++at;
    }
    return value;
  }

  consteval int add(FormatNode node) {
    if (size_ == capacity) format_is_malformed("too many format items");
    nodes_[static_cast<std::size_t>(size_)] = node;
    return size_++;
  }

  // Parses "(" item, item, ... ")" starting at the opening parenthesis.
  consteval void parse_group(std::size_t& at, int repeat) {
    FormatNode open{};
    open.kind = FormatNode::Kind::group_open;
    open.repeat = repeat;
    int open_index = add(open);
    ++at;  // past "("
    bool expect_item = true;
    for (;;) {
      skip_blanks(at);
      if (at >= source_.size()) format_is_malformed("a group is not closed");
      char c = source_[at];
      if (c == ')') {
        if (expect_item && size_ - 1 != open_index) format_is_malformed("an item is missing before )");
        ++at;
        break;
      }
      if (c == ',') {
        if (expect_item) format_is_malformed("an item is missing before ,");
        expect_item = true;
        ++at;
        continue;
      }
      if (c == '/') {
        FormatNode slash{};
        slash.kind = FormatNode::Kind::slash;
        add(slash);
        ++at;
        expect_item = false;
        continue;  // a slash needs no comma around it
      }
      if (!expect_item) format_is_malformed("a comma is missing between items");
      parse_item(at);
      expect_item = false;
    }
    FormatNode close{};
    close.kind = FormatNode::Kind::group_close;
    int close_index = add(close);
    nodes_[static_cast<std::size_t>(open_index)].partner = close_index;
  }

  consteval void parse_item(std::size_t& at) {
    char c = source_[at];
    if (c == '"') {
      std::size_t end = source_.find('"', at + 1);
      if (end == std::string_view::npos) format_is_malformed("a literal is not closed");
      FormatNode literal{};
      literal.kind = FormatNode::Kind::literal;
      literal.text = source_.substr(at + 1, end - at - 1);
      add(literal);
      at = end + 1;
      return;
    }
    int repeat = 1;
    bool counted = is_digit(c);
    if (counted) {
      repeat = number(at);
      skip_blanks(at);
      if (at >= source_.size()) format_is_malformed("a descriptor is missing");
      c = source_[at];
    }
    if (c == '(') {
      if (repeat < 1) format_is_malformed("a repeat count is at least 1");
      parse_group(at, repeat);
      return;
    }
    if (c == 'X' || c == 'x') {
      if (!counted) format_is_malformed("X needs its count of columns");
      FormatNode skip{};
      skip.kind = FormatNode::Kind::skip;
      skip.width = repeat;
      add(skip);
      ++at;
      return;
    }
    char descriptor = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (descriptor != 'I' && descriptor != 'F' && descriptor != 'E' && descriptor != 'A')
      format_is_malformed("an unknown descriptor");
    if (repeat < 1) format_is_malformed("a repeat count is at least 1");
    ++at;
    FormatNode data{};
    data.kind = FormatNode::Kind::data;
    data.descriptor = descriptor;
    data.repeat = repeat;
    data.width = number(at);
    if (data.width < 1) format_is_malformed("a field is at least one column wide");
    if (descriptor == 'F' || descriptor == 'E') {
      if (at >= source_.size() || source_[at] != '.') format_is_malformed("F and E need .d");
      ++at;
      data.digits = number(at);
    }
    add(data);
  }

  consteval void find_reversion_point() {
    // Node 0 opens the whole format; its direct children are the outermost level.
    int last = nodes_[0].partner;
    for (int i = 1; i < last; ++i) {
      const FormatNode& node = nodes_[static_cast<std::size_t>(i)];
      if (node.kind == FormatNode::Kind::group_open) {
        reversion_point_ = i;
        i = node.partner;
      }
    }
    for (int i = reversion_point_; i < last; ++i)
      if (nodes_[static_cast<std::size_t>(i)].kind == FormatNode::Kind::data) reversion_has_data_ = true;
  }

  std::string_view source_;
  std::array<FormatNode, capacity> nodes_{};
  int size_ = 0;
  int reversion_point_ = 0;
  bool reversion_has_data_ = false;
};

}  // namespace record_io
