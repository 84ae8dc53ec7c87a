// The control-group readers on small trees of files laid out as a machine
// shows them: cgroup v2, v1 with the cpu controller alone or beside
// cpuacct, both at once, containers whose mounts start below the root, and
// files that are missing or say something else.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "train/fast_sweep/machine_probes.h"

namespace {

using test_support::ScratchDir;
using train::fast_sweep::cpu_quota;

// A file of the tree, its directories made as needed.
void put(const ScratchDir& tree, const std::string& path, const std::string& text) {
  const std::filesystem::path file = std::filesystem::path(tree.path()) / path;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

const std::string v2_mount =
    "30 22 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw\n";
const std::string v1_cpu_mount =
    "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:17 - cgroup cgroup rw,cpu,cpuacct\n";
const std::string other_mounts =
    "22 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n"
    "36 22 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "39 36 0:35 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
    "38 36 0:34 / /sys/fs/cgroup/cpuacct rw,relatime - cgroup cgroup rw,cpuacct\n";

TEST(CpuQuota, CgroupTwo) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> limits;  // group below the root, cpu.max
    std::optional<std::size_t> cpus;
  };
  const Case cases[] = {
      {"two CPUs", {{"job", "200000 100000"}}, 2},
      {"rounded down", {{"job", "250000 100000"}}, 2},
      {"at least one", {{"job", "50000 100000"}}, 1},
      {"one and a half", {{"job", "150000 100000"}}, 1},
      {"another period", {{"job", "600000 200000"}}, 3},
      {"none", {{"job", "max 100000"}}, std::nullopt},
      {"a parent's quota holds", {{"", "400000 100000"}, {"job", "max 100000"}}, 4},
      {"the smallest of the path", {{"", "800000 100000"}, {"job", "300000 100000"}}, 3},
      {"the parent smaller", {{"", "200000 100000"}, {"job", "800000 100000"}}, 2},
      {"not a number", {{"job", "lots 100000"}}, std::nullopt},
      {"no period", {{"job", "200000"}}, std::nullopt},
      {"a zero period", {{"job", "200000 0"}}, std::nullopt},
      {"no file", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    ScratchDir tree;
    put(tree, "proc/self/cgroup", "0::/batch/job\n");
    put(tree, "proc/self/mountinfo", other_mounts + v2_mount);
    std::filesystem::create_directories(std::filesystem::path(tree.path()) / "sys/fs/cgroup/batch/job");
    for (const auto& [group, limit] : c.limits)
      put(tree, "sys/fs/cgroup/batch/" + group + (group.empty() ? "" : "/") + "cpu.max", limit + "\n");
    EXPECT_EQ(cpu_quota(tree.path()), c.cpus) << c.name;
  }
}

TEST(CpuQuota, CgroupOne) {
  struct Case {
    const char* name;
    std::string mount;      // the line of the cpu controller's mount
    std::string cgroup;     // the process's line for it
    std::string directory;  // its group, below the tree's root
    std::string quota, period;
    std::optional<std::size_t> cpus;
  };
  const std::string cpu_alone = "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n";
  const Case cases[] = {
      {"cpu and cpuacct", v1_cpu_mount, "4:cpu,cpuacct:/slurm/job7\n", "sys/fs/cgroup/cpu,cpuacct/slurm/job7", "300000",
       "100000", 3},
      {"the other order", v1_cpu_mount, "4:cpuacct,cpu:/slurm/job7\n", "sys/fs/cgroup/cpu,cpuacct/slurm/job7", "300000",
       "100000", 3},
      {"cpu alone", cpu_alone, "1:cpu:/a/b\n", "sys/fs/cgroup/cpu/a/b", "250000", "100000", 2},
      {"no quota", cpu_alone, "1:cpu:/a/b\n", "sys/fs/cgroup/cpu/a/b", "-1", "100000", std::nullopt},
      {"below one", cpu_alone, "1:cpu:/a/b\n", "sys/fs/cgroup/cpu/a/b", "20000", "100000", 1},
      {"the root group", cpu_alone, "1:cpu:/\n", "sys/fs/cgroup/cpu", "100000", "50000", 2},
      // cpuset and cpuacct are not cpu.
      {"cpuset only", "39 36 0:35 / /sys/fs/cgroup/cpuset rw - cgroup cgroup rw,cpuset\n", "3:cpuset:/a\n",
       "sys/fs/cgroup/cpuset/a", "100000", "100000", std::nullopt},
      // A container sees its own group as the mount's root.
      {"a container", "40 30 0:33 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n", "5:cpu:/docker/abc\n",
       "sys/fs/cgroup/cpu", "200000", "100000", 2},
      {"a group outside the container", "40 30 0:33 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n",
       "5:cpu:/../other\n", "sys/fs/cgroup/cpu", "400000", "100000", 4},
      // Blanks in a mount point are written \040.
      {"a blank in the mount point", "37 36 0:33 / /mnt/cpu\\040groups rw - cgroup cgroup rw,cpu\n", "1:cpu:/g\n",
       "mnt/cpu groups/g", "200000", "100000", 2},
  };
  for (const Case& c : cases) {
    ScratchDir tree;
    put(tree, "proc/self/cgroup", "12:pids:/x\n" + c.cgroup + "0::/\n");
    put(tree, "proc/self/mountinfo", other_mounts + c.mount);
    put(tree, c.directory + "/cpu.cfs_quota_us", c.quota + "\n");
    put(tree, c.directory + "/cpu.cfs_period_us", c.period + "\n");
    EXPECT_EQ(cpu_quota(tree.path()), c.cpus) << c.name;
  }
}

// A v1 parent's quota limits its children too.
TEST(CpuQuota, CgroupOneParent) {
  ScratchDir tree;
  put(tree, "proc/self/cgroup", "4:cpu,cpuacct:/user/job\n");
  put(tree, "proc/self/mountinfo", other_mounts + v1_cpu_mount);
  put(tree, "sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
  put(tree, "sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
  put(tree, "sys/fs/cgroup/cpu,cpuacct/user/cpu.cfs_quota_us", "500000\n");
  put(tree, "sys/fs/cgroup/cpu,cpuacct/user/cpu.cfs_period_us", "100000\n");
  put(tree, "sys/fs/cgroup/cpu,cpuacct/user/job/cpu.cfs_quota_us", "-1\n");
  put(tree, "sys/fs/cgroup/cpu,cpuacct/user/job/cpu.cfs_period_us", "100000\n");
  EXPECT_EQ(cpu_quota(tree.path()), std::optional<std::size_t>(5));
}

// A machine with both versions: the v1 cpu controller's quota and a v2
// hierarchy without one (as most hybrid machines are), or with one.
TEST(CpuQuota, BothVersionsTheSmaller) {
  for (const char* v2_limit : {"", "600000 100000", "100000 100000"}) {
    ScratchDir tree;
    put(tree, "proc/self/cgroup", "4:cpu,cpuacct:/job\n0::/job\n");
    put(tree, "proc/self/mountinfo",
        other_mounts + v1_cpu_mount + "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n");
    put(tree, "sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_quota_us", "300000\n");
    put(tree, "sys/fs/cgroup/cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
    if (*v2_limit) put(tree, "sys/fs/cgroup/unified/job/cpu.max", std::string(v2_limit) + "\n");
    const std::size_t expected = std::string(v2_limit) == "100000 100000" ? 1 : 3;
    EXPECT_EQ(cpu_quota(tree.path()), std::optional<std::size_t>(expected)) << "v2: '" << v2_limit << "'";
  }
}

TEST(CpuQuota, NothingToRead) {
  ScratchDir empty;
  EXPECT_EQ(cpu_quota(empty.path()), std::nullopt);
  ScratchDir no_mounts;
  put(no_mounts, "proc/self/cgroup", "0::/job\n");
  put(no_mounts, "sys/fs/cgroup/job/cpu.max", "100000 100000\n");
  EXPECT_EQ(cpu_quota(no_mounts.path()), std::nullopt) << "no mountinfo: no mount point known";
  ScratchDir garbled;
  put(garbled, "proc/self/cgroup", "garbage\n::\n0:\n");
  put(garbled, "proc/self/mountinfo", "- - -\n1 2 3\n" + v2_mount);
  EXPECT_EQ(cpu_quota(garbled.path()), std::nullopt);
}

// The mount point of the v1 cpu controller on this machine, if any.
std::optional<std::string> cpu_controller_mount() {
  std::ifstream mounts("/proc/self/mountinfo");
  for (std::string line; std::getline(mounts, line);) {
    const std::size_t dash = line.find(" - cgroup ");
    if (dash == std::string::npos) continue;
    const std::string options = line.substr(line.rfind(' ') + 1);
    if (("," + options + ",").find(",cpu,") == std::string::npos) continue;
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    fields >> id >> parent >> device >> root >> mount_point;
    return mount_point;
  }
  return std::nullopt;
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.flush();
  return static_cast<bool>(file);
}

// The reader on the machine's own files: a process moved into a control
// group of its own with a quota of 2.5 CPUs' worth of time finds 2. Needs
// the v1 cpu controller and the right to make a group in it (root).
TEST(CpuQuota, ARealControlGroup) {
  const std::optional<std::string> mount = cpu_controller_mount();
  if (!mount) GTEST_SKIP() << "no v1 cpu controller mounted here";
  const std::string group = *mount + "/qv_cpu_quota_test_" + std::to_string(::getpid());
  if (::mkdir(group.c_str(), 0755) != 0) GTEST_SKIP() << "cannot make a control group in " << *mount;
  const bool set =
      write_file(group + "/cpu.cfs_period_us", "100000\n") && write_file(group + "/cpu.cfs_quota_us", "250000\n");
  int status = -1;
  if (set) {
    const pid_t child = ::fork();
    if (child == 0) {
      const bool moved = write_file(group + "/cgroup.procs", std::to_string(::getpid()) + "\n");
      const std::optional<std::size_t> quota = cpu_quota("/");
      ::_exit(!moved ? 100 : quota ? static_cast<int>(*quota) : 101);
    }
    ::waitpid(child, &status, 0);
  }
  ::rmdir(group.c_str());
  if (!set) GTEST_SKIP() << "cannot set a quota in " << group;
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot move a process into " << group;
  EXPECT_EQ(WEXITSTATUS(status), 2) << "101: no quota found";
}

}  // namespace
