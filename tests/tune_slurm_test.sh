#!/usr/bin/env bash
# qvdata tune --slurm on a real Slurm cluster of this machine
# (tests/slurm_cluster.sh), against a local search of the same grid: the
# same iris.tune and iris.wts. The cluster's MaxArraySize of 4 splits each
# round's 8 trials into arrays of 3 tasks. A second search submits its
# arrays held: one task is cancelled (the scheduler's end of a task, as at
# its time limit) and the rest released; the search ends with that trial
# unfinished (status 4), and --resume on the cluster gives the local
# search's table. A third, interrupted while its arrays wait, cancels them
# and ends by the signal. A search whose directory, NAME and qvdata's own
# path hold the shell's own characters runs as well.
# Usage: tune_slurm_test.sh QVDATA EXAMPLES_DIR   (exit 77: no cluster here)
set -uo pipefail
qvdata=$1
examples=$2
harness=$(cd "$(dirname "$0")" && pwd)/slurm_cluster.sh
scratch=$(mktemp -d)
# munged takes its socket only where every user may enter.
chmod 0755 "$scratch"
cluster=$scratch/cluster
trap 'bash "$harness" stop "$cluster"; rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM HUP
bash "$harness" start "$cluster" MaxArraySize=4 || exit $?
. "$cluster/env"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
started=$SECONDS

grid=(--hidden 2,4 --eta 0.1,0.5 --alpha 0.5 --starts 2 --budgets 20,60,200 --patience 40 --checkpoint 10)
for d in local on_cluster cut stopped; do
  mkdir "$scratch/$d"
  cp "$examples/iris/iris.csv" "$scratch/$d/"
  (cd "$scratch/$d" && "$qvdata" import iris.csv --class 5 --split 0.2 --seed 1 > import.log 2>&1) ||
    { fail "the import in $d failed"; exit 1; }
done
(cd "$scratch/local" && "$qvdata" tune iris -j 2 "${grid[@]}" > tune.log 2>&1) || fail "the local search failed"

# Every trial on the cluster.
(cd "$scratch/on_cluster" && "$qvdata" tune iris --slurm '' "${grid[@]}" > tune.log 2>&1) ||
  fail "the search on the cluster failed: $(cat "$scratch/on_cluster/tune.log")"
for f in iris.tune iris.wts; do
  cmp -s "$scratch/local/$f" "$scratch/on_cluster/$f" || fail "$f on the cluster is not the local search's"
done
# The first round's 8 tasks in arrays of at most 3: 3 arrays; then 2 settings' 4 trials, then 2.
jobs=$(wc -l < "$scratch/on_cluster/iris.tune.d/jobs")
[ "$jobs" = 6 ] || fail "$jobs arrays submitted, not 3 + 2 + 1"
grep -q "^20 1$" "$scratch/on_cluster/iris.tune.d/tasks-20" || fail "tasks-20 does not begin with trial 1"

# A directory, a NAME and a path of qvdata's that hold an apostrophe, a
# blank, a dollar sign and a semicolon reach the tasks as they are: one
# round of 4 trials, in arrays of 3 and 1.
odd="$scratch/it's a \$dir; x"
name="o'k \$a;b"
bin="$scratch/q'\$ bin; y"
small=(--hidden 2,4 --eta 0.1 --alpha 0.5 --starts 2 --budgets 20 --patience 20 --checkpoint 10)
mkdir "$odd" "$bin" "$scratch/small"
cp "$qvdata" "$bin/qvdata"
for d in "$odd" "$scratch/small"; do cp "$examples/iris/iris.csv" "$d/"; done
(cd "$scratch/small" && "$qvdata" import iris.csv --class 5 --split 0.2 --seed 1 > import.log 2>&1 &&
  "$qvdata" tune iris "${small[@]}" > tune.log 2>&1) || fail "the small local search failed"
(cd "$odd" && "$bin/qvdata" import iris.csv --class 5 --split 0.2 --seed 1 --output "$name" > import.log 2>&1 &&
  "$bin/qvdata" tune "$name" --slurm '' "${small[@]}" > tune.log 2>&1) ||
  fail "the search of shell characters on the cluster failed: $(cat "$odd/tune.log" "$odd/$name.tune.d"/slurm-*.out)"
for f in tune wts; do
  cmp -s "$scratch/small/iris.$f" "$odd/$name.$f" || fail "$name.$f on the cluster is not the local search's"
done

# A task cancelled before it runs leaves its trial unfinished.
cd "$scratch/cut" || exit 1
"$qvdata" tune iris --slurm '--hold' "${grid[@]}" > tune.log 2>&1 &
search=$!
for _ in $(seq 1 300); do
  [ "$(wc -l 2> /dev/null < iris.tune.d/jobs)" = 3 ] && break
  sleep 0.1
done
mapfile -t held < iris.tune.d/jobs
[ ${#held[@]} = 3 ] || fail "the held search did not submit 3 arrays"
scancel "${held[0]}_2"
for id in "${held[@]}"; do scontrol release "$id" > /dev/null 2>&1; done
wait "$search"
status=$?
[ "$status" = 4 ] || fail "a search with a cancelled task ended with $status, not 4: $(cat tune.log)"
grep -q "ended with 1 of 8 trials of budget 20 unfinished" tune.log || fail "no count of the unfinished: $(cat tune.log)"
[ ! -e iris.tune ] || fail "iris.tune written with a trial unfinished"
"$qvdata" tune iris --resume --slurm '' > resume.log 2>&1 || fail "the resumed search failed: $(cat resume.log)"
for f in iris.tune iris.wts; do
  cmp -s "$scratch/local/$f" "$f" || fail "$f of the resumed search is not the local search's"
done

# A signal while the arrays wait cancels them, by job id.
cd "$scratch/stopped" || exit 1
"$qvdata" tune iris --slurm '--hold' "${grid[@]}" > tune.log 2>&1 &
search=$!
for _ in $(seq 1 300); do
  [ "$(wc -l 2> /dev/null < iris.tune.d/jobs)" = 3 ] && break
  sleep 0.1
done
mapfile -t held < iris.tune.d/jobs
kill -TERM "$search"
wait "$search"
status=$?
[ "$status" = 143 ] || fail "the interrupted search ended with $status, not 143"
for _ in $(seq 1 100); do
  [ -z "$(squeue -h -j "$(IFS=,; echo "${held[*]}")" -o %i 2> /dev/null)" ] && break
  sleep 0.1
done
[ -z "$(squeue -h -j "$(IFS=,; echo "${held[*]}")" -o %i 2> /dev/null)" ] || fail "the interrupted search left its arrays"

echo "tune_slurm: $((SECONDS - started)) s on the cluster"
[ "$failures" = 0 ]
