#!/usr/bin/env bash
# tests/slurm_cluster.sh keeps to its own daemons: it skips, starting
# nothing, for a user other than root and beside a munged that is not its
# own; its stop ends a job still running and every process the cluster
# made; and a caller killed without calling stop leaves nothing behind.
# About 6 s. Usage: slurm_cluster_test.sh   (exit 77: no cluster here)
set -uo pipefail
harness=$(cd "$(dirname "$0")" && pwd)/slurm_cluster.sh
scratch=$(mktemp -d)
chmod 0755 "$scratch"
trap 'for c in "$scratch"/c*; do bash "$harness" stop "$c"; done; rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM HUP
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The processes that carry a cluster's mark.
marked() { grep -lzFx "QV_SLURM_CLUSTER=$1" /proc/[0-9]*/environ 2> /dev/null | wc -l; }
# Polls for at most 10 s until the cluster in $1 has no process left.
none_left() {
  for _ in $(seq 1 100); do
    [ "$(marked "$1")" = 0 ] && return 0
    sleep 0.1
  done
  return 1
}

# A cluster at all, or the reason there is none.
bash "$harness" start "$scratch/c1" || exit $?
. "$scratch/c1/env"
# A job that would run for minutes; stop ends it and everything else.
job=$(sbatch --parsable -o /dev/null --wrap 'exec sleep 299.75') || fail "a job was refused"
for _ in $(seq 1 100); do
  [ "$(squeue -h -j "$job" -o %t 2> /dev/null)" = R ] && break
  sleep 0.1
done
[ "$(squeue -h -j "$job" -o %t 2> /dev/null)" = R ] || fail "the job did not start"
bash "$harness" stop "$scratch/c1" || fail "stop failed"
none_left "$scratch/c1" || fail "stop left $(marked "$scratch/c1") processes of the cluster"
pgrep -fx "sleep 299.75" > /dev/null && fail "stop left the job's process running"
bash "$harness" stop "$scratch/c1" || fail "a second stop failed"

# The caller ends without calling stop: the watcher stops the cluster.
bash -c 'bash "$1" start "$2" && exec sleep 300' _ "$harness" "$scratch/c2" &
caller=$!
for _ in $(seq 1 100); do
  [ -f "$scratch/c2/env" ] && [ "$(marked "$scratch/c2")" -ge 3 ] && break
  sleep 0.1
done
kill -KILL "$caller"
wait "$caller" 2> /dev/null
none_left "$scratch/c2" || fail "a killed caller left $(marked "$scratch/c2") processes of its cluster"

# Another user, and a munged not its own (a stand-in by that name): no
# cluster, exit 77 with the reason, nothing started.
cp "$harness" "$scratch/slurm_cluster.sh"
chmod 0755 "$scratch/slurm_cluster.sh"
if id nobody > /dev/null 2>&1; then
  said=$(runuser -u nobody -- bash "$scratch/slurm_cluster.sh" start "$scratch/c3" 2>&1)
  status=$?
  [ "$status" = 77 ] || fail "as the user nobody: status $status ($said)"
  [[ $said == *"root"* ]] || fail "as the user nobody, no reason: $said"
  [ ! -e "$scratch/c3" ] || fail "as the user nobody, $scratch/c3 was made"
fi
cp "$(command -v sleep)" "$scratch/munged"
"$scratch/munged" 60 &
stand_in=$!
said=$(bash "$harness" start "$scratch/c4" 2>&1)
status=$?
kill "$stand_in"
wait "$stand_in" 2> /dev/null
[ "$status" = 77 ] || fail "beside another munged: status $status ($said)"
[[ $said == *"munged is running (pid $stand_in)"* ]] || fail "beside another munged, no reason: $said"
[ "$(marked "$scratch/c4")" = 0 ] || fail "beside another munged, processes were started"

[ "$failures" = 0 ] || exit 1
echo "stop ends a running job and every daemon; a killed caller's cluster stops; no cluster for another user or beside another munged"
