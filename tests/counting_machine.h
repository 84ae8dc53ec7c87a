#pragma once

// A machine whose kernel counters a test moves on, as the team's gate reads
// them: proc/stat and proc/self/stat under a root of its own, in ticks of a
// hundredth of a second, and a proc/loadavg that counts more running
// threads than any machine has CPUs, so that an answer taken from it is 0.

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace train_test {

class CountingMachine {
 public:
  explicit CountingMachine(std::size_t cpus) : busy_(cpus, 0.0), idle_(cpus, 0.0) {
    put("proc/loadavg", "99.00 99.00 99.00 100000/100001 4242\n");
    write();
  }
  const std::string& root() const { return root_.path(); }

  // `seconds` pass: each CPU busy for the share of them that `busy` gives
  // (with others' threads and this process's alike), and this process's
  // threads busy for `own` seconds in all.
  void pass(double seconds, const std::vector<double>& busy, double own) {
    for (std::size_t cpu = 0; cpu < busy_.size(); ++cpu) {
      const double share = cpu < busy.size() ? busy[cpu] : 0.0;
      busy_[cpu] += share * seconds;
      idle_[cpu] += (1.0 - share) * seconds;
    }
    own_ += own;
    write();
  }
  // The counters can no longer be read.
  void remove_counters() { std::filesystem::remove(std::filesystem::path(root()) / "proc/stat"); }

 private:
  // Whole ticks, the sums' rounding errors aside.
  static std::string ticks(double seconds) {
    return std::to_string(static_cast<long long>(std::floor(100 * seconds + 1e-6)));
  }

  void put(const std::string& path, const std::string& text) const {
    const std::filesystem::path file = std::filesystem::path(root()) / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }

  void write() const {
    // user nice system idle iowait irq softirq steal guest guest_nice
    std::string stat = "cpu  0 0 0 0 0 0 0 0 0 0\n";
    for (std::size_t cpu = 0; cpu < busy_.size(); ++cpu)
      stat += "cpu" + std::to_string(cpu) + " " + ticks(busy_[cpu]) + " 0 0 " + ticks(idle_[cpu]) + " 0 0 0 0 0 0\n";
    put("proc/stat", stat);
    put("proc/self/stat",
        "4242 (Quendar) R 1 4242 4242 0 -1 4194304 102 0 0 0 " + ticks(own_) + " 0 0 0 20 0 9 0 131289 3133440 387\n");
  }

  test_support::ScratchDir root_;
  std::vector<double> busy_, idle_;
  double own_ = 0.0;
};

}  // namespace train_test
