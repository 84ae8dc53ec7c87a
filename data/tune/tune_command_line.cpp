/*
 * Turns the words after `tune` into a request or a message that says what is wrong with them. One
 * pass over the arguments stores each option's value and gathers the other words as positionals;
 * only after it are the positionals counted and the options checked against each other, so options
 * may come in any order. The helpers that read values return false once they have set the error,
 * and the first error ends the parse.
 */
#include "data/tune/tune_command_line.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <type_traits>

namespace data::tune {
namespace {

// Reads the whole text as one number or gives none: "12x", " 5", "+5" and the empty text fail, as
// do a value too large for the type and a minus sign for an unsigned one.
template <class Number>
std::optional<Number> number(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // from_chars reads "inf" and "nan" as numbers, so they are turned away here.
  if constexpr (std::is_floating_point_v<Number>)
    if (!std::isfinite(value)) return std::nullopt;
  return value;
}

// The list has at least one value or there is none: an empty item fails the whole, as in "4,,8" or
// "4,8,".
template <class Number>
std::optional<std::vector<Number>> number_list(const std::string& text) {
  std::vector<Number> values;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = text.find(',', from);
    // For the last item `comma` is npos, and substr cuts the huge length down to the end of the
    // text.
    std::optional<Number> value = number<Number>(std::string_view(text).substr(from, comma - from));
    if (!value) return std::nullopt;
    values.push_back(*value);
    if (comma == std::string::npos) return values;
    from = comma + 1;
  }
}

// Made for one parse: the position, the request and the error are not set back afterwards. It
// keeps a reference to the arguments, which must outlive it.
class TuneParser {
 public:
  explicit TuneParser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  std::variant<TuneRequest, std::string> parse() {
    std::vector<std::string> positional;
    while (at_ < arguments_.size()) {
      std::string option = arguments_[at_++];
      // Cleared for each argument, or a value given with "=" would pass on to the next option.
      attached_.reset();
      // Split at the first "=" only, so "--slurm=--time=10" is the option "--slurm" with the value
      // "--time=10". Short options are not split: "-j=4" is an unknown option.
      if (option.rfind("--", 0) == 0 && option.find('=') != std::string::npos) {
        attached_ = option.substr(option.find('=') + 1);
        option.resize(option.find('='));
      }
      option_ = option;
      if (!take(option, positional)) return error_;
    }
    return finish(positional);
  }

 private:
  bool take(const std::string& a, std::vector<std::string>& positional) {
    SpaceOptions& o = request_.options;
    if (a == "--hidden") return list(o.hidden, 1, 1'000'000);
    if (a == "--eta") return real_list(o.eta);
    if (a == "--alpha") return real_list(o.alpha);
    if (a == "--budgets") return list(o.budgets, 1, std::numeric_limits<std::int32_t>::max());
    if (a == "--starts") return count(o.starts, 1, 1'000'000);
    if (a == "--patience") return count(o.patience, 1, std::numeric_limits<std::int32_t>::max());
    if (a == "--checkpoint") return count(o.checkpoint, 1, std::numeric_limits<std::int32_t>::max());
    if (a == "--factor") return count(o.factor, 2, 1'000'000);
    if (a == "--seed") return count(o.seed, 0, std::numeric_limits<std::uint64_t>::max());
    if (a == "--validation") {
      std::string text;
      if (!value(text)) return false;
      std::optional<double> f = number<double>(text);
      // Both ends are excluded: 0 and 1 fail, 0.2 passes.
      if (!f || !(*f > 0 && *f < 1)) return fail("--validation takes a fraction between 0 and 1, not '" + text + "'");
      o.validation = *f;
      return true;
    }
    if (a == "--tolerance") {
      std::string text;
      if (!value(text)) return false;
      if (text == "import") {
        o.tolerance = ToleranceChoice{ToleranceChoice::Kind::import_rule, 0.0};
        return true;
      }
      std::optional<double> t = number<double>(text);
      if (!t) return fail("--tolerance takes a number or 'import', not '" + text + "'");
      // Exactly -1, however written ("-1" or "-1.0"), means never; another negative number such as
      // -0.5 is kept as a value.
      o.tolerance = *t == -1 ? ToleranceChoice{ToleranceChoice::Kind::never, -1.0}
                             : ToleranceChoice{ToleranceChoice::Kind::value, *t};
      return true;
    }
    if (a == "-j" || a == "--jobs") return count(request_.jobs, 1, 100'000);
    if (a == "--format") {
      std::string text;
      if (!value(text)) return false;
      if (text != "text" && text != "tsv") return fail("--format takes text or tsv, not '" + text + "'");
      request_.format = text == "tsv" ? TableFormat::tsv : TableFormat::text;
      return true;
    }
    if (a == "--force") return flag(request_.force);
    if (a == "--resume") return flag(request_.resume);
    if (a == "--slurm") {
      SlurmOptions& slurm = request_.slurm ? *request_.slurm : request_.slurm.emplace();
      return value(slurm.sbatch_options);
    }
    // Kept in `slurm_` rather than in the request, so that this option alone does not switch Slurm
    // on and may stand before or after --slurm.
    if (a == "--slurm-trials") return count(slurm().trials_per_task, 1, 1'000'000);
    if (a == "--slurm-throttle") {
      std::size_t n = 0;
      if (!count(n, 1, 1'000'000)) return false;
      slurm().throttle = n;
      return true;
    }
    if (a == "--replay") return flag(request_.replay);
    if (a == "--task") return flag(request_.task);
    // Reached only when no known option matched. A lone "-" and an empty argument count as
    // positionals.
    if (!a.empty() && a[0] == '-' && a != "-") return fail("unknown option " + a);
    positional.push_back(a);
    return true;
  }

  // Settles the form of the command, --replay first, then --task, then a search, since each takes
  // its own positionals. It runs after all arguments are read, as a conflicting option may come
  // last.
  std::variant<TuneRequest, std::string> finish(const std::vector<std::string>& positional) {
    if (request_.replay) {
      if (positional.size() != 3) return std::string("--replay takes NAME TRIAL DIR");
      if (request_.resume || request_.slurm || request_.task || request_.force)
        return std::string("--replay takes no --resume, --force, --slurm or --task");
      request_.name = positional[0];
      // Left as text, because the trial may be a number or the word "chosen"; it is not checked
      // here.
      request_.replay_trial = positional[1];
      request_.replay_directory = positional[2];
      return request_;
    }
    if (request_.task) {
      // The count is tested before the third word is read. A wrong count and an offset that is no
      // whole number give the same message; offset 0 is valid.
      std::optional<std::size_t> offset = positional.size() == 3 ? number<std::size_t>(positional[2]) : std::nullopt;
      if (!offset) return std::string("--task takes NAME TASKS_FILE OFFSET");
      request_.name = positional[0];
      request_.task_file = positional[1];
      request_.task_offset = *offset;
      return request_;
    }
    if (positional.size() != 1)
      return std::string(positional.empty() ? "tune needs the NAME of an import" : "tune takes one NAME");
    if (request_.resume && request_.force) return std::string("give --resume or --force, not both");
    if (!request_.slurm && (slurm_given_))
      return std::string("--slurm-trials and --slurm-throttle go with --slurm 'SBATCH OPTIONS'");
    if (request_.slurm) {
      // Joins the settings gathered apart to the request; those not given stay unset.
      request_.slurm->trials_per_task = slurm_.trials_per_task;
      request_.slurm->throttle = slurm_.throttle;
    }
    request_.name = positional[0];
    return request_;
  }

  // Reaching for the options through here also marks them as given, which `finish` needs to refuse
  // them without --slurm.
  SlurmOptions& slurm() {
    slurm_given_ = true;
    return slurm_;
  }

  // Takes the value after "=" if there is one, else the next argument whatever it looks like. That
  // lets "--tolerance -1" work, but also makes "--eta --force" read "--force" as the list, which
  // then fails as a number.
  bool value(std::string& out) {
    if (attached_) {
      out = *attached_;
      return true;
    }
    if (at_ >= arguments_.size()) return fail(option_ + " needs a value");
    out = arguments_[at_++];
    return true;
  }

  // Refuses "--force=no" rather than reading it as true.
  bool flag(bool& out) {
    if (attached_) return fail(option_ + " takes no value");
    out = true;
    return true;
  }

  // Chosen over the plain form for optional settings. It sets `out` only once the number is
  // accepted, so an option not given stays distinct from any value.
  template <class Number>
  bool count(std::optional<Number>& out, std::type_identity_t<Number> low, std::type_identity_t<Number> high) {
    Number n{};
    if (!count(n, low, high)) return false;
    out = n;
    return true;
  }

  // The type comes from `out` alone; type_identity_t keeps the bounds out of the deduction, so
  // that plain int literals can bound a wider type. Both bounds are allowed values.
  template <class Number>
  bool count(Number& out, std::type_identity_t<Number> low, std::type_identity_t<Number> high) {
    std::string text;
    if (!value(text)) return false;
    std::optional<Number> n = number<Number>(text);
    if (!n || *n < low || *n > high)
      return fail(option_ + " takes a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                  ", not '" + text + "'");
    out = *n;
    return true;
  }

  // One item out of range refuses the whole list: "4,0,16" fails for --hidden, whose low bound is
  // 1. `out` is then left as it was, and a repeated option replaces the earlier list instead of
  // adding to it.
  template <class Number>
  bool list(std::optional<std::vector<Number>>& out, std::type_identity_t<Number> low,
            std::type_identity_t<Number> high) {
    std::string text;
    if (!value(text)) return false;
    std::optional<std::vector<Number>> values = number_list<Number>(text);
    bool fits = values.has_value();
    if (values)
      for (Number n : *values) fits = fits && n >= low && n <= high;
    if (!fits)
      return fail(option_ + " takes whole numbers from " + std::to_string(low) + " to " + std::to_string(high) +
                  " separated by commas, not '" + text + "'");
    out = *values;
    return true;
  }

  // Has no range, unlike `list`: any finite numbers pass, negative ones and zero included.
  bool real_list(std::optional<std::vector<double>>& out) {
    std::string text;
    if (!value(text)) return false;
    std::optional<std::vector<double>> values = number_list<double>(text);
    if (!values) return fail(option_ + " takes numbers separated by commas, not '" + text + "'");
    out = *values;
    return true;
  }

  // Gives false so that a caller can set the message and stop in one statement; `parse` returns
  // the message.
  bool fail(std::string why) {
    error_ = std::move(why);
    return false;
  }

  const std::vector<std::string>& arguments_;
  // The next argument to read; `value` moves it too when it takes a separate word.
  std::size_t at_ = 0;
  // The option's name without its "=" part, for the messages of the helpers.
  std::string option_;
  std::optional<std::string> attached_;
  TuneRequest request_;
  SlurmOptions slurm_;
  bool slurm_given_ = false;
  std::string error_;
};

}  // namespace

// The parser lives only for this call, and the result holds either the request or the message,
// never both.
std::variant<TuneRequest, std::string> parse_tune_arguments(const std::vector<std::string>& arguments) {
  return TuneParser(arguments).parse();
}

// The text is a literal, so the pointer stays valid for the whole run and must not be freed. The
// defaults in parentheses are words only: nothing in the parser sets them, so a changed default
// must be changed here by hand as well.
const char* tune_help_text() {
  return R"(tune: chooses the hidden count, Eta, Alpha and the starting weights of NAME
(after qvdata import) by the network's error on validation rows held out of
its training rows, with early stopping and successive halving; writes
NAME.tune (a row per trial), NAME.tune.curves, NAME.tune.times, NAME.wts
(the chosen weights), and NAME.Par, NAME_test.Par (naming NAME.wts) and
NAME.qvdata with the chosen settings. The search keeps its record and each
trial's result in NAME.tune.d.
  --validation F      the fraction of each class's rows held out (0.2)
  --seed N            of the validation rows' draw (1)
  --hidden LIST       hidden counts, separated by commas (4,8,16)
  --eta LIST          Eta values (0.03,0.1,0.3)
  --alpha LIST        Alpha values (0.5,0.9)
  --starts N          starting weights for each setting (3)
  --budgets LIST      the sweeps of each halving step (100,300,1000,3000)
  --patience N        sweeps without a lower validation error that end a
                      trial (300)
  --checkpoint N      sweeps between two measurements (10)
  --factor N          one setting in N goes on to the next budget (3)
  --tolerance T       the trials' Error Tolerance (-1: never reached), or
                      'import' for the import's rule on the trials' rows
  -j N                trials at once (default: the CPUs the process may use)
  --format tsv        NAME.tune as tab-separated lines
  --force             replace NAME.tune and NAME.wts, begin a search anew
  --resume            go on with an interrupted search, with its options
  --slurm 'OPTIONS'   run each budget's trials as Slurm job arrays, with
                      these sbatch options; --slurm-trials N trials a task
                      (1), --slurm-throttle N tasks of an array at once
  --replay NAME TRIAL DIR
                      the files for Quendar to replay trial TRIAL (a
                      number, or chosen) in the new directory DIR, and
                      replay.sh, which compares its weights
)";
}

}  // namespace data::tune
