/*
 * Turns a trial's result into tab-separated text and back. result_text writes its lines in a fixed
 * order and closes with a bare line "end"; read_result demands that closing line first, then takes
 * each line by its key. Weight rows carry no names: both directions walk them with
 * network::for_each_weight_row, so a row's place among the weights lines alone says where it
 * belongs. A new key has to be added to both functions, since the reader refuses one it does not
 * know.
 */
#include "data/tune/result_file.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "network/weight_file_rows.h"
#include "toolkit/number_text.h"
#include "toolkit/tsv_text.h"

namespace data::tune {
namespace {

using toolkit::shortest;

constexpr TrialEnd ends[] = {TrialEnd::patience, TrialEnd::budget, TrialEnd::converged, TrialEnd::diverged};

// The parse must succeed and use up the whole field, so "12x" and an empty field are both refused.
template <class Number>
bool number(std::string_view text, Number& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// Copies the bits instead of converting the value, so 1.0f becomes 3f800000. The zero padding
// matters: value_of_bits takes exactly 8 digits.
std::string bits_of(float value) {
  std::uint32_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  __builtin_memcpy(&bits, &value, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(bits));
  return text;
}

bool value_of_bits(std::string_view text, float& out) {
  std::uint32_t bits = 0;
  if (text.size() != 8) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bits, 16);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  __builtin_memcpy(&out, &bits, sizeof out);
  return true;
}

}  // namespace

const char* end_word(TrialEnd end) {
  switch (end) {
    case TrialEnd::patience: return "patience";
    case TrialEnd::budget: return "budget";
    case TrialEnd::converged: return "converged";
    case TrialEnd::diverged: return "diverged";
  }
  return "budget";
}

// Trial 7 at budget 300 gives trial-7.300.
std::string result_file_name(std::size_t trial, std::int32_t budget) {
  return "trial-" + std::to_string(trial) + "." + std::to_string(budget);
}

std::string result_text(const TrialResult& r) {
  std::string text;
  text += "trial\t" + std::to_string(r.trial) + "\n";
  text += "budget\t" + std::to_string(r.budget) + "\n";
  text += std::string("end\t") + end_word(r.end) + "\n";
  text += "sweeps\t" + std::to_string(r.sweeps) + "\n";
  text += "best_sweep\t" + std::to_string(r.best_sweep) + "\n";
  text += "error\t" + shortest(r.best.error) + "\n";
  text += "accuracy\t" + shortest(r.best.accuracy) + "\n";
  text += "rmse";
  for (double x : r.best.rmse) text += "\t" + shortest(x);
  text += "\n";
  // An empty sumerror is written as "-", which the reader leaves as an empty optional.
  text += "sumerror\t" + (r.sumerror ? shortest(*r.sumerror) : std::string("-")) + "\n";
  text += "seconds\t" + shortest(r.seconds) + "\n";
  for (const CheckPoint& c : r.curve) text += "curve\t" + std::to_string(c.sweep) + "\t" + shortest(c.error) + "\n";
  network::for_each_weight_row(r.best_weights, [&](std::span<const float> row) {
    text += "weights";
    for (float w : row) text += "\t" + bits_of(w);
    text += "\n";
  });
  return text + "end\n";
}

std::optional<TrialResult> read_result(const std::string& text, network::NetworkShape shape) {
  TrialResult r;
  // Sized by the shape up front, because the walk at the end fills the rows in place.
  r.best_weights = network::WeightSet(shape);
  std::vector<std::vector<std::string_view>> weight_lines;
  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // A text cut inside its "end" and "patience" line can also finish in a bare "end"; ended then
  // stays false and the text is refused further down.
  if (lines.empty() || lines.back() != "end") return std::nullopt;
  lines.pop_back();
  bool ended = false;
  for (const std::string& l : lines) {
    std::vector<std::string_view> f = toolkit::tsv_fields(l);
    const std::string_view key = f[0];
    const bool two = f.size() == 2;
    bool ok = true;
    if (key == "trial")
      ok = two && number(f[1], r.trial);
    else if (key == "budget")
      ok = two && number(f[1], r.budget);
    else if (key == "end") {
      ok = false;
      // Matching against end_word keeps reader and writer on one spelling.
      for (TrialEnd e : ends)
        if (two && f[1] == end_word(e)) r.end = e, ok = ended = true;
    } else if (key == "sweeps")
      ok = two && number(f[1], r.sweeps);
    else if (key == "best_sweep")
      ok = two && number(f[1], r.best_sweep);
    else if (key == "error")
      ok = two && number(f[1], r.best.error);
    else if (key == "accuracy")
      ok = two && number(f[1], r.best.accuracy);
    else if (key == "rmse") {
      for (std::size_t i = 1; i < f.size() && ok; ++i) ok = number(f[i], r.best.rmse.emplace_back());
    } else if (key == "sumerror") {
      if (two && f[1] != "-") ok = number(f[1], r.sumerror.emplace());
    } else if (key == "seconds")
      ok = two && number(f[1], r.seconds);
    else if (key == "curve") {
      CheckPoint& c = r.curve.emplace_back();
      ok = f.size() == 3 && number(f[1], c.sweep) && number(f[2], c.error);
    } else if (key == "weights") {
      // These are views, so the strings in lines must stay unchanged until the walk below has read
      // them.
      weight_lines.emplace_back(f.begin() + 1, f.end());
    } else {
      ok = false;
    }
    if (!ok) return std::nullopt;
  }
  std::size_t at = 0;
  bool fits = ended;
  network::for_each_weight_row(r.best_weights, [&](std::span<float> row) {
    // The callback has no way to stop the walk, so after the first misfit the remaining calls
    // return at once.
    if (!fits || at >= weight_lines.size() || weight_lines[at].size() != row.size()) {
      fits = false;
      return;
    }
    for (std::size_t i = 0; i < row.size() && fits; ++i) fits = value_of_bits(weight_lines[at][i], row[i]);
    ++at;
  });
  // Too few lines already failed inside the walk; this count catches lines left over.
  if (!fits || at != weight_lines.size()) return std::nullopt;
  return r;
}

}  // namespace data::tune
