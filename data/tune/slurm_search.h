#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "data/tune/search_directory.h"
#include "data/tune/tune_request.h"

namespace data::tune {

// The trials of one task of a cluster's array: line OFFSET +
// SLURM_ARRAY_TASK_ID of the array's file, "BUDGET TRIAL TRIAL ...".
struct TaskTrials {
  std::int32_t budget = 0;
  std::vector<std::size_t> trials;
};
std::optional<TaskTrials> task_trials(const std::string& file, std::size_t offset, std::ostream& errors);

// A search's rounds on a Slurm cluster. Each round's trials go, a few to a
// task, into the lines of one file, "tasks-BUDGET" in the search's
// directory; they are submitted as job arrays of at most MaxArraySize - 1
// tasks each (as `scontrol show config` gives it; 1000 where it cannot be
// read), every array with the offset of its first line. A task runs this
// very qvdata (its own path, not one found on PATH) as `qvdata tune --task`:
// the job is the directory's script "task.sh", which runs the words sbatch
// gives it after its name, so that no shell reads a path or NAME. A task
// runs on --cpus-per-task CPUs, in the search's directory (where its output
// file is), and gets SIGTERM a minute before its time limit:
// the trials it finished keep their result files, the others stay
// unfinished. The search learns the results from those files alone (never
// from the scheduler's accounting), and waits by asking squeue about its
// arrays, every second, by job id. Every job id submitted is kept in the
// file "jobs", so that a resumed search can cancel what still runs; on an
// interrupt the search cancels its arrays by job id
// (cancel_arrays_on_interrupt) and ends as qvdata ends on a signal.
class SlurmSearch {
 public:
  enum class Outcome { finished, refused_at_first, refused_later };

  SlurmSearch(const TuneRequest& request, const SlurmOptions& options, SearchDirectory& directory,
              std::ostream& errors);
  ~SlurmSearch();

  // Cancels the arrays an earlier search of the directory submitted that
  // still run, and waits until they are gone.
  void cancel_earlier_arrays();

  Outcome run_round(const std::vector<std::size_t>& trials, std::int32_t budget);

 private:
  std::size_t largest_array();
  bool submit(const std::string& tasks_file, std::size_t offset, std::size_t count, std::string& job_id);
  void wait_for(const std::vector<std::string>& jobs);

  const TuneRequest& request_;
  const SlurmOptions& options_;
  SearchDirectory& directory_;
  std::ostream& errors_;
  std::string program_;
  std::string name_;
  std::string directory_path_;
  bool submitted_ = false;
  std::vector<std::string> running_;
};

// The interrupt's work in a search (record_io::set_tool_interrupt_work):
// cancels, by job id, every array of the search's that may still run, one
// being submitted included once it is, and lets none be submitted after.
void cancel_arrays_on_interrupt();

}  // namespace data::tune
