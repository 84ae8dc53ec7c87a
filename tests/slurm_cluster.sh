#!/usr/bin/env bash
# A Slurm cluster of one machine for tests: its own munged, a controller and
# a node daemon, every file of theirs in one directory, on ports that no
# other daemon holds. Nothing of the machine's own Slurm or munge is used or
# touched: no /etc/slurm, no /etc/munge, no /run/munge, no service.
#
# Usage: slurm_cluster.sh start DIR [SLURM_CONF_LINE...]
#        slurm_cluster.sh stop DIR
#
#   start  makes DIR (it must not exist; its parent must be a directory
#          every user may enter, as munged asks of its socket's directories),
#          starts the daemons, and returns once the node is idle. The lines
#          given are added to slurm.conf (MaxArraySize=5, say). DIR/env then
#          sets SLURM_CONF for sbatch, squeue, scontrol and scancel.
#          Exit status 0: running; 77: no cluster can be had here (not root,
#          Slurm or munge not installed, a system Slurm or munge running, or
#          the daemons do not start), the reason on standard output and
#          nothing left running; 2: a usage error.
#   stop   cancels the cluster's jobs and stops the daemons that start made
#          in DIR, and the job steps they left, each by its pid and only
#          where it is one of them; it is safe to call at any time, twice,
#          or after a start that failed. It leaves DIR (logs and all).
#
# Where the process that called start ends without calling stop (killed by
# a test runner's time limit, say), a watcher that start leaves behind,
# detached, calls stop within a second: so call start from the test's own
# shell, not from a subshell.
#
# A test uses it so, the stop in its exit trap so that it runs whatever
# happened (tests/grid_slurm_test.sh is one):
#
#   harness=$(cd "$(dirname "$0")" && pwd)/slurm_cluster.sh
#   scratch=$(mktemp -d) && chmod 0755 "$scratch"
#   cluster=$scratch/cluster
#   trap 'bash "$harness" stop "$cluster"; rm -rf "$scratch"' EXIT
#   trap 'exit 1' INT TERM HUP
#   bash "$harness" start "$cluster" MaxArraySize=4 || exit $?   # 77: skipped
#   . "$cluster/env"
#   jobs=$(sbatch --parsable --array=1-3 --wrap '...')
#
# and in tests/CMakeLists.txt takes the lock that every such test takes
# (RESOURCE_LOCK slurm_cluster), as one cluster skips beside another's
# daemons. tools/install_ci_tools.sh installs the packages (Debian:
# slurmctld slurmd slurm-client munge) and starts and enables no service.
# Starting takes under a second, stopping one or two; jobs start 1 to 3 s
# after they are submitted. Time limits are checked every 30 s only: a test
# stops its jobs with scancel (the time limit's own end of a job) or
# scancel --batch --signal (the warning of sbatch --signal=B:...) instead.
set -uo pipefail

self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
usage() { sed -n '7,8p' "$self" | sed 's/^#  *//' >&2; exit 2; }
[ $# -ge 2 ] || usage
command=$1
dir=$2
shift 2
# The marker names the directory by its full path.
[ ! -d "$dir" ] || dir=$(cd "$dir" && pwd)

# --- Our processes -------------------------------------------------------------

# Every process that start makes carries this in its environment, and so do
# the processes they make that keep it (the job step daemons, which inherit
# the node daemon's): stop finds them by it, never by a name, and never
# signals another process that took over a pid.
marker() { echo "QV_SLURM_CLUSTER=$dir"; }

# Our processes but this one; the job step daemons first, each followed by
# every process under it (the jobs' own processes, which have the jobs'
# environment instead).
our_processes() {
  local environ pid under="" steps=() others=()
  for environ in $(grep -lzFx "$(marker)" /proc/[0-9]*/environ 2> /dev/null); do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" != $$ ] || continue
    if [ "$(cat "/proc/$pid/comm" 2> /dev/null)" = slurmstepd ]; then steps+=("$pid"); else others+=("$pid"); fi
  done
  [ ${#steps[@]} = 0 ] || under=$(descendants "${steps[@]}")
  echo "${steps[*]} $under"
  echo "${others[*]}"
}

# The processes whose parent is one of the given pids, and theirs, and so on.
descendants() {
  awk -v roots="$*" '
    /^Pid:/ { pid = $2 } /^PPid:/ { parent[pid] = $2 }
    END {
      n = split(roots, r, " "); for (i = 1; i <= n; i++) within[r[i]] = 1
      for (grown = 1; grown;) {
        grown = 0
        for (p in parent) if (!(p in within) && (parent[p] in within)) { within[p] = 1; found[p] = 1; grown = 1 }
      }
      for (p in found) printf "%s ", p
    }' /proc/[0-9]*/status 2> /dev/null
}

alive() {
  local pid
  for pid in "$@"; do kill -0 "$pid" 2> /dev/null && return 0; done
  return 1
}

# When a process started, in clock ticks since boot: with its pid, the
# process itself, which a later process with the same pid is not.
start_time() { awk '{ sub(/.*\) /, ""); print $20 }' "/proc/$1/stat" 2> /dev/null; }

# TERM, then after 5 s KILL, to the given pids; returns once all are gone
# (or after 10 s). The KILL goes only to the very processes the TERM went to.
end_processes() {
  local pid tenth
  local -A started=()
  [ $# -gt 0 ] || return 0
  for pid in "$@"; do started[$pid]=$(start_time "$pid"); done
  kill -TERM "$@" 2> /dev/null
  for tenth in $(seq 1 100); do
    alive "$@" || return 0
    if [ "$tenth" = 50 ]; then
      for pid in "$@"; do
        [ "$(start_time "$pid")" = "${started[$pid]}" ] && kill -KILL "$pid" 2> /dev/null
      done
    fi
    sleep 0.1
  done
}

stop_cluster() {
  local jobs steps_and_theirs others controller
  # The jobs first, where the controller runs to end them.
  controller=$(cat "$dir/slurmctld.pid" 2> /dev/null)
  if [[ $controller =~ ^[0-9]+$ ]] && grep -qzFx "$(marker)" "/proc/$controller/environ" 2> /dev/null; then
    export SLURM_CONF=$dir/slurm.conf
    jobs=$(timeout 5 squeue -h -o %A 2> /dev/null | sort -u)
    if [ -n "$jobs" ]; then
      # shellcheck disable=SC2086
      timeout 5 scancel $jobs 2> /dev/null
      for _ in $(seq 1 100); do
        [ -z "$(timeout 5 squeue -h -o %A 2> /dev/null)" ] && break
        sleep 0.1
      done
    fi
  fi
  # Then whatever the steps left, with everything they started; then the
  # daemons together (each takes a second or two to end) and the watcher.
  { read -r steps_and_theirs; read -r others; } < <(our_processes)
  # shellcheck disable=SC2086
  end_processes $steps_and_theirs
  # shellcheck disable=SC2086
  end_processes $others
  return 0
}

case $command in
  stop)
    stop_cluster
    exit 0
    ;;
  watch)
    # watch DIR PID: stops the cluster once PID has ended.
    [ $# = 1 ] || usage
    # A sleep in the background, so that the stop's SIGTERM ends the
    # watcher at once.
    while kill -0 "$1" 2> /dev/null; do
      sleep 1 &
      wait $!
    done
    stop_cluster
    exit 0
    ;;
  start) ;;
  *) usage ;;
esac

# --- Whether a cluster can be had ------------------------------------------------

skip() { echo "no Slurm cluster here: $*"; exit 77; }

[ "$(id -u)" = 0 ] || skip "the daemons run as root, and this is user $(id -un)"
for program in munged munge unmunge slurmctld slurmd sbatch squeue scontrol scancel sinfo; do
  command -v "$program" > /dev/null ||
    skip "$program is not installed (Debian: slurmctld slurmd slurm-client munge; tools/install_ci_tools.sh)"
done
for comm in /proc/[0-9]*/comm; do
  case $(cat "$comm" 2> /dev/null) in
    munged | slurmctld | slurmd)
      pid=${comm#/proc/}; pid=${pid%/comm}
      skip "a system $(cat "$comm") is running (pid $pid); this cluster runs only beside none"
      ;;
  esac
done
[ ! -e "$dir" ] || { echo "slurm_cluster.sh: $dir exists: a cluster gets a new directory" >&2; exit 2; }
mkdir -p "$dir" || exit 2
dir=$(cd "$dir" && pwd)
chmod 0755 "$dir"
# munged takes a socket only in directories that every user may enter.
parent=$dir
while [ "$parent" != / ]; do
  parent=$(dirname "$parent")
  [ "$(($(stat -c '%#a' "$parent") & 1))" = 1 ] || {
    echo "slurm_cluster.sh: $parent is closed to other users (chmod o+x), as munged refuses" >&2
    rmdir "$dir"
    exit 2
  }
done

# From here on a failure stops whatever was started.
cannot_start() {
  echo "no Slurm cluster here: $*"
  local log
  for log in "$dir/munge/munged.log" "$dir/slurmctld.log" "$dir/slurmd.log"; do
    [ -s "$log" ] && { echo "--- the end of $log"; tail -n 15 "$log"; }
  done
  stop_cluster
  exit 77
}

# Two ports that nothing listens on: nothing answers a connection to them.
free_port() {
  local port taken=" $* "
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 40000))
    [[ $taken != *" $port "* ]] || continue
    (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null || { echo "$port"; return 0; }
  done
  return 1
}
controller_port=$(free_port) || cannot_start "no free port"
node_port=$(free_port "$controller_port") || cannot_start "no free port"

# The watcher, in a session of its own, so that whatever ends the caller
# and its process tree leaves it to stop the cluster.
setsid env "$(marker)" bash "$self" watch "$dir" "$PPID" < /dev/null > /dev/null 2>&1 &

# --- munge -------------------------------------------------------------------------

mkdir -m 0755 "$dir/munge"
dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
chmod 0400 "$dir/munge/munge.key"
socket=$dir/munge/munge.socket
env "$(marker)" munged --socket="$socket" --pid-file="$dir/munge/munged.pid" --key-file="$dir/munge/munge.key" \
  --log-file="$dir/munge/munged.log" --seed-file="$dir/munge/munged.seed" > /dev/null 2>&1 ||
  cannot_start "munged did not start"
munge -n -S "$socket" 2> /dev/null | unmunge -S "$socket" > /dev/null 2>&1 ||
  cannot_start "munged gives no credential that it takes back"

# --- slurm.conf --------------------------------------------------------------------

host=$(hostname -s)
# A controller and node found by name where the name resolves, by the
# loopback address where it does not.
address=""
getent hosts "$host" > /dev/null || address=127.0.0.1
node_line=$(slurmd -C 2> /dev/null | grep '^NodeName=') || cannot_start "slurmd -C describes no node"
mkdir -p "$dir/state" "$dir/spool/$host"
{
  echo "ClusterName=qvtest"
  echo "SlurmctldHost=$host${address:+($address)}"
  echo "SlurmctldPort=$controller_port"
  echo "SlurmdPort=$node_port"
  echo "SlurmUser=root"
  echo "SlurmdUser=root"
  echo "AuthType=auth/munge"
  echo "CredType=cred/munge"
  echo "AuthInfo=socket=$socket"
  echo "StateSaveLocation=$dir/state"
  echo "SlurmdSpoolDir=$dir/spool/%n"
  echo "SlurmctldPidFile=$dir/slurmctld.pid"
  echo "SlurmdPidFile=$dir/slurmd.pid"
  echo "SlurmctldLogFile=$dir/slurmctld.log"
  echo "SlurmdLogFile=$dir/slurmd.log"
  # Off the control groups, which a container may not give.
  echo "ProctrackType=proctrack/linuxproc"
  echo "TaskPlugin=task/affinity"
  echo "SelectType=select/cons_tres"
  echo "SelectTypeParameters=CR_Core"
  echo "AccountingStorageType=accounting_storage/none"
  echo "JobAcctGatherType=jobacct_gather/none"
  echo "JobCompType=jobcomp/none"
  echo "MpiDefault=none"
  echo "MailProg=/bin/true"
  echo "ReturnToService=2"
  # A cancelled job's processes get SIGKILL this long after SIGTERM.
  echo "KillWait=5"
  for line in "$@"; do echo "$line"; done
  echo "$node_line${address:+ NodeAddr=$address}"
  echo "PartitionName=qvtest Nodes=ALL Default=YES MaxTime=INFINITE State=UP"
} > "$dir/slurm.conf"
echo "export SLURM_CONF='$dir/slurm.conf'" > "$dir/env"
export SLURM_CONF=$dir/slurm.conf

# --- The daemons ---------------------------------------------------------------------

# Polls `check` every 0.1 s for at most `tenths` tenths of a second.
wait_until() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do
    "$@" > /dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}
controller_up() { scontrol ping | grep -q UP; }
node_idle() { [ "$(sinfo -h -N -o %t)" = idle ]; }

env "$(marker)" slurmctld -f "$dir/slurm.conf" > "$dir/slurmctld.out" 2>&1 || cannot_start "slurmctld did not start"
wait_until 100 controller_up || cannot_start "the controller does not answer"
env "$(marker)" slurmd -f "$dir/slurm.conf" > "$dir/slurmd.out" 2>&1 || cannot_start "slurmd did not start"
wait_until 200 node_idle || cannot_start "the node is not idle: $(sinfo -h -N -o '%t %E' 2>&1)"
exit 0
