// Every finite single, through the number reader's own forms and through the
// list-directed single's form choice. Opt-in (QV_EXHAUSTIVE_SWEEPS): it
// takes minutes, where the sampled sweeps of the other tests take moments.
//
// The references are the standard library's own conversions: nine
// significant digits name a single uniquely, so a text of them, correctly
// rounded by std::to_chars, must read back as that very single in every
// form the reader takes; and the field a list-directed write gives must
// hold the value to within half a unit of its last digit, in the form its
// magnitude calls for.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "record_io/detail/number_format.h"
#include "record_io/detail/number_parse.h"

namespace {

using record_io::detail::list_single_width;
using record_io::detail::parse_single;
using record_io::detail::put_list_single;

// The failures found, the first few kept for the report.
class Failures {
 public:
  void add(std::string text) {
    std::lock_guard lock(mutex_);
    ++count_;
    if (kept_.size() < 20) kept_.push_back(std::move(text));
  }
  void report() const {
    for (const std::string& text : kept_) ADD_FAILURE() << text;
    EXPECT_EQ(count_, 0u);
  }

 private:
  std::mutex mutex_;
  std::uint64_t count_ = 0;
  std::vector<std::string> kept_;
};

// Runs `check` on every finite single, the bit patterns shared out among
// threads; the outcome does not depend on how many there are.
template <class Check>
void for_every_finite_single(Check check) {
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  constexpr std::uint64_t patterns = std::uint64_t{1} << 32;
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([=] {
      const std::uint64_t begin = patterns * t / threads;
      const std::uint64_t end = patterns * (t + 1) / threads;
      for (std::uint64_t bits = begin; bits < end; ++bits) {
        const float value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (std::isfinite(value)) check(value);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

bool same_single(std::optional<float> read, float value) {
  if (!read) return false;
  if (value == 0) return *read == 0;
  return std::bit_cast<std::uint32_t>(*read) == std::bit_cast<std::uint32_t>(value);
}

// The reader's own forms: 1.25E-3 as 1.25D-3 (the exponent letter D, or
// d, Q or E, taken in turn from one single to the next) and as 1.25-3.
TEST(ExhaustiveSweep, EverySingleReadsBackInTheReadersOwnForms) {
  Failures failures;
  for_every_finite_single([&](float value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 8);
    if (error != std::errc()) return failures.add("no text for a single");
    const std::string_view written(text, static_cast<std::size_t>(end - text));
    const std::size_t letter = written.find('e');
    const std::string mantissa(written.substr(0, letter));
    const std::string exponent(written.substr(letter + 1));
    const char letters[] = {'D', 'd', 'Q', 'E'};
    const char chosen = letters[std::bit_cast<std::uint32_t>(value) % 4];
    for (const std::string& form : {mantissa + chosen + exponent, mantissa + exponent}) {
      if (!same_single(parse_single(form), value)) failures.add("\"" + form + "\" does not read back");
    }
  });
  failures.report();
}

// The fixed form for magnitudes that round to 0.1 up to below 10^7 at seven
// digits (for singles: 0.1f <= |x| < 1e7f), with seven significant digits;
// else the exponent form d.dddddddE+xx with eight.
TEST(ExhaustiveSweep, EverySingleTakesItsListFormAndItsNearestDigits) {
  Failures failures;
  for_every_finite_single([&](float value) {
    char field[list_single_width];
    put_list_single(field, value);
    const std::string_view text(field, list_single_width);
    const auto fail = [&](const char* why) {
      failures.add(std::string(why) + ": " + std::to_string(value) + " as \"" + std::string(text) + "\"");
    };
    if (value == 0) {
      if (text != "  0.0000000E+00") fail("zero");
      return;
    }
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    const std::string_view number = text.substr(first, last - first + 1);
    double read = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), read);
    if (error != std::errc() || end != number.data() + number.size()) return fail("not a number");
    const double magnitude = std::fabs(static_cast<double>(value));
    const bool fixed = std::fabs(value) >= 0.1f && std::fabs(value) < 1e7f;
    const std::string_view digits = number.substr(number[0] == '-' ? 1 : 0);
    double unit = 0;
    if (fixed) {
      const std::size_t point = digits.find('.');
      if (text.substr(11) != "    " || point == std::string_view::npos || digits.find('E') != std::string_view::npos)
        return fail("not the fixed form");
      const std::size_t integer_digits = digits.substr(0, point) == "0" ? 0 : point;
      const std::size_t places = digits.size() - point - 1;
      if (integer_digits + places != 7) return fail("not seven significant digits");
      unit = std::pow(10.0, -static_cast<double>(places));
    } else {
      if (digits.size() != 13 || digits[1] != '.' || digits[0] == '0' || digits[9] != 'E' ||
          (digits[10] != '+' && digits[10] != '-'))
        return fail("not the exponent form");
      int exponent = 0;
      std::from_chars(digits.data() + 11, digits.data() + 13, exponent);
      unit = std::pow(10.0, (digits[10] == '-' ? -exponent : exponent) - 7);
    }
    if ((read < 0) != (value < 0)) return fail("the sign");
    // Half a unit of the last digit (a tie may go either way here; the
    // halfway rule has its own tests), and a hair for the double arithmetic.
    const double hair = 8 * std::numeric_limits<double>::epsilon() * magnitude;
    if (std::fabs(std::fabs(read) - magnitude) > 0.5 * unit + hair) fail("not the nearest digits");
  });
  failures.report();
}

}  // namespace
