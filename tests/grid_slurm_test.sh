#!/usr/bin/env bash
# examples/grid_run.sh's printed Slurm job arrays, run as printed on a real
# Slurm cluster of this machine (tests/slurm_cluster.sh), then its table. The
# cluster's MaxArraySize of 4 splits the grid of 6 runs into two arrays of
# 3. The first array is submitted with a sweep limit in its environment:
# its runs that converge first end as always, the one that never converges
# is "limit". Of the second array, one run that never converges is
# cancelled (scancel: the scheduler's end of a job, as at its time limit)
# and one gets the warning before the time limit (SIGUSR1 to the job's
# shell alone, as sbatch --signal=B:USR1@60 sends it): both keep their
# weights in StoppedWeights.dat, and their status and time are in the
# table. About 5 s on an idle machine, no time-limit wait.
# Usage: grid_slurm_test.sh QUENDAR EXAMPLES_DIR   (exit 77: no cluster here)
set -uo pipefail
quendar=$1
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

# Runs in the order of runs.txt: hidden outer, tolerance inner; in a
# directory whose path holds the shell's own characters, which the printed
# lines quote.
out="$scratch/it's a \$grid; x"
QUENDAR=$quendar bash "$examples/grid_run.sh" -n "$examples/Quendar.Par" "$out" hidden=2,3,4 tolerance=0.005,-1 \
  > "$scratch/printed" 2>&1 || { cat "$scratch/printed"; exit 1; }
mapfile -t submit < <(sed -n 's/^  sbatch /sbatch --parsable /p' "$scratch/printed")
[ ${#submit[@]} = 2 ] || { fail "not two arrays for MaxArraySize 4: $(cat "$scratch/printed")"; exit 1; }
grep -q -- "--array=1-3 .*--signal=B:USR1@60 " <<< "${submit[0]}${submit[1]}" ||
  fail "the arrays are not of 3 tasks with the warning: ${submit[*]}"

# As printed, from a directory of their own for Slurm's output files.
mkdir "$scratch/submit"
cd "$scratch/submit" || exit 1
first=$(export QV_SWEEP_LIMIT=50000 && eval "${submit[0]}") || fail "the first array was refused"
second=$(eval "${submit[1]}") || fail "the second array was refused"

# A run stands in training once its error log has a record: a signal then
# stops it and keeps its weights.
in_training() {
  for _ in $(seq 1 300); do
    [ -s "$1/error.dat" ] && return 0
    sleep 0.1
  done
  fail "$1 never reached training"
  return 1
}
# Tasks 1 and 3 of the second array: hidden3 and hidden4 with tolerance -1.
in_training "$out/hidden3_tolerance-1" && scancel "${second}_1"
in_training "$out/hidden4_tolerance-1" && scancel --batch --signal=USR1 "${second}_3"
for _ in $(seq 1 600); do
  [ -z "$(squeue -h -j "$first,$second" -o %i 2> /dev/null)" ] && break
  sleep 0.1
done
[ -z "$(squeue -h -j "$first,$second" -o %i 2> /dev/null)" ] || fail "the arrays did not end in 60 s"

bash "$examples/grid_run.sh" -T "$out" > /dev/null 2>&1 || fail "the table failed"
# Each run: what its row says it did, its status, and the words of the
# weights it kept (a 2-2-3 network has 15, 2-3-3 21, 2-4-3 27).
for expected in "2 0.005 converged 0 -" "2 -1 limit 4 15" "3 0.005 converged 0 -" "3 -1 kept 143 21" \
  "4 0.005 converged 0 -" "4 -1 kept 143 27"; do
  read -r hidden tolerance what status words <<< "$expected"
  run=$out/hidden${hidden}_tolerance$tolerance
  read -r _ _ iterations sumerror seconds <<< "$(awk -v h="$hidden" -v t="$tolerance" '$1 == h && $2 == t' "$out/table.txt")"
  name="hidden $hidden tolerance $tolerance"
  [ "$(cat "$run/status" 2> /dev/null)" = "$status" ] || fail "$name: status $(cat "$run/status" 2> /dev/null), not $status"
  if [ "$what" = converged ]; then
    total=$(tr -d '\r' < "$run/Quendar.Rep" | awk '/^Total number of iterations/ { print $5 }')
    [ "$iterations" = "$total" ] || fail "$name: row says $iterations iterations, the report ${total:-none}"
  else
    [ "$iterations" = "$what" ] || fail "$name: row says $iterations, not $what"
    [ "$(tr -d '\r' < "$run/StoppedWeights.dat" 2> /dev/null | wc -w)" = "$words" ] ||
      fail "$name: StoppedWeights.dat holds not the $words weights"
    grep -q "written to StoppedWeights.dat" "$run/errors.txt" || fail "$name: no line of the kept weights"
  fi
  [ "$sumerror" = "$(tail -n 1 "$run/error.dat" | tr -d '\r' | awk '{ print $2 }')" ] ||
    fail "$name: sumerror $sumerror is not error.dat's last"
  [[ $seconds =~ ^[0-9]+\.[0-9][0-9]$ ]] || fail "$name: no time in the row ($seconds)"
done
# The sweep limit's run ended after sweep 50000, its last record 49995.
grep -Fxq "Quendar: weights after pattern 4 of iteration 50000 written to StoppedWeights.dat" \
  "$out/hidden2_tolerance-1/errors.txt" || fail "the limited run says: $(cat "$out/hidden2_tolerance-1/errors.txt")"
[ "$(tail -n 1 "$out/hidden2_tolerance-1/error.dat" | tr -d '\r' | awk '{ print $1 }')" = 49995 ] ||
  fail "the limited run's last record is not 49995"

[ "$failures" = 0 ] || { cat "$out/table.txt" >&2; exit 1; }
echo "two arrays of 3 on a Slurm cluster, a run cancelled and one warned kept with their status and time, in $((SECONDS - started)) s"
