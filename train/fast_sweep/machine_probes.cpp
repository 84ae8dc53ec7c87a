#include "train/fast_sweep/machine_probes.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "record_io/environment_setting.h"

namespace train::fast_sweep {
namespace {

namespace fs = std::filesystem;

// One control-group hierarchy of the process: where it is mounted, and the
// process's group in it, as a path below the mount's own root.
struct Hierarchy {
  fs::path mount_point;  // under the root given
  std::string mount_root;
  std::string group;
};

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream stream(text);
  while (std::getline(stream, part, separator)) parts.push_back(part);
  return parts;
}

bool contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// A path of mountinfo with its blanks, tabs, line ends and backslashes
// written as \ooo.
std::string unescaped(const std::string& text) {
  std::string plain;
  for (std::size_t n = 0; n < text.size(); ++n) {
    const auto octal = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
    if (text[n] == '\\' && octal(n + 1) && octal(n + 2) && octal(n + 3)) {
      plain += static_cast<char>((text[n + 1] - '0') * 64 + (text[n + 2] - '0') * 8 + (text[n + 3] - '0'));
      n += 3;
    } else {
      plain += text[n];
    }
  }
  return plain;
}

// The process's group in the v2 hierarchy ("0::path") or in the v1
// hierarchy of the cpu controller ("n:cpu,cpuacct:path").
std::optional<std::string> group_of(const fs::path& root, bool v2) {
  std::ifstream file(root / "proc/self/cgroup");
  std::string line;
  while (std::getline(file, line)) {
    const std::size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string id = line.substr(0, first), controllers = line.substr(first + 1, second - first - 1);
    const bool matches = v2 ? id == "0" && controllers.empty() : contains(split(controllers, ','), "cpu");
    if (matches) return line.substr(second + 1);
  }
  return std::nullopt;
}

// The mount of the v2 hierarchy, or of the v1 hierarchy with the cpu
// controller: "id parent major:minor root mount-point options ... - type source super-options".
std::optional<Hierarchy> mount_of(const fs::path& root, bool v2) {
  std::ifstream file(root / "proc/self/mountinfo");
  std::string line;
  while (std::getline(file, line)) {
    const std::vector<std::string> fields = split(line, ' ');
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || fields.end() - dash < 4) continue;
    const std::string& type = dash[1];
    const bool matches = v2 ? type == "cgroup2" : type == "cgroup" && contains(split(dash[3], ','), "cpu");
    if (!matches) continue;
    return Hierarchy{root / fs::path(unescaped(fields[4])).relative_path(), unescaped(fields[3]), {}};
  }
  return std::nullopt;
}

// The words of a line, between runs of blanks.
std::vector<std::string> words_in(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The numbers of a file's first line.
std::vector<std::string> words_of(const fs::path& file) {
  std::ifstream stream(file);
  std::string line;
  std::getline(stream, line);
  return words_in(line);
}

std::optional<double> positive_number(const std::string& text) {
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    if (used == text.size() && value > 0.0 && std::isfinite(value)) return value;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The quota of one group, in CPUs' worth of time; none where it has none.
std::optional<double> quota_of_group(const fs::path& group, bool v2) {
  std::optional<double> quota, period;
  if (v2) {
    // "max 100000", or "200000 100000".
    const std::vector<std::string> words = words_of(group / "cpu.max");
    if (words.size() != 2) return std::nullopt;
    quota = positive_number(words[0]);
    period = positive_number(words[1]);
  } else {
    // A quota of -1 is none.
    const std::vector<std::string> quota_words = words_of(group / "cpu.cfs_quota_us");
    const std::vector<std::string> period_words = words_of(group / "cpu.cfs_period_us");
    if (quota_words.size() != 1 || period_words.size() != 1) return std::nullopt;
    quota = positive_number(quota_words[0]);
    period = positive_number(period_words[0]);
  }
  if (!quota || !period) return std::nullopt;
  return *quota / *period;
}

// The smallest quota of the process's group in one hierarchy and of the
// groups above it, up to the mount's root.
std::optional<double> quota_of_hierarchy(const fs::path& root, bool v2) {
  std::optional<std::string> group = group_of(root, v2);
  std::optional<Hierarchy> hierarchy = mount_of(root, v2);
  if (!group || !hierarchy) return std::nullopt;
  // The group as a path below the mount: a group outside the mount's root
  // (a process outside a container's namespace) is taken as the mount itself.
  std::string below = *group;
  if (hierarchy->mount_root != "/") {
    if (below.compare(0, hierarchy->mount_root.size(), hierarchy->mount_root) == 0)
      below = below.substr(hierarchy->mount_root.size());
    else
      below.clear();
  }
  fs::path directory = hierarchy->mount_point;
  for (const fs::path& step : fs::path(below).relative_path()) {
    if (step == ".." || step == ".") {
      directory = hierarchy->mount_point;
      break;
    }
    directory /= step;
  }
  std::optional<double> smallest;
  for (fs::path at = directory;; at = at.parent_path()) {
    std::optional<double> quota = quota_of_group(at, v2);
    if (quota && (!smallest || *quota < *smallest)) smallest = quota;
    if (at == hierarchy->mount_point || !at.has_relative_path()) break;
  }
  return smallest;
}

// A file under `root`, whether or not the root ends with a slash.
std::string under(const std::string& root, const char* path) {
  return root + (root.empty() || root.back() == '/' ? "" : "/") + path;
}

// A count of decimal digits that fits 64 bits; none for any other text.
std::optional<std::uint64_t> ticks_of(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The counters of one CPU's line of proc/stat, "cpuN user nice system idle
// iowait irq softirq steal guest guest_nice": the first four are there on
// every kernel, the others on later ones. Guest time is in user and nice
// already.
std::optional<CpuTimes::Counters> counters_of(const std::vector<std::string>& fields) {
  if (fields.size() < 5) return std::nullopt;
  std::uint64_t values[8] = {};
  for (std::size_t n = 0; n < 8 && n + 1 < fields.size(); ++n) {
    const std::optional<std::uint64_t> value = ticks_of(fields[n + 1]);
    if (!value) return std::nullopt;
    values[n] = *value;
  }
  const auto [user, nice, system, idle, iowait, irq, softirq, steal] = values;
  return CpuTimes::Counters{user + nice + system + irq + softirq + steal, idle + iowait};
}

// The user and system time of this process in proc/self/stat: its 14th and
// 15th fields, counted after its name, which is in parentheses and may hold
// blanks and parentheses itself.
std::optional<std::uint64_t> own_ticks(const std::string& root) {
  std::ifstream file(under(root, "proc/self/stat"));
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  const std::size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  // The state is the 3rd field.
  const std::vector<std::string> fields = words_in(line.substr(name_end + 1));
  if (fields.size() < 13) return std::nullopt;
  const std::optional<std::uint64_t> user = ticks_of(fields[14 - 3]), system = ticks_of(fields[15 - 3]);
  if (!user || !system) return std::nullopt;
  return *user + *system;
}

}  // namespace

std::size_t available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

std::vector<std::size_t> affinity_cpus() {
  std::vector<std::size_t> cpus;
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

std::optional<std::size_t> cpu_quota(const std::string& root) {
  std::optional<double> smallest;
  for (bool v2 : {true, false}) {
    std::optional<double> quota = quota_of_hierarchy(fs::path(root), v2);
    if (quota && (!smallest || *quota < *smallest)) smallest = quota;
  }
  if (!smallest) return std::nullopt;
  return *smallest < 2.0 ? std::size_t{1} : static_cast<std::size_t>(std::min(*smallest, 1e9));
}

std::size_t usable_cpus() {
  const std::size_t affinity = available_cores();
  const std::optional<std::size_t> quota = cpu_quota("/");
  return quota && *quota < affinity ? *quota : affinity;
}

std::optional<CpuTimes> cpu_times(const std::string& root) {
  std::ifstream file(under(root, "proc/stat"));
  CpuTimes times;
  std::string line;
  while (std::getline(file, line)) {
    // "cpu " is the whole machine's line; "cpu0 " and on, one CPU's each.
    if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
    const std::vector<std::string> fields = words_in(line);
    const std::optional<std::uint64_t> cpu = ticks_of(std::string_view(fields[0]).substr(3));
    const std::optional<CpuTimes::Counters> counters = counters_of(fields);
    // A CPU number no affinity can hold is none the kernel can have written.
    if (!cpu || *cpu >= CPU_SETSIZE || !counters) return std::nullopt;
    if (times.cpus.size() <= *cpu) times.cpus.resize(*cpu + 1);
    times.cpus[*cpu] = counters;
  }
  const std::optional<std::uint64_t> own = own_ticks(root);
  if (times.cpus.empty() || !own) return std::nullopt;
  times.own = *own;
  return times;
}

std::optional<std::size_t> cpus_left_free(const CpuTimes& before, const CpuTimes& after,
                                          const std::vector<std::size_t>& cpus) {
  if (cpus.empty() || after.own < before.own) return std::nullopt;
  std::uint64_t busy = 0, total = 0;
  for (std::size_t cpu : cpus) {
    if (cpu >= before.cpus.size() || cpu >= after.cpus.size() || !before.cpus[cpu] || !after.cpus[cpu])
      return std::nullopt;
    const CpuTimes::Counters &from = *before.cpus[cpu], &to = *after.cpus[cpu];
    if (to.busy < from.busy || to.idle < from.idle) return std::nullopt;
    busy += to.busy - from.busy;
    total += (to.busy - from.busy) + (to.idle - from.idle);
  }
  if (total == 0) return std::nullopt;
  // This process's time on other CPUs (while its affinity was wider) can
  // make its own more than the busy time here.
  const std::uint64_t own = after.own - before.own;
  const std::uint64_t others = busy > own ? busy - own : 0;
  const double count = static_cast<double>(cpus.size());
  const double left = count - count * static_cast<double>(others) / static_cast<double>(total);
  return static_cast<std::size_t>(std::max(0.0, std::floor(left + 0.5)));
}

AffinityLoad::AffinityLoad(std::string root, std::vector<std::size_t> cpus, std::size_t most)
    : root_(std::move(root)), cpus_(std::move(cpus)), most_(most) {}

void AffinityLoad::note(Clock::time_point now) {
  if (tried_at_ && now - *tried_at_ < spacing) return;
  tried_at_ = now;
  if (std::optional<CpuTimes> times = cpu_times(root_)) keep(now, std::move(*times));
}

std::size_t AffinityLoad::free_cpus(std::size_t own, Clock::time_point now) {
  std::optional<std::size_t> left;
  if (std::optional<CpuTimes> times = cpu_times(root_)) {
    // The older reading is at least `spacing` before the newer one.
    const std::optional<Reading>& since = newer_ && now - newer_->at >= spacing ? newer_ : older_;
    if (since) left = cpus_left_free(since->times, *times, cpus_);
    if (!newer_ || now - newer_->at >= spacing) keep(now, std::move(*times));
  }
  if (!left) left = machine_cpus_left_free(root_, own);
  return std::min(*left, most_);
}

void AffinityLoad::keep(Clock::time_point now, CpuTimes times) {
  older_ = std::move(newer_);
  newer_ = Reading{now, std::move(times)};
  tried_at_ = now;
}

std::optional<std::size_t> runnable_threads(const std::string& root) {
  std::ifstream file(under(root, "proc/loadavg"));
  // "0.52 0.58 0.59 3/1201 4242": three load averages, then running/existing.
  std::string one, five, fifteen, threads;
  if (!(file >> one >> five >> fifteen >> threads)) return std::nullopt;
  const std::size_t slash = threads.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::optional<std::size_t> running = record_io::decimal_count(std::string_view(threads).substr(0, slash));
  // A count too large for a size is none the kernel can have written.
  if (running == std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return running;
}

std::size_t machine_cpus_left_free(const std::string& root, std::size_t own) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  const std::size_t cpus = online > 0 ? static_cast<std::size_t>(online) : 1;
  const std::optional<std::size_t> running = runnable_threads(root);
  if (!running) return cpus;
  // The count holds this process's threads that run or spin at this moment:
  // at most its own.
  const std::size_t others = *running > own ? *running - own : 0;
  return others < cpus ? cpus - others : 0;
}

}  // namespace train::fast_sweep
