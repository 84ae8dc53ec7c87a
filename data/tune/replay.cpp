/*
 * Writes a new directory in which one trial of a search can be run again and its best weights
 * compared. replay_trial finds the trial in the stored results, reads its start weights, and
 * writes them beside best.wts, a pattern file, a parameter file and a shell script that runs the
 * program and compares the weights. Checks that need no output come before the directory is made;
 * after that, a failed write goes through give_up, which removes the directory.
 */
#include "data/tune/replay.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "data/program_files.h"
#include "data/tune/halving.h"
#include "data/tune/weight_file_io.h"
#include "network/file_names.h"
#include "record_io/new_file_set.h"
#include "toolkit/number_text.h"

namespace data::tune {
namespace {

constexpr int done = 0;
constexpr int failed = 1;
constexpr int usage_error = 2;

// Each training row becomes one line, its inputs separated by single spaces, then four spaces,
// then its targets; a quoted title line comes first.
std::string pattern_text(const TuneRows& rows, std::size_t trial_number) {
  std::string text = "'rows of trial " + std::to_string(trial_number) + ": inputs, then targets'\n";
  for (std::size_t p : rows.training) {
    std::string line;
    for (float x : rows.patterns.inputs(p)) line += (line.empty() ? "" : " ") + toolkit::shortest(x);
    line += line.empty() ? "" : "    ";
    // The targets need a flag of their own, because `line` already holds the inputs and its
    // emptiness no longer marks the first value.
    bool first = true;
    for (float x : rows.patterns.targets(p)) {
      line += (first ? "" : " ") + toolkit::shortest(x);
      first = false;
    }
    text += line + "\n";
  }
  return text;
}

std::string script_text(std::size_t trial_number, std::int32_t best_sweep, bool converged_there) {
  // Three cases: best at sweep 0 means the start itself, already in FinalWeights.dat; a run that
  // converges at its best sweep replaces that file; a run halted by the sweep limit is compared
  // through its stopped weights.
  const std::string compared = best_sweep == 0   ? network::final_weights_name
                               : converged_there ? network::final_weights_name
                                                 : network::stopped_weights_name;
  std::string text = "#!/bin/sh\n";
  text += "# Trial " + std::to_string(trial_number) + " once more, by Quendar itself: its best weights are those\n";
  text += "# after sweep " + std::to_string(best_sweep) + " of one run from FinalWeights.dat on trial.Pat.\n";
  text += "# QUENDAR names the program (default: Quendar on the PATH). Run it once:\n";
  text += "# a run that converges replaces FinalWeights.dat.\n";
  // The file names below are relative, so the script first moves to its own directory and works
  // from wherever it is called.
  text += "cd \"$(dirname \"$0\")\" || exit 1\n";
  // The limit ends the run at the best sweep: a best sweep of 120 gives QV_SWEEP_LIMIT=120. For
  // sweep 0 nothing is run. The backslashes are doubled so that the shell's printf, not this
  // string, makes the line ends.
  if (best_sweep > 0)
    text += "printf 'trial.Par\\n2\\n' | QV_SWEEP_LIMIT=" + std::to_string(best_sweep) +
            " \"${QUENDAR:-Quendar}\" > replay.log 2>&1\n";
  text += "if cmp -s " + compared + " best.wts; then\n";
  text += "  echo \"replay: " + compared + " is best.wts, byte for byte\"\n";
  text += "else\n";
  text += "  echo \"replay: " + compared + " differs from best.wts\" >&2\n";
  text += "  exit 1\n";
  text += "fi\n";
  return text;
}

}  // namespace

int replay_trial(const TuneRequest& request, const SearchSpace& space, const TuneRows& rows, SearchDirectory& directory,
                 std::ostream& out, std::ostream& errors) {
  // A copy, because the number of hidden neurons is replaced below by the trial's own.
  network::NetworkShape shape = rows.settings.shape;
  const Results results = directory.results(space, shape);
  const SearchState state = search_state(space, results);
  std::size_t number = 0;
  if (request.replay_trial == "chosen") {
    // Only a complete search has a chosen trial; until then state.chosen is 0, which is no trial
    // number.
    if (!state.complete) {
      errors << "qvdata: the search of " << request.name << " has not chosen a trial yet: --resume finishes it\n";
      return failed;
    }
    number = state.chosen;
  } else {
    const std::string& text = request.replay_trial;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The end check refuses text such as 12x, of which from_chars reads just the 12. The range
    // check keeps number - 1 a valid index into state.last.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 1 ||
        number > space.trials()) {
      errors << "qvdata: --replay takes a trial from 1 to " << space.trials() << ", or chosen, not '" << text << "'\n";
      return usage_error;
    }
  }
  // The result at the largest budget the trial has reached so far, which need not be the search's
  // last budget.
  const TrialResult* result = state.last[number - 1];
  if (!result) {
    errors << "qvdata: trial " << number << " of " << request.name << " has not run: nothing to replay\n";
    return failed;
  }
  const Trial trial = tune::trial(space, number);
  shape.hidden = trial.values.hidden;
  if (auto why = directory.open_unlocked()) {
    errors << "qvdata: " << *why << "\n";
    return failed;
  }
  std::optional<std::string> start = directory.read_file(SearchDirectory::start_file(shape.hidden, trial.start));
  if (!start) {
    errors << "qvdata: " << directory.file(SearchDirectory::start_file(shape.hidden, trial.start))
           << " is missing: nothing to replay\n";
    return failed;
  }

  const std::string& target = request.replay_directory;
  // mkdir fails on a name that exists, so from here on the directory is one this call made, and
  // give_up can remove it whole without touching earlier files.
  if (::mkdir(target.c_str(), 0777) != 0) {
    errors << "qvdata: nothing written: " << target << ": " << std::strerror(errno)
           << (errno == EEXIST ? " (the replay makes a new directory)" : "") << "\n";
    return failed;
  }
  // Callers build `why` before the call, so the removal cannot change the errno text in it.
  auto give_up = [&](const std::string& why) {
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
    errors << "qvdata: nothing written: " << why << "\n";
    return failed;
  };
  const int descriptor = ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return give_up(target + ": " + std::strerror(errno));
  std::optional<std::string> why = write_weight_file(descriptor, "best.wts", result->best_weights);
  ::close(descriptor);
  // Tested only after the descriptor is closed, so neither outcome leaks it.
  if (why) return give_up(*why);

  train::TrainingSettings settings;
  settings.pattern_file_name = network::FileName("trial.Pat");
  settings.report_file_name = network::FileName("trial.Rep");
  settings.eta = trial.values.eta;
  settings.alpha = trial.values.alpha;
  settings.shape = shape;
  settings.patterns = static_cast<std::int32_t>(rows.training.size());
  settings.error_tolerance = error_tolerance(space, rows);
  // A trial may converge at sweep 200 with its best at 150; the replay then stops at 150, before
  // convergence, and this is false.
  const bool converged_there = result->end == TrialEnd::converged && result->best_sweep == result->sweeps;
  // The start weights take the name FinalWeights.dat because the script's run begins from that
  // file.
  const std::pair<const char*, std::string> files[] = {
      {network::final_weights_name, *start},
      {"trial.Pat", pattern_text(rows, number)},
      {"trial.Par", training_parameter_text(settings)},
      {"replay.sh", script_text(number, result->best_sweep, converged_there)},
  };
  // All four files are written into the set before place is called, so a failed write ends the
  // replay before any of them is placed.
  record_io::NewFileSet set(record_io::TakenName::kept, record_io::LinkedName::replaced);
  std::string failed_path;
  for (const auto& [file, bytes] : files) {
    std::optional<std::size_t> written = set.add(target + "/" + file);
    if (!written || !set.write(*written, bytes)) return give_up(target + "/" + file + ": " + std::strerror(errno));
  }
  if (!set.place(failed_path)) return give_up(failed_path + ": " + std::strerror(errno));
  ::chmod((target + "/replay.sh").c_str(), 0755);
  out << "qvdata: trial " << number << " in " << target << ": FinalWeights.dat (its start), trial.Pat ("
      << rows.training.size() << " patterns), trial.Par, best.wts (after sweep " << result->best_sweep
      << ") and replay.sh\n";
  return done;
}

}  // namespace data::tune
