// The list-directed and the formatted write of values of every item kind,
// checked against a layout and a rounding reference written here, built on
// the exact decimal expansion (halves away from zero); then the written
// records read back by the free-form read must give every value its digits
// say (strtof, strtod).
//
// First byte 0 (mod 3): a list-directed write of a mix of integers,
// singles, doubles and texts: field widths, the 80-column rule, a blank
// before a text that opens a record. 1: a formatted write under one of a
// table of formats with I, F, E and A fields, by walking the format and by
// its plan, as the programs write. 2: the two ways to a real's digits
// (integer arithmetic, and to_chars with the halfway test) on a single or
// double of the input's bits and on a value exactly halfway at the digits
// kept, an odd multiple of 2^-(q+1) for q places.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/scratch_file.h"
#include "record_io/connection.h"
#include "record_io/detail/decimal_rounding.h"
#include "record_io/detail/run_time_error.h"
#include "record_io/format.h"
#include "record_io/formatted_write.h"
#include "record_io/free_read.h"
#include "record_io/items.h"
#include "record_io/list_write.h"
#include "reference_fields.h"

namespace {

using record_io::Format;
using record_io::InItem;
using record_io::ItemKind;
using record_io::OutItem;
using record_io::detail::RunTimeError;
using namespace test_support;

// The one unit that each connect, write, read and disconnect here goes through. No function leaves
// it connected when it returns, so the next one can connect it again.
constexpr int unit = 11;
constexpr std::size_t line_limit = 80;

// Ends the process with abort, which a libFuzzer run reports as a crash and keeps the input for.
// Callers therefore never go on after a mismatch.
[[noreturn]] void finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "writes_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// Writes with `write`, then gives the file's bytes.
template <class Write>
std::string written(Write write) {
  record_io::connect(unit, fuzz::scratch_file(), record_io::ConnectStatus::unknown);
  // An error raised by the library is itself a finding: the values may be NaN, infinite or too
  // wide for their field, and a write is still expected to finish with some record.
  try {
    write();
  } catch (const RunTimeError& error) {
    finding("a write failed", error.report());
  }
  // The bytes are read through a separate stream, so the unit is let go first. The whole file is
  // returned, so anything left over from a longer earlier write would show up as a difference.
  record_io::disconnect(unit);
  return fuzz::read_scratch();
}

// The last record gets its CR LF too, so a single empty record is the two bytes CR LF and not an
// empty file.
std::string joined(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r + "\r\n";
  return bytes;
}

// A value's digits as strtod reads them: an exponent without its letter
// (0.123456+100) gets one.
std::string with_exponent_letter(std::string field) {
  // Starts at 1 because a sign in the first place belongs to the number. Only a sign straight
  // after a digit counts: 0.123456+100 becomes 0.123456e+100, while the sign in 0.5E+05 follows
  // the E and is left alone. Without the letter strtod would stop at the sign and give 0.123456.
  for (std::size_t i = 1; i < field.size(); ++i)
    if ((field[i] == '+' || field[i] == '-') && std::isdigit(static_cast<unsigned char>(field[i - 1])))
      return field.insert(i, "e");
  return field;
}

// `kind` says which one of the other members holds the value; the rest keep their zero or empty
// defaults.
struct Value {
  ItemKind kind;
  std::int32_t integer = 0;
  float single = 0;
  double real = 0;
  std::string text;
};

// Reads the file back into items of the values' kinds and checks each
// against the digits of its field.
void read_back(const std::vector<Value>& values, const std::vector<std::string>& fields) {
  // Each array has a slot for every value, so index i means the same value in all three and only
  // the slot of its kind is filled. They get their full size before the items are made, because
  // the read stores through the items into these elements and a later growth would move them.
  std::vector<std::int32_t> integers(values.size());
  std::vector<float> singles(values.size());
  std::vector<double> doubles(values.size());
  std::vector<InItem> list;
  for (std::size_t i = 0; i < values.size(); ++i) {
    switch (values[i].kind) {
      case ItemKind::integer: list.emplace_back(integers[i]); break;
      case ItemKind::single: list.emplace_back(singles[i]); break;
      case ItemKind::double_precision: list.emplace_back(doubles[i]); break;
      // Leaves before the unit is connected, so nothing has to be undone.
      case ItemKind::text: return;
    }
  }
  // Reads what the latest call of written() left in the scratch file, so a caller must not write
  // anything else between that call and this one.
  record_io::connect(unit, fuzz::scratch_file(), record_io::ConnectStatus::old_file);
  try {
    record_io::read_free(unit, list);
  } catch (const RunTimeError& error) {
    finding("the written records do not read back", error.report() + fuzz::read_scratch());
  }
  record_io::disconnect(unit);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // A real is judged by its printed digits and not by the value that was written, since the
    // field has already rounded it: 1.23456 under F6.3 shows 1.235, and 1.235 is what must come
    // back. An integer loses nothing in its field and is compared with the original.
    std::string digits = with_exponent_letter(fields[i]);
    bool same = true;
    switch (values[i].kind) {
      case ItemKind::integer: same = integers[i] == values[i].integer; break;
      case ItemKind::single: {
        // strtof and not a narrowed strtod, which would round twice and could end one unit off in
        // the last place.
        float want = std::strtof(digits.c_str(), nullptr);
        // Equal bytes are asked for, except that zeros of either sign count as the same.
        same = std::memcmp(&want, &singles[i], sizeof want) == 0 || (want == 0 && singles[i] == 0);
        break;
      }
      case ItemKind::double_precision: {
        double want = std::strtod(digits.c_str(), nullptr);
        same = std::memcmp(&want, &doubles[i], sizeof want) == 0 || (want == 0 && doubles[i] == 0);
        break;
      }
      case ItemKind::text: break;
    }
    if (!same) finding("a value read back differs from its digits", "field [" + fields[i] + "]");
  }
}

// Reals are made from raw bits, so NaN, infinities, subnormals and negative zero all occur. Once
// the input is used up byte() gives 0, and the remaining values become zeros, empty texts or
// blanks.
Value next_value(fuzz::ByteSource& in, ItemKind kind, std::size_t longest_text) {
  Value v;
  v.kind = kind;
  switch (kind) {
    case ItemKind::integer: v.integer = in.bits<std::int32_t>(); break;
    case ItemKind::single: v.single = in.bits<float>(); break;
    case ItemKind::double_precision: v.real = in.bits<double>(); break;
    case ItemKind::text: {
      std::size_t length = in.byte() % (longest_text + 1);
      // Gives the printable ASCII characters 32 to 126: a byte of 0 is a blank, 94 is '~', 95 is a
      // blank again. No control character can be mistaken for the end of a record.
      for (std::size_t i = 0; i < length; ++i) v.text += static_cast<char>(32 + in.byte() % 95);
      break;
    }
  }
  return v;
}

// A text is passed as a view of `v.text`, not as a string of its own, so the callers keep their
// values alive and unchanged until the write is over.
OutItem out_item(const Value& v) {
  switch (v.kind) {
    case ItemKind::integer: return OutItem(v.integer);
    case ItemKind::single: return OutItem(v.single);
    case ItemKind::double_precision: return OutItem(v.real);
    case ItemKind::text: break;
  }
  return OutItem(std::string_view(v.text));
}

// Integers and texts count as finite; only the two real kinds can fail.
bool finite(const Value& v) {
  return v.kind == ItemKind::single ? std::isfinite(v.single)
                                    : v.kind != ItemKind::double_precision || std::isfinite(v.real);
}

// --- the list-directed write ---------------------------------------------------

std::string list_field(const Value& v) {
  switch (v.kind) {
    case ItemKind::integer: return reference_list_integer(v.integer);
    case ItemKind::single: return reference_list(single_form, v.single);
    case ItemKind::double_precision: return reference_list(double_form, v.real);
    case ItemKind::text: break;
  }
  return v.text;
}

// The records of the placing rules: a number that does not fit the free
// columns begins a new record; a text that does not fit a record holding
// something moves whole to a new one; a text that opens a record has one
// blank before it and goes on behind one blank on each further record.
std::vector<std::string> list_records(const std::vector<Value>& values) {
  std::vector<std::string> records;
  std::string record;
  bool record_start = true;
  auto new_record = [&] {
    records.push_back(record);
    record.clear();
    record_start = true;
  };
  for (const Value& v : values) {
    std::string field = list_field(v);
    if (v.kind != ItemKind::text) {
      // The subtraction cannot wrap, because a record never grows past 80. With 70 columns used a
      // field of 10 still fits and fills the record; a field of 11 begins a new one.
      if (line_limit - record.size() < field.size()) new_record();
      record += field;
    } else {
      // Only a record that already holds something is given up for a text. A text of 100 behind 10
      // used columns moves to a new record and is then split there, as 79 characters and 21.
      if (!record_start && field.size() > line_limit - record.size()) new_record();
      if (record_start) record += ' ';
      for (char c : field) {
        // Tested before a character is added, so a text ending exactly in column 80 opens no
        // further record. A text of 170 that opens a record gives three: a blank and 79
        // characters, a blank and 79, a blank and 12.
        if (record.size() == line_limit) {
          new_record();
          record += ' ';
        }
        record += c;
      }
    }
    record_start = false;
  }
  // The record in progress is always added, so an empty list of values still gives one empty
  // record.
  records.push_back(record);
  return records;
}

void fuzz_list(fuzz::ByteSource& in) {
  std::vector<Value> values;
  // Zero to 16 values; the loop below also stops early when the input runs out. The text limit of
  // 170 lets one text spread over three records.
  std::size_t count = in.byte() % 17;
  while (values.size() < count && !in.empty())
    values.push_back(next_value(in, static_cast<ItemKind>(in.byte() % 4), 170));
  // A separate pass, made once `values` has stopped growing: a reallocation would move the
  // strings, and a view of a short text kept inside its string object would then dangle.
  std::vector<OutItem> items;
  for (const Value& v : values) items.push_back(out_item(v));

  std::string bytes = written([&] { record_io::write_list(unit, items); });
  std::vector<std::string> records = list_records(values);
  if (bytes != joined(records)) finding("the list-directed records differ from the layout rules", bytes);
  // The bytes already equal the expected records here, so this guards the reference layout as well
  // as the write.
  for (const std::string& r : records)
    if (r.size() > line_limit) finding("a record longer than 80 columns", r);

  // A text would not come back as a number, and NaN or an infinity has no digits to compare, so
  // one such value rules out reading the whole list back.
  bool numbers_only = true;
  std::vector<std::string> fields;
  for (const Value& v : values) {
    numbers_only = numbers_only && v.kind != ItemKind::text && finite(v);
    fields.push_back(list_field(v));
  }
  if (numbers_only) read_back(values, fields);
}

// --- the formatted write -----------------------------------------------------------

std::string a_field(int w, const std::string& text) {
  // A short text is set to the right, a long one keeps its first characters: width 5 turns "ab"
  // into three blanks and "ab", and "abcdefg" into "abcde".
  if (static_cast<std::size_t>(w) >= text.size())
    return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
  return text.substr(0, static_cast<std::size_t>(w));
}

// Widening a single to double is exact, so the reference rounds the very value the single holds.
double real_of(const Value& v) { return v.kind == ItemKind::single ? static_cast<double>(v.single) : v.real; }

// One row of the table. `kinds` follows the order of the format's fields, and both functions index
// the values by that order, so the three must be changed together. `format` is a reference and
// needs an object that outlives the table.
struct FormatCase {
  const Format& format;
  std::vector<ItemKind> kinds;
  // The expected record and, for numbers, each field.
  std::string (*record)(const std::vector<Value>&, std::vector<std::string>&);
  // The write of the values by the format's plan, as a program writes them.
  void (*planned)(const std::vector<Value>&);
  // Rows with only a text leave this true; they are kept from the read-back because they record no
  // fields, so the counts differ.
  bool numbers_only = true;  // the record holds nothing but the fields
};

// Records a number's field and hands it back, so that a row can build its record and its list of
// fields in one expression.
std::string one(std::vector<std::string>& fields, std::string field) {
  fields.push_back(field);
  return field;
}

// The widths are mixed on purpose of coverage: I5 is too narrow for most 32-bit integers, while
// I12 and I15 hold every one, as -2147483648 takes 11 columns. F7.5 has no room for 12.34567,
// which takes 8.
constexpr Format i5{"(I5)"};
constexpr Format i12{"(I12)"};
constexpr Format i15{"(I15)"};
constexpr Format f7_5{"(F7.5)"};
constexpr Format f6_3{"(F6.3)"};
constexpr Format f6_4{"(F6.4)"};
constexpr Format f30_10{"(F30.10)"};
constexpr Format e13_6{"(E13.6)"};
constexpr Format e10_3{"(E10.3)"};
constexpr Format e25_17{"(E25.17)"};
constexpr Format target_row{"(2X,F7.5,16X,F7.5)"};
constexpr Format results_row{"(7X,A10,10X,F6.3)"};
constexpr Format progress{R"(("It finished  ",I10,2X,E13.6))"};
constexpr Format a20{"(A20)"};
constexpr Format skip_a5{"(5X,A5)"};

// The lambdas capture nothing, as plain function pointers require. Each `planned` therefore names
// its format again, and it must be the same one as at the head of its row.
const FormatCase format_cases[] = {
    {i5,
     {ItemKind::integer},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_integer(5, v[0].integer));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, i5, v[0].integer); }},
    {i12,
     {ItemKind::integer},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_integer(12, v[0].integer));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, i12, v[0].integer); }},
    {i15,
     {ItemKind::integer},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_integer(15, v[0].integer));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, i15, v[0].integer); }},
    {f7_5,
     {ItemKind::single},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_fixed(7, 5, real_of(v[0])));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, f7_5, v[0].single); }},
    {f6_3,
     {ItemKind::double_precision},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_fixed(6, 3, real_of(v[0])));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, f6_3, v[0].real); }},
    {f6_4,
     {ItemKind::double_precision},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_fixed(6, 4, real_of(v[0])));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, f6_4, v[0].real); }},
    {f30_10,
     {ItemKind::double_precision},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_fixed(30, 10, real_of(v[0])));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, f30_10, v[0].real); }},
    {e13_6,
     {ItemKind::double_precision},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_exponent(13, 6, real_of(v[0])));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, e13_6, v[0].real); }},
    {e13_6,
     {ItemKind::single},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_exponent(13, 6, real_of(v[0])));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, e13_6, v[0].single); }},
    {e10_3,
     {ItemKind::single},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_exponent(10, 3, real_of(v[0])));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, e10_3, v[0].single); }},
    {e25_17,
     {ItemKind::double_precision},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return one(f, reference_exponent(25, 17, real_of(v[0])));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, e25_17, v[0].real); }},
    {target_row,
     {ItemKind::single, ItemKind::single},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       return "  " + one(f, reference_fixed(7, 5, real_of(v[0]))) + std::string(16, ' ') +
              one(f, reference_fixed(7, 5, real_of(v[1])));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, target_row, v[0].single, v[1].single); }},
    {results_row,
     {ItemKind::text, ItemKind::single},
     [](const std::vector<Value>& v, std::vector<std::string>&) {
       return std::string(7, ' ') + a_field(10, v[0].text) + std::string(10, ' ') +
              reference_fixed(6, 3, real_of(v[1]));
     },
     [](const std::vector<Value>& v) {
       record_io::write_formatted(unit, results_row, std::string_view(v[0].text), v[1].single);
     },
     false},
    {progress,
     {ItemKind::integer, ItemKind::double_precision},
     [](const std::vector<Value>& v, std::vector<std::string>& f) {
       // The literal ends in two blanks of its own and 2X adds two more between the numbers: 13 +
       // 10 + 2 + 13 = 38 columns.
       return "It finished  " + one(f, reference_integer(10, v[0].integer)) + "  " +
              one(f, reference_exponent(13, 6, real_of(v[1])));
     },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, progress, v[0].integer, v[1].real); },
     false},
    {a20,
     {ItemKind::text},
     [](const std::vector<Value>& v, std::vector<std::string>&) { return a_field(20, v[0].text); },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, a20, std::string_view(v[0].text)); }},
    {skip_a5,
     {ItemKind::text},
     [](const std::vector<Value>& v, std::vector<std::string>&) { return std::string(5, ' ') + a_field(5, v[0].text); },
     [](const std::vector<Value>& v) { record_io::write_formatted(unit, skip_a5, std::string_view(v[0].text)); }},
};

void fuzz_formatted(fuzz::ByteSource& in) {
  const FormatCase& c = format_cases[in.byte() % std::size(format_cases)];
  std::vector<Value> values;
  // Texts of up to 30 characters are longer than each A width in the table (5, 10 and 20), so both
  // padding and cutting are reached.
  for (ItemKind kind : c.kinds) values.push_back(next_value(in, kind, 30));
  std::vector<OutItem> items;
  for (const Value& v : values) items.push_back(out_item(v));

  std::string bytes = written([&] { record_io::detail::write_formatted_items(unit, c.format, items); });
  std::vector<std::string> fields;
  std::string record = c.record(values, fields);
  if (bytes != record + "\r\n")
    finding("the formatted record differs from the rounding reference", bytes + "\nwanted\n" + record);
  // The walk has been checked against the reference by now, so a difference here points to the
  // plan. This second write also leaves the file that read_back opens.
  std::string planned = written([&] { c.planned(values); });
  if (planned != bytes) finding("the write by the plan differs from the walk", planned + "\nwalked\n" + bytes);

  // Numbers read back, where every field shows digits.
  bool readable = c.numbers_only && fields.size() == values.size();
  for (std::size_t i = 0; readable && i < values.size(); ++i)
    readable = finite(values[i]) && fields[i].find('*') == std::string::npos;
  if (readable) read_back(values, fields);
}

// --- the two ways to a real's digits --------------------------------------------

void compare_fixed_digits(double magnitude, int places) {
  using namespace record_io::detail;
  // Two buffers, because the first result must still be intact when the second one is compared
  // with it.
  char quick[fixed_digits_capacity];
  char general[fixed_digits_capacity];
  std::optional<std::string_view> by_integers = fixed_digits_by_integers(quick, magnitude, places);
  // No result means that the integer way does not take this value, which leaves nothing to
  // compare.
  if (!by_integers) return;
  std::string_view by_to_chars = fixed_digits_by_to_chars(general, magnitude, places);
  if (*by_integers != by_to_chars)
    finding("the fixed digits by integers differ from to_chars'",
            std::string(*by_integers) + " against " + std::string(by_to_chars));
}

void compare_significant_digits(double magnitude, int count) {
  using namespace record_io::detail;
  // fuzz_digits may pass a computed count that is zero, negative or too large; such a count is
  // dropped here. The bound of 19 also keeps the digits inside the 20-character buffers.
  if (count < 1 || count > 19) return;
  char quick[20];
  char general[20];
  std::optional<int> by_integers = significant_digits_by_integers(quick, magnitude, count);
  if (!by_integers) return;
  const int exponent = significant_digits_by_to_chars(general, magnitude, count);
  const auto n = static_cast<std::size_t>(count);
  // The exponents are compared too, since equal digits at different powers of ten are different
  // numbers.
  if (*by_integers != exponent || std::string_view(quick, n) != std::string_view(general, n))
    finding("the significant digits by integers differ from to_chars'",
            std::string(quick, n) + "E" + std::to_string(*by_integers) + " against " + std::string(general, n) + "E" +
                std::to_string(exponent));
}

void fuzz_digits(fuzz::ByteSource& in) {
  const int places = static_cast<int>(in.byte() % 20);
  const int count = 1 + static_cast<int>(in.byte() % 19);
  const double any = in.byte() % 2 == 0 ? static_cast<double>(in.bits<float>()) : in.bits<double>();
  // The shift of 11 to 52 leaves at most 53 bits, which a double holds exactly, and the 1 makes
  // the number odd. An odd multiple of 2^-(places+1) has a 5 as its last decimal, one place past
  // those kept: with 2 places, 1/8 = 0.125 lies midway between 0.12 and 0.13.
  const double half =
      std::ldexp(static_cast<double>((in.bits<std::uint64_t>() >> (11 + in.byte() % 42)) | 1u), -(places + 1));
  for (double magnitude : {std::fabs(any), half}) {
    // Both ways are compared on positive finite magnitudes only, hence the fabs above and this
    // skip.
    if (!std::isfinite(magnitude) || magnitude == 0) continue;
    compare_fixed_digits(magnitude, places);
    compare_significant_digits(magnitude, count);
  }
  // The half also at the significant digit where it lies halfway.
  char digits[20];
  const int exponent = record_io::detail::significant_digits_by_to_chars(digits, half, 17);
  // Turns decimal places into significant digits. For 0.125 and 2 places the first digit stands at
  // 10^-1, so the count is 2 + 1 - 1 = 2 and the cut falls between 12 and 5. For 0.5 and 0 places
  // it is 0, which the callee drops.
  compare_significant_digits(half, places + 1 + exponent);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteSource in(data, size);
  // An empty input reads as 0 here and again as the count, so it checks the list-directed write of
  // no values.
  switch (in.byte() % 3) {
    case 0: fuzz_list(in); break;
    case 1: fuzz_formatted(in); break;
    default: fuzz_digits(in);
  }
  return 0;
}
