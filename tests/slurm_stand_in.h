#pragma once

// Stand-ins for Slurm's sbatch, squeue, scontrol and scancel, for tests of what a
// search hands to the cluster where no cluster runs (tests/slurm_cluster.sh
// runs a real one). The stand-in sbatch keeps its arguments, each ended by
// a NUL, in sbatch.args of its working directory, then runs every task of
// the array in turn as a cluster would: in the job's working directory
// (--chdir), with SLURM_ARRAY_TASK_ID set, the job script with the words
// after it (or the --wrap command, by sh), their output in tasks.log beside
// the stand-ins; then it gives a job id.
// squeue knows no job (all have ended); scontrol reads no configuration;
// scancel keeps its arguments, each ended by a NUL, in scancel.args of its
// working directory.

#include <sys/stat.h>

#include <string>

#include "scratch_dir.h"

namespace test_support {

inline const char* const stand_in_sbatch =
    "#!/bin/sh\n"
    "for word in \"$@\"; do printf '%s\\0' \"$word\"; done >> sbatch.args\n"
    "tasks=0\n"
    "where=.\n"
    "unset wrap\n"
    "log=$(cd \"$(dirname \"$0\")\" && pwd)/tasks.log\n"
    "while [ $# -gt 0 ]; do\n"
    "  case $1 in\n"
    "    --array=1-*) tasks=${1#--array=1-}; tasks=${tasks%%%*} ;;\n"
    "    --chdir=*) where=${1#--chdir=} ;;\n"
    "    --wrap=*) wrap=${1#--wrap=} ;;\n"
    "    -*) ;;\n"
    "    *) break ;;\n"
    "  esac\n"
    "  shift\n"
    "done\n"
    "if [ -n \"${wrap+set}\" ]; then set -- -c \"$wrap\"; fi\n"
    "task=1\n"
    "while [ \"$task\" -le \"$tasks\" ]; do\n"
    "  (cd \"$where\" && SLURM_ARRAY_TASK_ID=$task sh \"$@\") >> \"$log\" 2>&1\n"
    "  task=$((task + 1))\n"
    "done\n"
    "echo 4242\n";

// Writes the stand-ins into `bin` of the directory; the PATH value that
// finds them before the system's programs.
inline std::string install_slurm_stand_in(const ScratchDir& dir, const std::string& bin = "slurm-bin") {
  ::mkdir(dir.file(bin).c_str(), 0755);
  dir.write(bin + "/sbatch", stand_in_sbatch);
  dir.write(bin + "/squeue", "#!/bin/sh\nexit 0\n");
  dir.write(bin + "/scontrol", "#!/bin/sh\necho 'scontrol: no configuration' >&2\nexit 1\n");
  dir.write(bin + "/scancel", "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\0' \"$word\"; done >> scancel.args\n");
  for (const char* program : {"sbatch", "squeue", "scontrol", "scancel"})
    ::chmod(dir.file(bin + "/" + program).c_str(), 0755);
  return "PATH=" + dir.file(bin) + ":/usr/bin:/bin";
}

}  // namespace test_support
