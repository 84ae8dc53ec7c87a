#include "data/options.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace data {
namespace {

// The largest count an option takes: far beyond what a machine trains.
constexpr std::size_t largest_count = 1'000'000;

std::string quoted(const std::string& value) { return "'" + value + "'"; }

template <class Number>
bool parsed(const std::string& text, Number& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A count from `least` to largest_count.
std::string count(std::string_view name, const std::string& text, std::size_t least, std::optional<std::size_t>& out) {
  std::size_t n = 0;
  if (!parsed(text, n) || n < least || n > largest_count)
    return std::string(name) + " takes a whole number from " + std::to_string(least) + " to " +
           std::to_string(largest_count) + ", not " + quoted(text);
  out = n;
  return {};
}

// A finite number.
std::string real(std::string_view name, const std::string& text, double& out) {
  if (!parsed(text, out) || !std::isfinite(out)) return std::string(name) + " takes a number, not " + quoted(text);
  return {};
}

std::string real(std::string_view name, const std::string& text, std::optional<double>& out) {
  double x = 0;
  if (std::string error = real(name, text, x); !error.empty()) return error;
  out = x;
  return {};
}

std::string text(const std::string& value, std::optional<std::string>& out) {
  out = value;
  return {};
}

// One of two flags that say yes or no to one thing, given once.
std::string either(std::optional<bool>& out, bool yes, const char* both) {
  if (out) return std::string("give ") + both + " once";
  out = yes;
  return {};
}

ImportRequest& import_of(CommandLine& request) { return request.import; }

constexpr Action import = Action::import;

const Option all_options[] = {
    {"--output", "NAME", import,
     "default: the CSV file's name without its extension;\n"
     "at most 11 characters without the directory",
     [](CommandLine& r, std::string_view, const std::string& v) { return text(v, import_of(r).output_name); }},
    {"--class", "COLUMN", import,
     "a column (number from 1, or header name) of class\n"
     "labels: one target per class, every other column an\n"
     "input; inputs are then scaled unless --no-scale",
     [](CommandLine& r, std::string_view, const std::string& v) { return text(v, import_of(r).class_column); }},
    {"--ignore", "COLUMN", import, "leave a column out (may be given more than once)",
     [](CommandLine& r, std::string_view, const std::string& v) {
       import_of(r).ignored_columns.push_back(v);
       return std::string();
     }},
    {"--inputs", "N", import, "without --class: the first N kept fields are inputs",
     [](CommandLine& r, std::string_view n, const std::string& v) { return count(n, v, 0, import_of(r).inputs); }},
    {"--outputs", "M", import, "... and the next M are numeric targets",
     [](CommandLine& r, std::string_view n, const std::string& v) { return count(n, v, 0, import_of(r).outputs); }},
    {"--test", "CSV2", import, "a second table of the same columns: the test rows",
     [](CommandLine& r, std::string_view, const std::string& v) { return text(v, import_of(r).test_file); }},
    {"--split", "FRACTION", import,
     "hold out round(FRACTION * rows) of each class as the\n"
     "test rows (at least one row of each class trains)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       double fraction = 0;
       if (std::string error = real(n, v, fraction); !error.empty()) return error;
       if (!(fraction > 0 && fraction < 1)) return "--split takes a fraction between 0 and 1, not " + quoted(v);
       import_of(r).split = fraction;
       return std::string();
     }},
    {"--seed", "N", import,
     "draw the split and shuffle the training rows with\n"
     "SplitMix64 from seed N (needed by --split)",
     [](CommandLine& r, std::string_view, const std::string& v) {
       std::uint64_t seed = 0;
       if (!parsed(v, seed)) return "--seed takes a whole number from 0 to 18446744073709551615, not " + quoted(v);
       import_of(r).seed = seed;
       return std::string();
     }},
    {"--scale", "", import,
     "inputs to [0, 1], numeric targets to [low, high], by\n"
     "the training rows' range",
     [](CommandLine& r, std::string_view, const std::string&) {
       return either(import_of(r).scale, true, "--scale or --no-scale");
     }},
    {"--no-scale", "", import, "",
     [](CommandLine& r, std::string_view, const std::string&) {
       return either(import_of(r).scale, false, "--scale or --no-scale");
     }},
    {"--scale-from", "OTHER.qvdata", import,
     "the columns, classes and factors of another import;\n"
     "alone, every row is a test row (new rows to predict)",
     [](CommandLine& r, std::string_view, const std::string& v) { return text(v, import_of(r).scale_from); }},
    {"--low", "X", import, "the targets a class's output learns (0.1 and 0.9)",
     [](CommandLine& r, std::string_view n, const std::string& v) { return real(n, v, import_of(r).low_target); }},
    {"--high", "X", import, "",
     [](CommandLine& r, std::string_view n, const std::string& v) { return real(n, v, import_of(r).high_target); }},
    {"--header", "", import,
     "whether the first line names the columns (default:\n"
     "when a field of it, the class's aside, is no number)",
     [](CommandLine& r, std::string_view, const std::string&) {
       return either(import_of(r).header, true, "--header or --no-header");
     }},
    {"--no-header", "", import, "",
     [](CommandLine& r, std::string_view, const std::string&) {
       return either(import_of(r).header, false, "--header or --no-header");
     }},
    {"--separator", "C", import, "',' or ';' (default: ';' when the first line holds one)",
     [](CommandLine& r, std::string_view, const std::string& v) {
       if (v != "," && v != ";") return std::string("--separator takes ',' or ';'");
       import_of(r).separator = v[0];
       return std::string();
     }},
    {"--decimal-comma", "", import, "numbers are written with a decimal comma (fields ';')",
     [](CommandLine& r, std::string_view, const std::string&) {
       import_of(r).decimal_comma = true;
       return std::string();
     }},
    // Settings that never train are refused: no hidden neuron, a step that
    // does not go down the error, a momentum that keeps or grows every
    // change.
    {"--eta", "X", import, "Eta and Alpha (default 0.1 and 0.5)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       std::optional<double>& eta = import_of(r).eta;
       if (std::string error = real(n, v, eta); !error.empty()) return error;
       if (!(*eta > 0)) return "--eta takes a number greater than 0, not " + quoted(v);
       return std::string();
     }},
    {"--alpha", "X", import, "",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       std::optional<double>& alpha = import_of(r).alpha;
       if (std::string error = real(n, v, alpha); !error.empty()) return error;
       if (!(*alpha >= 0 && *alpha < 1)) return "--alpha takes a number of at least 0 and below 1, not " + quoted(v);
       return std::string();
     }},
    {"--hidden", "N", import, "hidden neurons (default inputs + outputs, at least 8)",
     [](CommandLine& r, std::string_view n, const std::string& v) { return count(n, v, 1, import_of(r).hidden); }},
    {"--rms", "X", import,
     "the Error Tolerance of a root-mean-square output error\n"
     "X (default: 0.07 with classes, 0.03 for numeric\n"
     "targets, plus what the overlap of the rows needs)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       std::optional<double>& rms = import_of(r).rms_error;
       if (std::string error = real(n, v, rms); !error.empty()) return error;
       if (!(*rms > 0)) return std::string("--rms takes a number greater than 0");
       return std::string();
     }},
    {"--force", "", import, "overwrite files that exist",
     [](CommandLine& r, std::string_view, const std::string&) {
       import_of(r).force = true;
       return std::string();
     }},
    {"--format", "tsv", Action::score, "tab-separated lines for scripts",
     [](CommandLine& r, std::string_view, const std::string& v) {
       if (v != "text" && v != "tsv") return "--format takes text or tsv, not " + quoted(v);
       r.score.format = v == "tsv" ? ScoreFormat::tsv : ScoreFormat::text;
       return std::string();
     }},
    {"--output", "OUT.csv", Action::predict,
     "write the predictions there, not to the standard\n"
     "output",
     [](CommandLine& r, std::string_view, const std::string& v) { return text(v, r.predict.output); }},
    {"--format", "tsv", Action::predict, "tab-separated lines instead of CSV",
     [](CommandLine& r, std::string_view, const std::string& v) {
       if (v != "csv" && v != "tsv") return "--format takes csv or tsv, not " + quoted(v);
       r.predict.format = v == "tsv" ? PredictionFormat::tsv : PredictionFormat::csv;
       return std::string();
     }},
    {"--id", "COLUMN", Action::predict,
     "the column (number from 1, or header name) that names\n"
     "each row (default: its row number, column row)",
     [](CommandLine& r, std::string_view, const std::string& v) { return text(v, r.predict.id_column); }},
    {"--weights", "FILE", Action::predict, "another weight file of the network's shape",
     [](CommandLine& r, std::string_view, const std::string& v) { return text(v, r.predict.weight_file); }},
    {"--separator", "C", Action::predict, "as for import",
     [](CommandLine& r, std::string_view, const std::string& v) {
       if (v != "," && v != ";") return std::string("--separator takes ',' or ';'");
       r.predict.separator = v[0];
       return std::string();
     }},
    {"--decimal-comma", "", Action::predict, "",
     [](CommandLine& r, std::string_view, const std::string&) {
       r.predict.decimal_comma = true;
       return std::string();
     }},
    {"--header", "", Action::predict, "",
     [](CommandLine& r, std::string_view, const std::string&) {
       return either(r.predict.header, true, "--header or --no-header");
     }},
    {"--no-header", "", Action::predict, "",
     [](CommandLine& r, std::string_view, const std::string&) {
       return either(r.predict.header, false, "--header or --no-header");
     }},
    {"--skip-bad-rows", "", Action::predict, "leave out a row with a field that is no number",
     [](CommandLine& r, std::string_view, const std::string&) {
       r.predict.skip_bad_rows = true;
       return std::string();
     }},
    {"--force", "", Action::predict, "overwrite OUT.csv if it exists",
     [](CommandLine& r, std::string_view, const std::string&) {
       r.predict.force = true;
       return std::string();
     }},
};

// --help's columns: the option from the third, its help from the 23rd.
constexpr std::size_t option_indent = 2;
constexpr std::size_t help_column = 22;

}  // namespace

std::span<const Option> options() { return all_options; }

const Option* find_option(Action command, std::string_view name) {
  for (const Option& option : all_options)
    if (option.command == command && option.name == name) return &option;
  return nullptr;
}

std::string options_help(Action command) {
  std::string text;
  const std::span<const Option> all = options();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].command != command || all[i].help.empty()) continue;
    std::string heading;
    for (std::size_t j = i; j < all.size() && (j == i || all[j].help.empty()); ++j) {
      heading += (j == i ? "" : ", ") + std::string(all[j].name);
      if (!all[j].argument.empty()) heading += " " + std::string(all[j].argument);
    }
    std::string line = std::string(option_indent, ' ') + heading;
    line += line.size() + 1 <= help_column ? std::string(help_column - line.size(), ' ')
                                           : "\n" + std::string(help_column, ' ');
    std::string_view help = all[i].help;
    for (std::size_t start = 0;;) {
      std::size_t end = help.find('\n', start);
      line += help.substr(start, end - start);
      text += line + "\n";
      if (end == std::string_view::npos) break;
      line = std::string(help_column, ' ');
      start = end + 1;
    }
  }
  return text;
}

}  // namespace data
