/*
 * Keeps one table of command-line options, from which both the lookup of an option and the lines
 * of --help are made. A row belongs to one command, so a name such as --seed can stand once for
 * import and once for tune with different rules. find_option gives the row, and its set function
 * checks the value and stores it in that command's part of the CommandLine. A setter answers with
 * the usage error, or with an empty string when it took the value. The order of the rows counts,
 * because options_help prints in that order and joins a row without help to the one before it.
 */
#include "data/options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "data/tune/sbatch_options.h"

namespace data {
namespace {

// The largest count an option takes: far beyond what a machine trains.
constexpr std::size_t largest_count = 1'000'000;

std::string quoted(const std::string& value) { return "'" + value + "'"; }

// The whole text has to be the number: "", " 12", "+12" and "12x" fail, as does a value beyond
// Number's range. After a failure out is not to be used, since "12x" has already put 12 there. For
// a double, from_chars also reads "inf" and "nan", so the callers for real numbers test isfinite
// as well.
template <class Number>
bool parsed(const std::string& text, Number& out) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A whole number from `least` to `most`.
template <class Number>
std::string whole(std::string_view name, const std::string& text, Number least, Number most, Number& out) {
  // Parsed into a local first, so that out changes only once the text and both limits have been
  // checked. With limits 1 and 100000, "0" and "100001" give the error and leave out as it was.
  Number n = 0;
  if (!parsed(text, n) || n < least || n > most)
    return std::string(name) + " takes a whole number from " + std::to_string(least) + " to " + std::to_string(most) +
           ", not " + quoted(text);
  out = n;
  return {};
}

// The same check for a setting that may be absent: on an error the optional keeps its state, so a
// refused value does not look like a given one. The call inside passes a plain Number, which
// cannot bind to an optional, and so it reaches the overload above rather than this one.
template <class Number>
std::string whole(std::string_view name, const std::string& text, Number least, Number most,
                  std::optional<Number>& out) {
  Number n = 0;
  if (std::string error = whole(name, text, least, most, n); !error.empty()) return error;
  out = n;
  return {};
}

// A count from `least` to largest_count.
std::string count(std::string_view name, const std::string& text, std::size_t least, std::optional<std::size_t>& out) {
  // Both limits are std::size_t here, as is the optional's value. The template deduces Number from
  // all three, so a limit of another integer type would not compile.
  return whole(name, text, least, largest_count, out);
}

// The items of a list separated by commas; an empty item is one too.
std::vector<std::string> items(const std::string& text) {
  std::vector<std::string> list;
  for (std::size_t from = 0;;) {
    const std::size_t comma = text.find(',', from);
    // Without a further comma, comma is npos and the length comma - from is larger than what is
    // left, which substr cuts at the end of the text. "4,,8" gives "4", "" and "8", and an empty
    // text gives one empty item.
    list.push_back(text.substr(from, comma - from));
    if (comma == std::string::npos) return list;
    from = comma + 1;
  }
}

// Whole numbers from `least` to `most`, separated by commas.
std::string whole_list(std::string_view name, const std::string& text, std::int32_t least, std::int32_t most,
                       std::optional<std::vector<std::int32_t>>& out) {
  // Collected aside, so that one bad item refuses the whole list and leaves out unchanged. "4,8,"
  // fails too: its last item is empty, and parsed takes no empty text. Order and duplicates are
  // kept as given.
  std::vector<std::int32_t> values;
  for (const std::string& item : items(text)) {
    std::int32_t n = 0;
    if (!parsed(item, n) || n < least || n > most)
      return std::string(name) + " takes whole numbers from " + std::to_string(least) + " to " + std::to_string(most) +
             " separated by commas, not " + quoted(text);
    values.push_back(n);
  }
  out = values;
  return {};
}

// Finite numbers separated by commas.
std::string real_list(std::string_view name, const std::string& text, std::optional<std::vector<double>>& out) {
  std::vector<double> values;
  for (const std::string& item : items(text)) {
    double x = 0;
    // isfinite is needed beside parsed, because "inf" and "nan" are numbers to from_chars. The
    // message quotes the whole list, not the item at fault.
    if (!parsed(item, x) || !std::isfinite(x))
      return std::string(name) + " takes numbers separated by commas, not " + quoted(text);
    values.push_back(x);
  }
  out = values;
  return {};
}

// A finite number.
std::string real(std::string_view name, const std::string& text, double& out) {
  // Writes straight into out, even for a value it then refuses, such as "inf". Callers therefore
  // pass a local, or return on the error before they use the number.
  if (!parsed(text, out) || !std::isfinite(out)) return std::string(name) + " takes a number, not " + quoted(text);
  return {};
}

// Fills the optional only with a finite number. A setter with a range of its own checks it
// afterwards through the optional, which holds a value whenever this returned no error.
std::string real(std::string_view name, const std::string& text, std::optional<double>& out) {
  double x = 0;
  if (std::string error = real(name, text, x); !error.empty()) return error;
  out = x;
  return {};
}

// Takes the value as it is and never fails; a second call replaces the first value. The empty
// string it returns lets a setter be a single return statement.
std::string text(const std::string& value, std::optional<std::string>& out) {
  out = value;
  return {};
}

// One of two flags that say yes or no to one thing, given once.
std::string either(std::optional<bool>& out, bool yes, const char* both) {
  // The optional itself remembers that one of the pair was given, whichever it was. So --scale
  // followed by --no-scale is an error, and so is --scale twice; while neither is given it stays
  // empty, which is how the default can be told from an explicit choice.
  if (out) return std::string("give ") + both + " once";
  out = yes;
  return {};
}

// The setters write through these references, so each has to give the part inside the request
// itself and not a copy of it.
ImportRequest& import_of(CommandLine& request) { return request.import; }
tune::TuneRequest& tune_of(CommandLine& request) { return request.tune; }
tune::SpaceOptions& space_of(CommandLine& request) { return request.tune.options; }

// Unlike either, this has no opposite flag to guard against: a repeated flag sets true again and
// is no error.
std::string flag(bool& out) {
  out = true;
  return {};
}

// -j and --jobs.
std::string trials_at_once(CommandLine& r, std::string_view name, const std::string& value) {
  // Shared by the rows of -j and --jobs. The name is passed on, so an error speaks of the spelling
  // the user typed.
  return whole(name, value, std::size_t{1}, std::size_t{100'000}, tune_of(r).jobs);
}

constexpr Action import = Action::import;
constexpr Action tune_search = Action::tune;
// The largest number of sweeps a budget, the patience or a checkpoint may be:
// a run's sweeps are counted in 32 bits.
constexpr std::int32_t most_sweeps = std::numeric_limits<std::int32_t>::max();

// A set function is a plain pointer, so the lambdas here capture nothing and reach the request
// only through their argument. Within one command a name must stand once, as find_option stops at
// the first match. A row with empty help must directly follow the rows it is shown with, and the
// first row of each command needs help: options_help does not look at the command while it joins
// rows, so it would put that row under the command before.
const Option all_options[] = {
    {"--output", "NAME", import,
     "at most 11 characters without the directory (default:\n"
     "the CSV file's name without its extension, its first\n"
     "11 characters)",
     [](CommandLine& r, std::string_view, const std::string& v) { return text(v, import_of(r).output_name); }},
    {"--class", "COLUMN", import,
     "a column (number from 1, or header name) of class\n"
     "labels: one target per class, every other column an\n"
     "input",
     [](CommandLine& r, std::string_view, const std::string& v) { return text(v, import_of(r).class_column); }},
    {"--ignore", "COLUMN", import, "leave a column out (may be given more than once)",
     [](CommandLine& r, std::string_view, const std::string& v) {
       import_of(r).ignored_columns.push_back(v);
       return std::string();
     }},
    {"--text", "COLUMN", import,
     "an input column whose values are categories, one\n"
     "input each (default: one none of whose values is a\n"
     "number; may be given more than once)",
     [](CommandLine& r, std::string_view, const std::string& v) {
       import_of(r).text_columns.push_back(v);
       return std::string();
     }},
    {"--missing", "fill|drop", import,
     "a missing input: the training rows' mean, or a text's\n"
     "category of its own (fill, the default); or leave the\n"
     "row out (drop)",
     [](CommandLine& r, std::string_view, const std::string& v) {
       if (v != "fill" && v != "drop") return "--missing takes fill or drop, not " + quoted(v);
       import_of(r).drop_missing = v == "drop";
       return std::string();
     }},
    {"--missing-values", "LIST", import,
     "fields that stand for a missing value, separated by\n"
     "commas, besides an empty one, NA, NaN and ?",
     [](CommandLine& r, std::string_view, const std::string& v) {
       // Markers are added to the list as they are read, so "-9,x" adds two, and a second
       // --missing-values adds to those of the first. An empty item, as in "-9,,x" or "-9,", is
       // refused. A marker cannot contain a comma itself, as this split has no quoting.
       std::vector<std::string>& markers = import_of(r).missing_values;
       for (std::size_t start = 0;;) {
         const std::size_t end = v.find(',', start);
         const std::string marker = v.substr(start, end - start);
         if (marker.empty()) return "--missing-values takes fields separated by commas, not " + quoted(v);
         markers.push_back(marker);
         if (end == std::string::npos) return std::string();
         start = end + 1;
       }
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
       // The fraction is held in a local until its range is known, so the request's split is
       // either empty or strictly between 0 and 1. Both ends are refused: 0 would hold out no row
       // and 1 would ask for all of them.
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
       // No limits are compared, since they are those of the type: from_chars refuses a minus sign
       // for an unsigned number and reports 18446744073709551616 as out of range.
       if (!parsed(v, seed)) return "--seed takes a whole number from 0 to 18446744073709551615, not " + quoted(v);
       import_of(r).seed = seed;
       return std::string();
     }},
    {"--scale", "", import,
     "inputs to [0, 1], numeric targets to [low, high], by\n"
     "the training rows' range (the default), or neither",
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
    {"--low", "X", import,
     "the targets a class's output learns, and the range of\n"
     "scaled numeric targets (0.1 and 0.9)",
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
       // The test above lets through only a text of one character, so its first character is the
       // whole value.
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
       // Reading *eta is valid here because real returned no error and so has filled it. Zero is
       // refused along with the negative numbers.
       if (!(*eta > 0)) return "--eta takes a number greater than 0, not " + quoted(v);
       return std::string();
     }},
    {"--alpha", "X", import, "",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       std::optional<double>& alpha = import_of(r).alpha;
       if (std::string error = real(n, v, alpha); !error.empty()) return error;
       // The limits differ at their ends: 0, which means no momentum, is taken, while 1 is
       // refused.
       if (!(*alpha >= 0 && *alpha < 1)) return "--alpha takes a number of at least 0 and below 1, not " + quoted(v);
       return std::string();
     }},
    {"--hidden", "N", import, "hidden neurons (default inputs + outputs, at least 8)",
     [](CommandLine& r, std::string_view n, const std::string& v) { return count(n, v, 1, import_of(r).hidden); }},
    {"--rms", "X", import,
     "the root-mean-square output error of the Error\n"
     "Tolerance, on top of what the overlap of the rows\n"
     "needs (default 0.07 with classes, 0.03 for numeric\n"
     "targets)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       std::optional<double>& rms = import_of(r).rms_error;
       if (std::string error = real(n, v, rms); !error.empty()) return error;
       if (!(*rms > 0)) return std::string("--rms takes a number greater than 0");
       return std::string();
     }},
    {"--tolerance", "T", import, "the whole Error Tolerance, as given",
     [](CommandLine& r, std::string_view n, const std::string& v) { return real(n, v, import_of(r).tolerance); }},
    {"--force", "", import, "overwrite files that exist",
     [](CommandLine& r, std::string_view, const std::string&) {
       import_of(r).force = true;
       return std::string();
     }},
    {"--format", "tsv", Action::score, "tab-separated lines for scripts",
     [](CommandLine& r, std::string_view, const std::string& v) {
       // The value text is taken too, although --help shows only tsv, so a command line can name
       // either format.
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
    {"--skip-bad-rows", "", Action::predict,
     "leave out a row with a field that is no number, or a\n"
     "missing value where the import left out such rows",
     [](CommandLine& r, std::string_view, const std::string&) {
       r.predict.skip_bad_rows = true;
       return std::string();
     }},
    {"--force", "", Action::predict, "overwrite OUT.csv if it exists",
     [](CommandLine& r, std::string_view, const std::string&) {
       r.predict.force = true;
       return std::string();
     }},
    // The search space and the validation rows: a resumed search, a replay
    // and a cluster's task take them from the search's record, and refuse
    // others.
    {"--validation", "F", tune_search, "the fraction of each class's rows held out (0.2)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       std::optional<double>& fraction = space_of(r).validation;
       // The order of the two tests matters: *fraction is read only when real has filled it. Both
       // failures share one message, so "abc" and "1.5" are told the same rule, in place of real's
       // more general words.
       if (std::string error = real(n, v, fraction); !error.empty() || !(*fraction > 0 && *fraction < 1))
         return "--validation takes a fraction between 0 and 1, not " + quoted(v);
       return std::string();
     }},
    {"--seed", "N", tune_search, "of the validation rows' draw (1)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       // The limits span the whole type, so only the parsing can fail; whole is used for its
       // message. They are written as std::uint64_t to agree with each other in the template.
       return whole(n, v, std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max(), space_of(r).seed);
     }},
    {"--hidden", "LIST", tune_search, "hidden counts, separated by commas (4,8,16)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       // Hidden counts are kept in 32 bits here, while largest_count is a std::size_t. The cast
       // loses nothing, as 1000000 fits, but a larger limit would have to stay within
       // std::int32_t.
       return whole_list(n, v, 1, static_cast<std::int32_t>(largest_count), space_of(r).hidden);
     }},
    {"--eta", "LIST", tune_search, "Eta values (0.03,0.1,0.3)",
     [](CommandLine& r, std::string_view n, const std::string& v) { return real_list(n, v, space_of(r).eta); }},
    {"--alpha", "LIST", tune_search, "Alpha values (0.5,0.9)",
     [](CommandLine& r, std::string_view n, const std::string& v) { return real_list(n, v, space_of(r).alpha); }},
    {"--starts", "N", tune_search, "starting weights for each setting (3)",
     [](CommandLine& r, std::string_view n, const std::string& v) { return count(n, v, 1, space_of(r).starts); }},
    {"--budgets", "LIST", tune_search, "the sweeps of each halving step (100,300,1000,3000)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       return whole_list(n, v, 1, most_sweeps, space_of(r).budgets);
     }},
    {"--patience", "N", tune_search,
     "sweeps without a lower validation error that end a\n"
     "trial (300)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       return whole(n, v, std::int32_t{1}, most_sweeps, space_of(r).patience);
     }},
    {"--checkpoint", "N", tune_search, "sweeps between two measurements (10)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       return whole(n, v, std::int32_t{1}, most_sweeps, space_of(r).checkpoint);
     }},
    {"--factor", "N", tune_search, "one setting in N goes on to the next budget (3)",
     [](CommandLine& r, std::string_view n, const std::string& v) { return count(n, v, 2, space_of(r).factor); }},
    {"--tolerance", "T", tune_search,
     "the trials' Error Tolerance (-1: never reached), or\n"
     "'import' for the import's rule on the trials' rows",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       using tune::ToleranceChoice;
       // The word is compared before any parsing, because real would refuse it as no number.
       if (v == "import") {
         space_of(r).tolerance = ToleranceChoice{ToleranceChoice::Kind::import_rule, 0.0};
         return std::string();
       }
       double t = 0;
       // Only whether real failed is used. Its own message would say that the option takes a
       // number and leave out the word import.
       if (!real(n, v, t).empty()) return "--tolerance takes a number or 'import', not " + quoted(v);
       // The comparison with -1 is exact on purpose: "-1" and "-1.0" both parse to precisely that
       // double. Any other number, -2 included, becomes a value of its own kind and is not read as
       // never.
       space_of(r).tolerance = t == -1 ? ToleranceChoice{ToleranceChoice::Kind::never, -1.0}
                                       : ToleranceChoice{ToleranceChoice::Kind::value, t};
       return std::string();
     }},
    // How the search runs and what it writes: neither changes its outcome.
    {"-j", "N", tune_search, "trials at once (default: the CPUs the process may use)", trials_at_once},
    {"--jobs", "N", tune_search, "", trials_at_once},
    {"--format", "tsv", tune_search, "NAME.tune as tab-separated lines",
     [](CommandLine& r, std::string_view, const std::string& v) {
       if (v != "text" && v != "tsv") return "--format takes text or tsv, not " + quoted(v);
       tune_of(r).format = v == "tsv" ? tune::TableFormat::tsv : tune::TableFormat::text;
       return std::string();
     }},
    {"--force", "", tune_search, "replace NAME.tune and NAME.wts, begin a search anew",
     [](CommandLine& r, std::string_view, const std::string&) { return flag(tune_of(r).force); }},
    {"--resume", "", tune_search, "go on with an interrupted search, with its options",
     [](CommandLine& r, std::string_view, const std::string&) { return flag(tune_of(r).resume); }},
    {"--slurm", "'OPTIONS'", tune_search,
     "run each budget's trials as Slurm job arrays, with\n"
     "these sbatch options (split at blanks)",
     [](CommandLine& r, std::string_view, const std::string& v) {
       // The options are checked before they are stored, and the words of the fault serve as the
       // usage error. A refused text thus leaves sbatch_options unchanged.
       if (std::optional<std::string> fault = tune::sbatch_options_fault(v)) return *fault;
       return text(v, tune_of(r).slurm.sbatch_options);
     }},
    {"--slurm-trials", "N", tune_search, "trials of one task of the arrays (1)",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       return count(n, v, 1, tune_of(r).slurm.trials_per_task);
     }},
    {"--slurm-throttle", "N", tune_search, "at most N tasks of an array at once",
     [](CommandLine& r, std::string_view n, const std::string& v) {
       return count(n, v, 1, tune_of(r).slurm.throttle);
     }},
    {"--replay", "", tune_search,
     "NAME TRIAL DIR: the files for Quendar to replay trial\n"
     "TRIAL (a number, or chosen) in the new directory DIR,\n"
     "and replay.sh, which compares its weights",
     [](CommandLine& r, std::string_view, const std::string&) { return flag(tune_of(r).replay); }},
    {"--task", "", tune_search,
     "NAME FILE OFFSET: the trials of line OFFSET +\n"
     "SLURM_ARRAY_TASK_ID of FILE, as a --slurm search's\n"
     "tasks run them",
     [](CommandLine& r, std::string_view, const std::string&) { return flag(tune_of(r).task); }},
};

// --help's columns: the option from the third, its help from the 23rd.
constexpr std::size_t option_indent = 2;
constexpr std::size_t help_column = 22;

}  // namespace

// The span refers to the static table, so it and the pointers from find_option stay valid while
// the program runs.
std::span<const Option> options() { return all_options; }

// Both command and name have to match exactly; no abbreviation is taken. Looking up --replay for
// import gives null, although tune has that option.
const Option* find_option(Action command, std::string_view name) {
  for (const Option& option : all_options)
    if (option.command == command && option.name == name) return &option;
  return nullptr;
}

// Each row with help starts an entry, made of a heading and its help lines. The rows without help
// that follow it add only their names to that heading, as in "--low X, --high X".
std::string options_help(Action command) {
  std::string text;
  const std::span<const Option> all = options();
  for (std::size_t i = 0; i < all.size(); ++i) {
    // A row with empty help has already been printed in the heading of an earlier row, so it
    // starts no entry here.
    if (all[i].command != command || all[i].help.empty()) continue;
    std::string heading;
    // The test j == i lets in the first row, which has help of its own; after it the loop goes on
    // only while the help is empty. The outer loop's i is not moved, which is why it has to skip
    // these rows itself.
    for (std::size_t j = i; j < all.size() && (j == i || all[j].help.empty()); ++j) {
      heading += (j == i ? "" : ", ") + std::string(all[j].name);
      if (!all[j].argument.empty()) heading += " " + std::string(all[j].argument);
    }
    std::string line = std::string(option_indent, ' ') + heading;
    // At least one blank must part the heading from its help. "--scale, --no-scale" has 19
    // characters, 21 with the indent, so one blank follows and the help starts on the same line.
    // "--scale-from OTHER.qvdata" comes to 27 with the indent, so its help starts on the next
    // line, after 22 blanks.
    line += line.size() + 1 <= help_column ? std::string(help_column - line.size(), ' ')
                                           : "\n" + std::string(help_column, ' ');
    std::string_view help = all[i].help;
    // Splits the help at its line breaks. The first piece is added to the heading's line and each
    // later one to a line of 22 blanks, so they stand in one column. At the last piece end is
    // npos, and substr cuts the overlong length at the end of the help.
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
