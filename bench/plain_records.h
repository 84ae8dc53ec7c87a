#pragma once

// What the plain programs of the bench share: records written with one
// write(2) each as they end, the few fields they write, and the reading of
// the bench's files. Plain code of their own, none of record_io's.

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plain {

[[noreturn]] inline void give_up(const std::string& why) {
  std::fprintf(stderr, "plain: %s\n", why.c_str());
  std::exit(1);
}

// One record in the making, written with one write when it ends.
class Record {
 public:
  explicit Record(int descriptor) : descriptor_(descriptor) {}
  std::string& text() { return text_; }
  void end() {
    text_ += "\r\n";
    for (std::string_view rest = text_; !rest.empty();) {
      ssize_t n = ::write(descriptor_, rest.data(), rest.size());
      if (n <= 0) give_up("a write failed");
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    text_.clear();
  }

 private:
  int descriptor_;
  std::string text_;
};

inline std::string padded(std::string_view text, std::size_t n) {
  std::string field(text.substr(0, std::min(n, text.size())));
  field.resize(n, ' ');
  return field;
}

inline std::string integer_field(long value) {
  std::string digits = std::to_string(value);
  return std::string(12 - digits.size(), ' ') + digits;
}

// A single of the echo: 7 significant digits in F11.(7-k) and 4 blanks
// when it rounds to [0.1, 10^7), else 8 in the exponent form, in 15
// columns; zero in the exponent form.
inline void put_single(std::string& out, float value) {
  if (value == 0) {
    out += "  0.0000000E+00";
    return;
  }
  char digits[32];
  char* end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 6).ptr;
  *end = '\0';
  const int exponent = std::atoi(std::strchr(digits, 'e') + 1);
  if (exponent >= -1 && exponent < 7) {
    end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6 - exponent).ptr;
    if (exponent == 6) *end++ = '.';
    const auto length = static_cast<std::size_t>(end - digits);
    out.append(11 - length, ' ');
    out.append(digits, length);
    out.append(4, ' ');
    return;
  }
  end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 7).ptr;
  *end = '\0';
  char* e = std::strchr(digits, 'e');
  const int power = std::atoi(e + 1);
  std::snprintf(e, static_cast<std::size_t>(digits + sizeof digits - e), "E%c%02d", power < 0 ? '-' : '+',
                std::abs(power));
  const std::size_t length = std::strlen(digits);
  out.append(15 - length, ' ');
  out.append(digits, length);
}

// Fw.d of a value from 0 to below 10^(w-d-1), halves up: the value times
// 10^d is exact in a double for a single and d up to 8.
inline void put_fixed(std::string& out, int w, int d, float value) {
  const double scale = std::pow(10.0, d);
  const auto scaled = static_cast<long>(std::floor(static_cast<double>(value) * scale + 0.5));
  const auto unit = static_cast<long>(scale);
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%ld.%0*ld", scaled / unit, d, scaled % unit);
  out.append(static_cast<std::size_t>(w - length), ' ');
  out.append(text, static_cast<std::size_t>(length));
}

// The lines of a file, one at a time.
class Lines {
 public:
  explicit Lines(const std::string& name) : in_(name) {
    if (!in_) give_up("cannot read " + name);
  }
  std::string_view next() {
    if (!std::getline(in_, line_)) give_up("a file ends too early");
    return line_;
  }

 private:
  std::ifstream in_;
  std::string line_;
};

// The reals of a line from `at` on, as many as `values` holds; the rest of
// the row from the lines after it. Returns where the line's reals end.
inline const char* read_reals(Lines& lines, std::string_view line, std::span<float> values) {
  const char* at = line.data();
  const char* end = line.data() + line.size();
  for (float& v : values) {
    for (;;) {
      while (at < end && (*at == ' ' || *at == '\t' || *at == ',' || *at == '\r')) ++at;
      if (at < end) break;
      line = lines.next();
      at = line.data();
      end = line.data() + line.size();
    }
    auto result = std::from_chars(at, end, v);
    if (result.ec != std::errc()) give_up("not a real: " + std::string(at, end));
    at = result.ptr;
  }
  return at;
}

// A parameter record: its value and its quoted remark.
struct Parameter {
  std::string value;
  std::string remark;
};

inline Parameter parameter(std::string_view line) {
  std::size_t value_end = line.find_first_of(" \t");
  std::size_t open = line.find('\'');
  std::size_t close = line.find('\'', open + 1);
  if (open == line.npos || close == line.npos) give_up("a parameter record without its remark");
  return {std::string(line.substr(0, value_end)), std::string(line.substr(open + 1, close - open - 1))};
}

}  // namespace plain
