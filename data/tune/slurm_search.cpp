#include "data/tune/slurm_search.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "data/tune/sbatch_options.h"

namespace data::tune {
namespace {

// Where MaxArraySize cannot be read: Slurm's own default, 1001, less one.
constexpr std::size_t default_largest_array = 1000;
// How long before the time limit a task is told to stop, in seconds.
constexpr int warning_seconds = 60;

// The job of every array: the search directory's script that runs its
// arguments.
constexpr const char* job_script = "task.sh";
constexpr const char* job_script_text =
    "#!/bin/sh\n"
    "# A task of a qvdata tune search's job array: sbatch gives it qvdata's\n"
    "# own path and the arguments of the task, qvdata tune --task ...\n"
    "exec \"$@\"\n";

// The arrays of this search that may still run, for the interrupt's work
// (cancel_arrays_on_interrupt), which the interrupt handler's thread does
// while the search goes on. A submission holds the lock until its job id
// is among them, so that an array submitted as the signal comes is
// cancelled too; the interrupt's work keeps it, so that none is submitted
// after.
struct RunningArrays {
  std::mutex mutex;
  std::vector<std::string> jobs;
};

// Never destroyed: the handler's thread may use it as the process ends.
RunningArrays& running_arrays() {
  static RunningArrays* const arrays = new RunningArrays;
  return *arrays;
}

void track(const std::vector<std::string>& jobs) {
  std::lock_guard lock(running_arrays().mutex);
  running_arrays().jobs.insert(running_arrays().jobs.end(), jobs.begin(), jobs.end());
}

void untrack(const std::vector<std::string>& jobs) {
  std::lock_guard lock(running_arrays().mutex);
  std::erase_if(running_arrays().jobs, [&](const std::string& j) { return std::ranges::find(jobs, j) != jobs.end(); });
}

struct CommandResult {
  int status = -1;  // -1: it could not run, or was ended by a signal
  std::string output;
};

// Runs a program found on PATH with its arguments, its standard output and
// error gathered, its standard input empty.
CommandResult run_command(const std::vector<std::string>& arguments) {
  CommandResult result;
  // Made before the fork: the child of a process with threads only execs.
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return result;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return result;
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::dup2(pipe_ends[1], STDOUT_FILENO);
    ::dup2(pipe_ends[1], STDERR_FILENO);
    const int null_device = ::open("/dev/null", O_RDONLY);
    if (null_device >= 0) ::dup2(null_device, STDIN_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(pipe_ends[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string own_program() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("qvdata") : self.string();
}

void cancel(const std::vector<std::string>& jobs) {
  if (jobs.empty()) return;
  std::vector<std::string> arguments = {"scancel"};
  arguments.insert(arguments.end(), jobs.begin(), jobs.end());
  run_command(arguments);
}

}  // namespace

void cancel_arrays_on_interrupt() {
  // Never unlocked: the process is ending.
  running_arrays().mutex.lock();
  cancel(running_arrays().jobs);
}

std::optional<TaskTrials> task_trials(const std::string& file, std::size_t offset, std::ostream& errors) {
  const char* id_text = std::getenv("SLURM_ARRAY_TASK_ID");
  std::size_t id = 0;
  const std::string_view id_view = id_text ? id_text : "";
  if (std::from_chars(id_view.data(), id_view.data() + id_view.size(), id).ptr != id_view.data() + id_view.size() ||
      id_view.empty()) {
    errors << "qvdata: --task runs within a Slurm array: SLURM_ARRAY_TASK_ID is '" << id_view << "'\n";
    return std::nullopt;
  }
  std::ifstream in(file);
  std::string line;
  for (std::size_t n = 0; n < offset + id && std::getline(in, line);) ++n;
  std::vector<std::string> fields = words_of(line);
  TaskTrials work;
  if (!in || fields.size() < 2 ||
      std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), work.budget).ec != std::errc()) {
    errors << "qvdata: " << file << " has no line " << offset + id << " of trials\n";
    return std::nullopt;
  }
  for (std::size_t i = 1; i < fields.size(); ++i) {
    std::size_t t = 0;
    if (std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), t).ec != std::errc()) {
      errors << "qvdata: " << file << ": line " << offset + id << " is not a task's trials\n";
      return std::nullopt;
    }
    work.trials.push_back(t);
  }
  return work;
}

SlurmSearch::SlurmSearch(const TuneRequest& request, const SlurmOptions& options, SearchDirectory& directory,
                         std::ostream& errors)
    : request_(request), options_(options), directory_(directory), errors_(errors), program_(own_program()) {
  std::error_code error;
  name_ = std::filesystem::absolute(request.name, error).string();
  directory_path_ = std::filesystem::absolute(directory.path(), error).string();
}

SlurmSearch::~SlurmSearch() = default;

void SlurmSearch::cancel_earlier_arrays() {
  std::optional<std::string> earlier = directory_.read_file("jobs");
  if (!earlier) return;
  std::vector<std::string> jobs = words_of(*earlier);
  track(jobs);
  cancel(jobs);
  wait_for(jobs);
  untrack(jobs);
}

std::size_t SlurmSearch::largest_array() {
  CommandResult config = run_command({"scontrol", "show", "config"});
  std::istringstream in(config.output);
  std::string line;
  while (config.status == 0 && std::getline(in, line)) {
    std::vector<std::string> w = words_of(line);
    std::size_t size = 0;
    if (w.size() == 3 && w[0] == "MaxArraySize" && w[1] == "=" &&
        std::from_chars(w[2].data(), w[2].data() + w[2].size(), size).ec == std::errc() && size >= 2)
      return size - 1;
  }
  return default_largest_array;
}

bool SlurmSearch::submit(const std::string& tasks_file, std::size_t offset, std::size_t count, std::string& job_id) {
  std::vector<std::string> arguments = {"sbatch", "--parsable"};
  for (const std::string& w : words_of(options_.sbatch_options.value_or(""))) arguments.push_back(w);
  std::string array = "--array=1-" + std::to_string(count);
  if (options_.throttle) array += "%" + std::to_string(*options_.throttle);
  arguments.push_back(array);
  arguments.push_back("--cpus-per-task=" + std::to_string(std::max<std::size_t>(1, request_.jobs)));
  arguments.push_back("--signal=TERM@" + std::to_string(warning_seconds));
  arguments.push_back("--job-name=qvdata-tune");
  // The output files are named in the job's working directory, so that no
  // path goes through sbatch's replacement of %A and the like.
  arguments.push_back("--chdir=" + directory_path_);
  arguments.push_back("--output=slurm-%A_%a.out");
  // The job script runs the arguments that follow it, each a word of its
  // own: no shell reads a path.
  arguments.push_back(directory_path_ + "/" + job_script);
  for (std::string word :
       {program_, std::string("tune"), std::string("--task"), name_, directory_path_ + "/" + tasks_file,
        std::to_string(offset), std::string("-j"), std::to_string(std::max<std::size_t>(1, request_.jobs))})
    arguments.push_back(std::move(word));
  CommandResult result;
  std::string id;
  {
    std::lock_guard lock(running_arrays().mutex);
    result = run_command(arguments);
    const std::string answer = first_line(result.output);
    id = answer.substr(0, answer.find(';'));
    if (result.status == 0 && !id.empty() && id.find_first_not_of("0123456789") == std::string::npos)
      running_arrays().jobs.push_back(id);
    else
      id.clear();
  }
  if (id.empty()) {
    errors_ << "qvdata: sbatch " << (result.status == 127 ? "cannot be run" : "refused the array") << ": "
            << first_line(result.output) << "\n";
    return false;
  }
  job_id = id;
  return true;
}

void SlurmSearch::wait_for(const std::vector<std::string>& jobs) {
  if (jobs.empty()) return;
  std::string list;
  for (const std::string& j : jobs) list += (list.empty() ? "" : ",") + j;
  for (;;) {
    CommandResult queue = run_command({"squeue", "--noheader", "--format=%i", "--jobs=" + list});
    // squeue no longer knows a job long finished, and says so.
    if (queue.status != 0 || words_of(queue.output).empty()) return;
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
}

SlurmSearch::Outcome SlurmSearch::run_round(const std::vector<std::size_t>& trials, std::int32_t budget) {
  const std::string tasks_file = "tasks-" + std::to_string(budget);
  std::string lines;
  std::size_t tasks = 0;
  const std::size_t per_task = options_.trials_per_task.value_or(1);
  for (std::size_t i = 0; i < trials.size(); i += per_task, ++tasks) {
    lines += std::to_string(budget);
    for (std::size_t k = i; k < std::min(trials.size(), i + per_task); ++k) lines += " " + std::to_string(trials[k]);
    lines += "\n";
  }
  std::optional<std::string> why = directory_.write_file(tasks_file, lines);
  if (!why) why = directory_.write_file(job_script, job_script_text);
  if (why) {
    errors_ << "qvdata: " << *why << "\n";
    return submitted_ ? Outcome::refused_later : Outcome::refused_at_first;
  }
  const std::size_t largest = largest_array();
  std::vector<std::string> jobs;
  for (std::size_t offset = 0; offset < tasks; offset += largest) {
    std::string id;
    if (!submit(tasks_file, offset, std::min(largest, tasks - offset), id)) {
      if (!submitted_) return Outcome::refused_at_first;
      cancel(jobs);
      wait_for(jobs);
      untrack(jobs);
      return Outcome::refused_later;
    }
    submitted_ = true;
    jobs.push_back(id);
    std::string all = directory_.read_file("jobs").value_or("");
    directory_.write_file("jobs", all + id + "\n");
  }
  wait_for(jobs);
  untrack(jobs);
  return Outcome::finished;
}

}  // namespace data::tune
