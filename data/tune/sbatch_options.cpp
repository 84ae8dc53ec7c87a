#include "data/tune/sbatch_options.h"

#include <sstream>
#include <string_view>

namespace data::tune {
namespace {

// An option of sbatch that a search gives its arrays itself, and why.
struct OwnOption {
  std::string_view name;
  char letter;  // its short form, or 0
  std::string_view why;
};

constexpr OwnOption own_options[] = {
    {"--array", 'a', "the search makes each round's arrays (--slurm-throttle N limits the tasks at once)"},
    {"--chdir", 'D', "a task runs in NAME.tune.d, where the search finds its results"},
    {"--output", 'o', "a task's output is NAME.tune.d/slurm-JOB_TASK.out"},
    {"--cpus-per-task", 'c', "-j N gives each task N CPUs"},
    {"--job-name", 'J', "the search names its arrays qvdata-tune"},
    {"--signal", 0, "a task gets SIGTERM 60 s before its time limit"},
    {"--wrap", 0, "the arrays run the search's own job script"},
};

// sbatch's short options that take no value, which may come before another
// in one word.
constexpr std::string_view flag_letters = "HhOQsuVvW";

const OwnOption* own_long_option(std::string_view word) {
  const std::string_view name = word.substr(0, word.find('='));
  if (name.size() <= 2) return nullptr;
  for (const OwnOption& option : own_options)
    if (option.name.starts_with(name)) return &option;
  return nullptr;
}

const OwnOption* own_short_option(std::string_view word) {
  for (std::size_t i = 1; i < word.size(); ++i) {
    for (const OwnOption& option : own_options)
      if (option.letter != 0 && option.letter == word[i]) return &option;
    // Any other letter takes the rest of the word as its value.
    if (flag_letters.find(word[i]) == std::string_view::npos) return nullptr;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> list;
  std::istringstream in(text);
  for (std::string word; in >> word;) list.push_back(word);
  return list;
}

std::optional<std::string> sbatch_options_fault(const std::string& options) {
  for (const std::string& word : words_of(options)) {
    const OwnOption* own = nullptr;
    if (word.starts_with("--"))
      own = own_long_option(word);
    else if (word.starts_with("-"))
      own = own_short_option(word);
    if (own)
      return "--slurm: '" + word + "' (" + std::string(own->name) + ") is the search's own: " + std::string(own->why);
  }
  return std::nullopt;
}

}  // namespace data::tune
