/*
 * Carries a search from its request to its written outcome. It settles the search space, reads and
 * splits the rows, and then replays one trial, runs a cluster task's share, or conducts the whole
 * search. A whole search goes in rounds: search_state derives from the results so far which trials
 * need the next budget, those are run here or on the cluster, and the state is derived again until
 * it is complete. Results are kept as files in the search directory, which is what lets a later
 * run resume and lets tasks report back. The outcome files are written only after the last round.
 */
#include "data/tune/tune_search.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>

#include "data/program_files.h"
#include "data/tune/halving.h"
#include "data/tune/replay.h"
#include "data/tune/search_directory.h"
#include "data/tune/slurm_search.h"
#include "data/tune/trial_pool.h"
#include "data/tune/tune_rows.h"
#include "data/tune/tune_table.h"
#include "data/tune/validation.h"
#include "data/tune/weight_file_io.h"
#include "predict/prediction_settings.h"
#include "predict/prediction_units.h"
#include "record_io/checker_reads.h"
#include "record_io/connection.h"
#include "record_io/new_file_set.h"
#include "toolkit/number_text.h"
#include "train/fast_sweep/machine_probes.h"

namespace data::tune {
namespace {

// The exit statuses that tune returns, beside unfinished_status; the steps below pass them up
// unchanged.
constexpr int done = 0;
constexpr int failed = 1;
constexpr int usage_error = 2;

// Looks at the name itself and not at what a link points to, so a dangling link counts as
// existing. A path whose status cannot be found out counts as absent, since the error is not
// thrown.
bool exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// Three names give "a, b and c", two give "a and b", one stands alone.
std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return text;
}

// Values joined by commas without blanks, as 8 and 16 give "8,16"; integers pass through double to
// share one formatter.
template <class Number>
std::string list_text(const std::vector<Number>& values) {
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i)
    text += (i ? "," : "") + toolkit::shortest(static_cast<double>(values[i]));
  return text;
}

// One run of the command. The members are filled in the order in which run() calls the steps, and
// later steps dereference what earlier ones set: rows_ and validation_ hold nothing before
// read_rows, and starts_ is empty before the trials are prepared.
class Search {
 public:
  // Progress is shown only where standard error is a terminal, and not by a task, which knows just
  // its own share of the search.
  Search(const TuneRequest& request, std::ostream& out, std::ostream& errors)
      : request_(request),
        out_(out),
        errors_(errors),
        directory_(request.name),
        progress_(::isatty(2) == 1 && !request.task) {}

  // The order matters: the rows are split with the fraction and seed of the space, so the space
  // comes first. A replay and a task leave before open_search, so they neither take the lock nor
  // clear anything. Trials are prepared after the directory is open, because their start weights
  // come through it.
  int run() {
    if (int status = choose_space(); status != done) return status;
    if (!read_rows()) return failed;
    if (request_.replay) return replay_trial(request_, space_, *rows_, directory_, out_, errors_);
    if (request_.task) return run_task();
    if (int status = open_search(); status != done) return status;
    if (!prepare_trials()) return failed;
    if (request_.resume) {
      // Arrays of the search's that still run would write results beside ours.
      SlurmOptions none;
      SlurmSearch(request_, none, directory_, errors_).cancel_earlier_arrays();
    }
    const int status = request_.slurm.sbatch_options ? run_on_cluster() : run_here();
    if (status != done) return status;
    return write_outcome();
  }

 private:
  // The search space: the defaults and the options given, or for --resume,
  // a replay and a task, the search's own, which options given may not change.
  int choose_space() {
    // These three work on a search that already exists, so its record supplies the space instead
    // of the defaults.
    const bool own = request_.resume || request_.replay || request_.task;
    if (own) {
      std::optional<SearchRecord> record = directory_.record();
      if (!record) {
        errors_ << "qvdata: " << directory_.file("search") << " is missing or not a search's record: no search of "
                << request_.name << " to " << (request_.replay ? "replay" : "resume") << "\n";
        return failed;
      }
      record_ = *record;
      space_ = record->space;
      // The options are laid over the recorded space and both are compared as record text.
      // Repeating a recorded seed of 5 changes nothing and passes; giving 6 changes the text and
      // ends with a usage error.
      if (search_record_text({with_options(space_, request_.options), record->rows_fingerprint}) !=
          search_record_text(*record)) {
        errors_ << "qvdata: --resume goes on with the options the search began with (" << directory_.file("search")
                << "): give none, or the same\n";
        return usage_error;
      }
    } else {
      space_ = with_options(default_space(), request_.options);
    }
    // Tested for a recorded space as well as for a new one, before anything is computed from it.
    if (std::optional<std::string> fault = space_fault(space_)) {
      errors_ << "qvdata: " << *fault << "\n";
      return usage_error;
    }
    return done;
  }

  // Besides the rows, this sets the validation rows, the trials' shared pattern set and the record
  // with its fingerprint.
  bool read_rows() {
    auto read = read_tune_rows(request_.name, space_.validation, space_.seed);
    if (auto* why = std::get_if<std::string>(&read)) {
      errors_ << "qvdata: nothing written: " << *why << "\n";
      return false;
    }
    rows_ = std::move(std::get<TuneRows>(read));
    validation_.emplace(*rows_);
    patterns_ = rows_->training_patterns();
    const std::uint64_t fingerprint = rows_fingerprint();
    // record_ is filled at this point only when choose_space loaded it. Results from other rows
    // could not be compared with new ones, so changed data or a changed split stops the run.
    if (record_ && record_->rows_fingerprint != fingerprint) {
      errors_ << "qvdata: nothing written: " << request_.name << "'s training rows are not those the search of "
              << directory_.path() << " began with\n";
      return false;
    }
    record_ = SearchRecord{space_, fingerprint};
    return true;
  }

  // FNV-1a over the counts and the bits of every value of the rows.
  std::uint64_t rows_fingerprint() const {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Each word goes in as eight bytes, lowest first, whatever the machine's byte order, so
    // machines that share a directory compute the same value.
    auto add = [&](std::uint64_t word) {
      for (int b = 0; b < 8; ++b) hash = (hash ^ ((word >> (8 * b)) & 0xff)) * 0x100000001b3ull;
    };
    const train::PatternSet& p = rows_->patterns;
    // The counts go first so that equal values in another layout, such as 2 rows of 6 and 3 rows
    // of 4, hash differently.
    add(p.patterns());
    add(p.inputs());
    add(p.outputs());
    for (std::size_t r = 0; r < p.patterns(); ++r) {
      // Bits and not values are compared: 0.0 and -0.0 give different fingerprints.
      for (float x : p.inputs(r)) add(std::bit_cast<std::uint32_t>(x));
      for (float x : p.targets(r)) add(std::bit_cast<std::uint32_t>(x));
    }
    // The held-out rows are part of the fingerprint, so the same data split in another way is
    // noticed too.
    add(rows_->validation.size());
    for (std::size_t r : rows_->validation) add(r);
    return hash;
  }

  // The files whose presence stops a new search without --force. They are looked for before any
  // trial runs, so that a long search does not end in a refusal.
  std::vector<std::string> outcome_files() const { return {request_.name + ".tune", request_.name + ".wts"}; }

  int open_search() {
    if (!request_.force && !request_.resume)
      for (const std::string& file : outcome_files())
        if (exists(file)) {
          errors_ << "qvdata: nothing written: " << file << " exists; --force replaces it\n";
          return failed;
        }
    // Noted before opening, because once the directory is open it exists whoever made it, and
    // abandon() needs to know.
    made_directory_ = !directory_.exists();
    if (auto why = directory_.open_and_lock()) {
      errors_ << "qvdata: nothing written: " << *why << "\n";
      return failed;
    }
    // A resumed search keeps its record and results, so it must leave before the clearing below.
    if (request_.resume) return done;
    // Asked again under the lock, since the outcome files may be absent while an unfinished search
    // is still in the directory.
    if (!made_directory_ && directory_.record() && !request_.force) {
      errors_ << "qvdata: nothing written: " << directory_.path()
              << " holds a search of NAME already: --resume goes on with it, --force begins anew\n";
      return failed;
    }
    // Old results go before the new record comes, so that the record does not stand beside results
    // of another search.
    std::optional<std::string> why = directory_.clear();
    if (!why) why = directory_.write_record(*record_);
    if (why) {
      errors_ << "qvdata: nothing written: " << *why << "\n";
      abandon();
      return failed;
    }
    return done;
  }

  // A search refused before it began leaves nothing behind.
  void abandon() {
    // A directory that was there before this run is kept, even if the search is refused.
    if (made_directory_) directory_.remove();
  }

  // The import's inputs and outputs with another hidden count; rows_ must have been read.
  network::NetworkShape shape_of(std::int32_t hidden) const {
    network::NetworkShape shape = rows_->settings.shape;
    shape.hidden = hidden;
    return shape;
  }

  // Start weights depend on the hidden count and the start number alone, so trials that differ
  // only in Eta or Alpha share them. Two hidden counts with 3 starts need 6 weight sets, however
  // many Eta and Alpha values there are.
  bool prepare_trials() {
    for (std::int32_t hidden : space_.hidden)
      for (std::size_t k = 1; k <= space_.starts; ++k) {
        auto start = directory_.start(shape_of(hidden), k);
        if (auto* why = std::get_if<std::string>(&start)) {
          errors_ << "qvdata: " << *why << "\n";
          abandon();
          return false;
        }
        starts_.emplace(std::pair{hidden, k}, std::move(std::get<network::WeightSet>(start)));
      }
    // Computed once, because it depends on the training rows and not on the trial.
    tolerance_ = error_tolerance(space_, *rows_);
    return true;
  }

  // The task points into this object's members and copies none of the rows or weights, so
  // patterns_, validation_ and starts_ must stay unchanged while the pool runs. The lookup with
  // at() throws if the trial's start was not loaded first.
  PoolTask task_for(std::size_t number, std::int32_t budget) const {
    const Trial t = trial(space_, number);
    PoolTask task;
    task.trial = number;
    task.run.patterns = &patterns_;
    task.run.validation = &*validation_;
    task.run.start = &starts_.at({t.values.hidden, t.start});
    task.run.setting = t.values;
    task.run.error_tolerance = tolerance_;
    task.run.budget = budget;
    task.run.patience = space_.patience;
    task.run.checkpoint = space_.checkpoint;
    // The tasks of one run_trials call share a budget, so the hidden count is what sets their
    // costs apart.
    task.cost = static_cast<double>(t.values.hidden);
    return task;
  }

  std::size_t jobs() const { return request_.jobs > 0 ? request_.jobs : train::fast_sweep::usable_cpus(); }

  // Runs the trials on this machine and keeps each result in its file as it
  // comes; false when a result cannot be kept.
  bool run_trials(const std::vector<std::size_t>& numbers, std::int32_t budget, std::size_t threads) {
    std::vector<PoolTask> tasks;
    for (std::size_t t : numbers) tasks.push_back(task_for(t, budget));
    std::optional<std::string> failure;
    run_pool(tasks, threads, kernels_, [&](TrialResult result) {
      // The file comes first: a result is counted and used for decisions only once it is kept. On
      // failure the reason is saved for after the pool has returned, and false is handed back to
      // it.
      if (auto why = directory_.write_result(result)) {
        failure = why;
        return false;
      }
      // Must come before the next step, which moves the result into the map. The key there is a
      // pair of copies, made before the move takes place.
      note_result(result);
      results_.insert_or_assign(std::pair{result.trial, result.budget}, std::move(result));
      show_progress();
      return true;
    });
    if (failure) errors_ << "qvdata: " << *failure << "\n";
    return !failure;
  }

  void note_result(const TrialResult& result) {
    ++finished_in_round_;
    // A trial is finished in the last round, or earlier if something other than the budget ended
    // it. With budgets 100 and 400, one that used up its 100 sweeps may still go on and is not
    // counted yet.
    if (round_ + 1 == space_.budgets.size() || result.end != TrialEnd::budget) ++finished_trials_;
    note_error(result.best.error);
  }

  void note_error(double error) {
    if (!best_error_ || error < *best_error_) best_error_ = error;
  }

  // One line, rewritten in place: the trials that train no more of all, the
  // budget under way and its trials with a result, the best validation
  // error so far.
  void show_progress() {
    if (!progress_) return;
    std::string line = "qvdata: " + std::to_string(finished_trials_) + " of " + std::to_string(space_.trials()) +
                       " trials finished; budget " + std::to_string(space_.budgets[round_]) + ": " +
                       std::to_string(finished_in_round_) + " of " + std::to_string(in_round_) + "; best error " +
                       (best_error_ ? toolkit::with_digits(*best_error_, 4) : "-");
    const std::size_t length = line.size();
    // Blanks over what is left of a longer line before.
    if (length < progress_length_) line.append(progress_length_ - length, ' ');
    // The length without the blanks is kept. Counting them would make each later line as long as
    // the longest so far.
    progress_length_ = length;
    errors_ << "\r" << line << std::flush;
  }

  // Blanks out the line and returns the cursor to its start, so that what is printed next begins
  // on an empty line.
  void end_progress() {
    if (progress_ && progress_length_ > 0) errors_ << "\r" << std::string(progress_length_, ' ') << "\r" << std::flush;
  }

  // Round after round, the trials without a result, until every decision is made.
  int run_here() {
    // Results already on disk count, so a resumed search trains only what is missing. The hidden
    // count is passed as 0 because the results belong to trials of differing sizes.
    results_ = directory_.results(space_, shape_of(0));
    for (;;) {
      // Derived anew in each pass from all results, so no decision is stored that could disagree
      // with them.
      SearchState state = search_state(space_, results_);
      if (state.complete) break;
      begin_round(state);
      if (!run_trials(state.to_run, space_.budgets[state.round], jobs())) {
        end_progress();
        return failed;
      }
    }
    end_progress();
    return done;
  }

  void begin_round(const SearchState& state) {
    round_ = state.round;
    finished_in_round_ = state.finished_in_round;
    // Results found on disk belong to the round as well: 10 present and 17 to run show as 10 of
    // 27.
    in_round_ = state.finished_in_round + state.to_run.size();
    finished_trials_ = state.finished_trials;
    // Takes in errors of results that this process did not compute, from an earlier run or from
    // cluster tasks.
    for (const auto& [key, result] : results_) note_error(result.best.error);
    show_progress();
  }

  int run_on_cluster() {
    results_ = directory_.results(space_, shape_of(0));
    SlurmSearch cluster(request_, request_.slurm, directory_, errors_);
    for (;;) {
      SearchState state = search_state(space_, results_);
      if (state.complete) break;
      begin_round(state);
      SlurmSearch::Outcome outcome = cluster.run_round(state.to_run, space_.budgets[state.round]);
      // No task has run in this case, so a directory made for this search can go again.
      if (outcome == SlurmSearch::Outcome::refused_at_first) {
        end_progress();
        abandon();
        return failed;
      }
      // The tasks are other processes and leave their results as files, so the map is read again
      // and not added to.
      results_ = directory_.results(space_, shape_of(0));
      std::size_t missing = 0;
      for (std::size_t t : state.to_run)
        if (!results_.contains({t, space_.budgets[state.round]})) ++missing;
      // Either sign ends the search: a trial without a result, or an outcome other than finished
      // even when no result is missing. The directory stays, and --resume takes up from its
      // results.
      if (missing > 0 || outcome != SlurmSearch::Outcome::finished) {
        end_progress();
        errors_ << "qvdata: the search of " << request_.name << " ended with " << missing << " of "
                << state.to_run.size() << " trials of budget " << space_.budgets[state.round]
                << " unfinished: qvdata tune " << request_.name << " --resume runs them\n";
        return unfinished_status;
      }
    }
    end_progress();
    return done;
  }

  // A cluster's task: the trials of its line of the array's file.
  int run_task() {
    // Opened without the lock, as the tasks of an array work in the directory side by side with
    // the search that submitted them.
    if (auto why = directory_.open_unlocked()) {
      errors_ << "qvdata: " << *why << "\n";
      return failed;
    }
    std::optional<TaskTrials> work = task_trials(request_.task_file, request_.task_offset, errors_);
    if (!work) return failed;
    // Trials are numbered from 1. The whole list is tested before any trial starts, so one bad
    // number stops the task with nothing trained.
    for (std::size_t t : work->trials)
      if (t < 1 || t > space_.trials()) {
        errors_ << "qvdata: trial " << t << " is not one of the search's\n";
        return failed;
      }
    for (std::size_t t : work->trials) {
      // The qualified name is needed because the local variable hides the function trial.
      const Trial trial = tune::trial(space_, t);
      auto start = directory_.start(shape_of(trial.values.hidden), trial.start);
      if (auto* why = std::get_if<std::string>(&start)) {
        errors_ << "qvdata: " << *why << "\n";
        return failed;
      }
      // Only the starts of this task's trials are loaded. Two of them may share a start, and the
      // second then replaces an equal entry.
      starts_.insert_or_assign(std::pair{trial.values.hidden, trial.start},
                               std::move(std::get<network::WeightSet>(start)));
    }
    tolerance_ = error_tolerance(space_, *rows_);
    return run_trials(work->trials, work->budget, jobs()) ? done : failed;
  }

  // NAME.tune, its curves and times, NAME.wts and the parameter files and
  // NAME.qvdata with the chosen settings: all of them, or none.
  int write_outcome() {
    // Called once the search is complete, so a chosen trial exists; its number counts from 1,
    // hence the index one lower.
    SearchState state = search_state(space_, results_);
    const TrialResult& chosen = *state.last[state.chosen - 1];
    const Trial trial = tune::trial(space_, state.chosen);
    const std::string& name = request_.name;

    // A failure here ends the run before any file of the outcome has been added to the set.
    if (auto why = write_weight_file(directory_.descriptor(), "chosen.wts", chosen.best_weights)) {
      errors_ << "qvdata: nothing written: " << *why << "\n";
      return failed;
    }
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> targets;
    for (const auto* column : rows_->record.with_role(toolkit::ImportRecord::Role::target))
      targets.push_back(column->name);
    files.emplace_back(name + ".tune", tune_table(space_, state, rows_->has_classes(), targets, request_.format));
    files.emplace_back(name + ".tune.curves", tune_curves(state));
    files.emplace_back(name + ".tune.times", tune_times(state));
    files.emplace_back(name + ".wts", directory_.read_file("chosen.wts").value_or(""));

    // A copy of the import's settings in which three values change; the others are carried over as
    // they were read.
    train::TrainingSettings training = rows_->settings;
    training.eta = trial.values.eta;
    training.alpha = trial.values.alpha;
    training.shape.hidden = trial.values.hidden;
    files.emplace_back(name + ".Par", training_parameter_text(training));
    const std::string test_parameters = name + "_test.Par";
    // This file is optional: where there is none, none is made.
    if (exists(test_parameters)) {
      predict::PredictionSettings prediction;
      std::optional<record_io::StatementFailure> failure =
          record_io::connect_for_inspection(predict::parameter_unit, test_parameters);
      if (!failure) {
        // The records are read in sequence from the unit, so the file names must be read before
        // the counts.
        failure = record_io::run_inspected([&] {
          predict::read_file_names(prediction);
          predict::read_counts(prediction);
        });
        record_io::disconnect(predict::parameter_unit);
      }
      if (failure) {
        errors_ << "qvdata: nothing written: " << test_parameters << ": " << failure->words << "\n";
        return failed;
      }
      // The weight file is named without its directory: "runs/iris" gives "iris.wts".
      prediction.weight_file_name = network::FileName(std::filesystem::path(name).filename().string() + ".wts");
      prediction.shape.hidden = trial.values.hidden;
      files.emplace_back(test_parameters, prediction_parameter_text(prediction));
    }
    // The record is rewritten too, so that its hidden count agrees with the parameter files.
    toolkit::ImportRecord record = rows_->record;
    record.shape.hidden = trial.values.hidden;
    files.emplace_back(name + ".qvdata", toolkit::import_record_text(record));

    // Existing files may be replaced here, because open_search has already settled whether that is
    // allowed.
    record_io::NewFileSet set(record_io::TakenName::replaced, record_io::LinkedName::replaced);
    std::string failed_path;
    // All contents are written before place() is called, so a failed write ends the run while no
    // file has yet been put under its final name.
    for (const auto& [path, bytes] : files) {
      std::optional<std::size_t> written = set.add(path);
      if (!written || !set.write(*written, bytes)) {
        errors_ << "qvdata: nothing written: " << path << ": " << std::strerror(errno) << "\n";
        return failed;
      }
    }
    if (!set.place(failed_path)) {
      errors_ << "qvdata: nothing written: " << failed_path << ": " << std::strerror(errno) << "\n";
      return failed;
    }
    // Comes last, so that it names only files that are in place.
    report(chosen, trial, files);
    return done;
  }

  void report(const TrialResult& chosen, const Trial& trial,
              const std::vector<std::pair<std::string, std::string>>& files) {
    out_ << "qvdata: " << rows_->patterns.patterns() << " training rows: " << rows_->training.size()
         << " train the trials, " << rows_->validation.size() << " validate them (seed " << space_.seed << ")\n";
    out_ << "qvdata: " << space_.trials() << " trials: hidden " << list_text(space_.hidden) << "; Eta "
         << list_text(space_.eta) << "; Alpha " << list_text(space_.alpha) << "; " << space_.starts
         << (space_.starts == 1 ? " start" : " starts") << " each; budgets " << list_text(space_.budgets)
         << " sweeps\n";
    out_ << "qvdata: chosen: trial " << trial.number << ", hidden " << trial.values.hidden << ", Eta "
         << toolkit::shortest(trial.values.eta) << ", Alpha " << toolkit::shortest(trial.values.alpha) << ", start "
         << trial.start << ": validation error " << toolkit::with_digits(chosen.best.error, 6) << " after sweep "
         << chosen.best_sweep;
    // Without classes there is no accuracy to tell; with them 0.975 is shown as 0.9750.
    if (rows_->has_classes()) {
      char accuracy[32];
      std::snprintf(accuracy, sizeof accuracy, "%.4f", chosen.best.accuracy);
      out_ << ", accuracy " << accuracy;
    }
    out_ << "\n";
    std::vector<std::string> names;
    // Shown without directories, though the files were written beside NAME.
    for (const auto& file : files) names.push_back(std::filesystem::path(file.first).filename().string());
    out_ << "qvdata: wrote " << joined(names) << "\n";
  }

  const TuneRequest& request_;
  std::ostream& out_;
  std::ostream& errors_;
  SearchDirectory directory_;
  bool progress_;
  // True only if the directory was absent when open_search began; abandon() removes it on that
  // condition.
  bool made_directory_ = false;
  SearchSpace space_;
  // The loaded record for a resume, a replay or a task; for a new search it is empty until the
  // rows are read.
  std::optional<SearchRecord> record_;
  std::optional<TuneRows> rows_;
  std::optional<ValidationRows> validation_;
  train::PatternSet patterns_;
  // Start weights by hidden count and start number. Tasks hold pointers to the entries, which a
  // map keeps valid when others are added.
  std::map<std::pair<std::int32_t, std::size_t>, network::WeightSet> starts_;
  double tolerance_ = -1.0;
  const network::KernelRegistry kernels_;
  // Results by trial number and budget, so a trial has one entry for each budget it was trained
  // to.
  Results results_;
  std::size_t round_ = 0, finished_in_round_ = 0, in_round_ = 0, finished_trials_ = 0;
  std::optional<double> best_error_;
  std::size_t progress_length_ = 0;
};

}  // namespace

// The request and both streams are held by reference, which suffices as the search lasts no longer
// than this call.
int tune(const TuneRequest& request, std::ostream& out, std::ostream& errors) {
  return Search(request, out, errors).run();
}

}  // namespace data::tune
