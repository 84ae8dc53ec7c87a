// The free-form read and the (A20) read on records the fuzzer makes.
//
// Even first byte: the rest is a unit's file, read by one of the item mixes
// the programs use (parameter records, pattern rows, weight rows, dataset
// rows with labels, the console answer, the (A20) read); a read ends or
// fails only with end of file (24), a syntax error (59) or a conversion
// error (64).
//
// Odd first byte: the rest chooses values, their kinds and their written
// forms (exponent letters, the sign form of an exponent, repeat factors,
// null values, blanks, commas and record breaks); one read of them must give
// every item exactly the value strtod, strtof or the integer's digits give.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/scratch_file.h"
#include "record_io/connection.h"
#include "record_io/detail/run_time_error.h"
#include "record_io/fixed_text.h"
#include "record_io/free_read.h"

namespace {

using record_io::FixedText;
using record_io::InItem;
using record_io::detail::ErrorNumber;
using record_io::detail::RunTimeError;

constexpr int unit = 10;

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "free_read_fuzz: %s\n", what);
  std::abort();
}

void connect_scratch() { record_io::connect(unit, fuzz::scratch_file(), record_io::ConnectStatus::old_file); }

// --- the programs' item mixes on raw records ----------------------------------

void read_mix(unsigned mix) {
  switch (mix % 8) {
    case 0: {  // a parameter record of a file name
      FixedText<20> name, remark;
      record_io::read_free(unit, {name, remark});
      break;
    }
    case 1: {  // Eta, Alpha, the Error Tolerance
      double value = 0;
      FixedText<20> remark;
      record_io::read_free(unit, {value, remark});
      break;
    }
    case 2: {  // a count
      std::int32_t count = 0;
      FixedText<20> remark;
      record_io::read_free(unit, {count, remark});
      break;
    }
    case 3: {  // the pattern file: its title, then rows of inputs and targets
      FixedText<60> title;
      record_io::read_free(unit, {title});
      float x[4], t[2];
      for (int p = 0; p < 3; ++p) record_io::read_free(unit, {std::span<float>(x), std::span<float>(t)});
      break;
    }
    case 4: {  // weight rows, one read each
      float hidden[7], output[3], u1[3], u2[1];
      record_io::read_free(unit, {std::span<float>(hidden)});
      record_io::read_free(unit, {std::span<float>(output)});
      record_io::read_free(unit, {std::span<float>(u1)});
      record_io::read_free(unit, {std::span<float>(u2)});
      break;
    }
    case 5: {  // dataset rows with their labels
      float x[3];
      FixedText<10> label;
      for (int d = 0; d < 3; ++d) record_io::read_free(unit, {std::span<float>(x), label});
      break;
    }
    case 6: {  // the RANDOMIZE answer
      std::int32_t answer = 0;
      record_io::read_free(unit, {answer});
      break;
    }
    case 7: {  // the typed file name, then a free-form read after it
      FixedText<20> name;
      record_io::read_a20(unit, name);
      std::int32_t answer = 0;
      record_io::read_free(unit, {answer});
      break;
    }
  }
}

void fuzz_raw(fuzz::ByteSource& in) {
  unsigned mix = in.byte();
  fuzz::write_scratch(in.rest());
  connect_scratch();
  try {
    read_mix(mix);
  } catch (const RunTimeError& error) {
    ErrorNumber n = error.number();
    if (n != ErrorNumber::end_of_file && n != ErrorNumber::list_syntax_error &&
        n != ErrorNumber::input_conversion_error)
      finding(error.report().c_str());
  }
  record_io::disconnect(unit);
}

// --- values written in every form, read back exactly -----------------------------

enum class Kind { integer, single, double_precision };

struct Item {
  Kind kind;
  bool null = false;
  std::int32_t expected_integer = 0;
  float expected_single = 0;
  double expected_double = 0;
  bool overflows = false;  // the written value is beyond the item's range
};

// A float or double in C's form with the exponent letter 'e', then one of
// the forms the read takes: another letter, or the sign form (1.5-03).
std::string real_text(fuzz::ByteSource& in, double value, bool single) {
  char text[64];
  unsigned style = in.byte();
  int precision = static_cast<int>(in.byte() % (single ? 10 : 18));
  if (style % 3 == 0) {
    std::snprintf(text, sizeof text, "%.*e", precision, value);
  } else if (style % 3 == 1 || std::fabs(value) > 1e15 || (value != 0 && std::fabs(value) < 1e-6)) {
    std::snprintf(text, sizeof text, "%.*g", precision + 1, value);
  } else {
    std::snprintf(text, sizeof text, "%.*f", precision, value);
  }
  return text;
}

std::string written_form(fuzz::ByteSource& in, std::string c_text) {
  unsigned form = in.byte() % 8;
  std::size_t e = c_text.find('e');
  if (e != std::string::npos) {
    static const char letters[] = {'e', 'E', 'd', 'D', 'q', 'Q'};
    if (form < 6) {
      c_text[e] = letters[form];
    } else if (c_text[e + 1] == '-' || c_text[e + 1] == '+') {
      c_text.erase(e, 1);  // the sign form of the exponent
    }
  }
  if (c_text[0] != '-' && in.byte() % 4 == 0) c_text.insert(0, "+");
  return c_text;
}

std::string separator(fuzz::ByteSource& in, bool comma) {
  static const char* const plain[] = {" ", "  ", "\t", "\n", " \r\n", "\n\n  "};
  static const char* const with_comma[] = {",", ", ", " ,", ",\n", "\n,", " , "};
  unsigned choice = in.byte() % 6;
  return comma ? with_comma[choice] : plain[choice];
}

void fuzz_values(fuzz::ByteSource& in) {
  std::size_t count = in.byte() % 12 + 1;
  std::vector<Item> items;
  std::vector<std::string> tokens;
  while (items.size() < count && !in.empty()) {
    Item item;
    item.kind = static_cast<Kind>(in.byte() % 3);
    std::string c_text;
    unsigned shape = in.byte();
    if (shape % 11 == 0) {
      item.null = true;
      items.push_back(item);
      tokens.emplace_back();
      continue;
    }
    if (shape % 11 == 1) {  // a logical value
      bool truth = in.byte() % 2 == 0;
      static const char* const trues[] = {"T", ".TRUE.", "t", "Tuesday"};
      static const char* const falses[] = {"F", ".false.", "f", "FALSE"};
      c_text = truth ? trues[in.byte() % 4] : falses[in.byte() % 4];
      item.expected_integer = truth ? -1 : 0;
      item.expected_single = truth ? -1.0f : 0.0f;
      item.expected_double = truth ? -1.0 : 0.0;
    } else if (item.kind == Kind::integer) {
      item.expected_integer = in.bits<std::int32_t>();
      c_text = std::to_string(item.expected_integer);
      if (c_text[0] != '-' && in.byte() % 4 == 0) c_text.insert(0, "+");
    } else if (item.kind == Kind::single) {
      float value = in.bits<float>();
      if (!std::isfinite(value)) value = 0.5f;
      std::string text = real_text(in, value, true);
      errno = 0;
      item.expected_single = std::strtof(text.c_str(), nullptr);
      item.overflows = std::isinf(item.expected_single);
      c_text = written_form(in, text);
    } else {
      double value = in.bits<double>();
      if (!std::isfinite(value)) value = 0.25;
      std::string text = real_text(in, value, false);
      item.expected_double = std::strtod(text.c_str(), nullptr);
      item.overflows = std::isinf(item.expected_double);
      c_text = written_form(in, text);
    }
    // A repeat factor for the next items of the same kind.
    unsigned repeat = in.byte() % 8 == 0 ? 2 + in.byte() % 3 : 1;
    if (repeat > 1) c_text = std::to_string(repeat) + "*" + c_text;
    tokens.push_back(c_text);
    items.push_back(item);
    for (unsigned r = 1; r < repeat; ++r) {
      items.push_back(item);
      tokens.emplace_back();  // served by the repeat factor
    }
  }
  if (items.empty()) return;

  // The record text: a null value stands between two commas, or first
  // before one; a repeat factor's copies take no text.
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i].null && tokens[i].empty()) continue;  // a repeated copy
    std::size_t next = i + 1;
    while (next < items.size() && !items[next].null && tokens[next].empty()) ++next;
    bool next_null = next < items.size() && items[next].null;
    text += tokens[i];
    text += separator(in, items[i].null || next_null);
  }
  text += "\n";

  constexpr std::int32_t kept_integer = 123454321;
  constexpr float kept_single = 1234.5f;
  constexpr double kept_double = -9876.5;
  std::vector<std::int32_t> integers(items.size(), kept_integer);
  std::vector<float> singles(items.size(), kept_single);
  std::vector<double> doubles(items.size(), kept_double);
  std::vector<InItem> list;
  for (std::size_t i = 0; i < items.size(); ++i) {
    switch (items[i].kind) {
      case Kind::integer: list.emplace_back(integers[i]); break;
      case Kind::single: list.emplace_back(singles[i]); break;
      case Kind::double_precision: list.emplace_back(doubles[i]); break;
    }
  }
  bool overflow_expected = false;
  for (const Item& item : items) overflow_expected = overflow_expected || item.overflows;

  fuzz::write_scratch(text);
  connect_scratch();
  bool failed = false;
  try {
    record_io::read_free(unit, list);
  } catch (const RunTimeError& error) {
    failed = true;
    if (!overflow_expected || error.number() != ErrorNumber::input_conversion_error) {
      std::fprintf(stderr, "records:\n%s", text.c_str());
      finding(error.report().c_str());
    }
  }
  record_io::disconnect(unit);
  if (overflow_expected) {
    if (!failed) finding("a value beyond the item's range was taken");
    return;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    bool same = true;
    switch (item.kind) {
      case Kind::integer: same = integers[i] == (item.null ? kept_integer : item.expected_integer); break;
      case Kind::single: {
        float want = item.null ? kept_single : item.expected_single;
        same = std::memcmp(&singles[i], &want, sizeof want) == 0;
        break;
      }
      case Kind::double_precision: {
        double want = item.null ? kept_double : item.expected_double;
        same = std::memcmp(&doubles[i], &want, sizeof want) == 0;
        break;
      }
    }
    if (!same) {
      std::fprintf(stderr, "records:\n%sitem %zu\n", text.c_str(), i + 1);
      finding("an item does not hold the value its digits say");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteSource in(data, size);
  if (in.byte() % 2 == 0) {
    fuzz_raw(in);
  } else {
    fuzz_values(in);
  }
  return 0;
}
