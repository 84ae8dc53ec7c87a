#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/tune/search_space.h"
#include "data/tune/tune_table.h"

namespace data::tune {

// The options of a search that change its outcome, each where given.
struct SpaceOptions {
  std::optional<std::vector<std::int32_t>> hidden;
  std::optional<std::vector<double>> eta;
  std::optional<std::vector<double>> alpha;
  std::optional<std::size_t> starts;
  std::optional<std::vector<std::int32_t>> budgets;
  std::optional<std::int32_t> patience;
  std::optional<std::int32_t> checkpoint;
  std::optional<std::size_t> factor;
  std::optional<ToleranceChoice> tolerance;
  std::optional<double> validation;
  std::optional<std::uint64_t> seed;
};

// `space` with the options given in place of its own.
SearchSpace with_options(SearchSpace space, const SpaceOptions& options);

// How a search runs on a Slurm cluster: the options for every sbatch (a
// search runs on the cluster where they are given), the trials each task
// runs, and at most how many tasks of an array run at once.
struct SlurmOptions {
  std::optional<std::string> sbatch_options;
  std::optional<std::size_t> trials_per_task;  // 1 where not given
  std::optional<std::size_t> throttle;
};

// What `qvdata tune` is asked to do: a search of NAME, or the replay of one
// of its trials, or a cluster's task of a search.
struct TuneRequest {
  std::string name;
  SpaceOptions options;
  std::size_t jobs = 0;  // trials at once; 0: the CPUs the process may use
  TableFormat format = TableFormat::text;
  bool force = false;
  bool resume = false;
  SlurmOptions slurm;

  // --replay NAME TRIAL DIR
  bool replay = false;
  std::string replay_trial;  // a number, or "chosen"
  std::string replay_directory;

  // --task NAME ARRAY_FILE OFFSET, as a cluster's task runs it
  bool task = false;
  std::string task_file;
  std::size_t task_offset = 0;
};

}  // namespace data::tune
