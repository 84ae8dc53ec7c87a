#!/usr/bin/env bash
# examples/grid_run.sh on a small grid of the example: one directory per
# combination with its own parameter file and pattern file, a table whose
# rows agree with each run's own files, a time limit that stops a run that
# never converges and keeps its weights, no run started twice in one
# directory, and the threads of each run (-p): given to the run, fitted to
# the CPUs with the runs at once, and asked for by the Slurm command. A run
# ended by the sweep limit; runs stopped as a scheduler stops them (a signal
# to every process of the job, the warning to run.sh alone) whose status and
# time are kept; the Slurm commands split into arrays that fit MaxArraySize;
# the printed commands in a directory of the shell's own characters.
# Usage: grid_run_test.sh QUENDAR EXAMPLES_DIR   (exit 77: GNU parallel missing)
set -uo pipefail
quendar=$1
examples=$2
grid=$examples/grid_run.sh
command -v parallel > /dev/null || { echo "GNU parallel is not installed (Debian: parallel)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
export QUENDAR=$quendar

# The first item of record N of a parameter file, quotes removed.
record() { sed -n "${2}p" "$1" | awk '{ print $1 }' | tr -d "'\r"; }

out=$scratch/grid
bash "$grid" -j 2 -t 60 "$examples/Quendar.Par" "$out" eta=0.3,0.5 hidden=3,4 tolerance=0.005 \
  > "$scratch/stdout" 2> "$scratch/stderr" || fail "grid_run.sh failed: $(cat "$scratch/stderr")"

expected_runs="eta0.3_hidden3_tolerance0.005 eta0.3_hidden4_tolerance0.005 eta0.5_hidden3_tolerance0.005 eta0.5_hidden4_tolerance0.005"
for name in $expected_runs; do
  run=$out/$name
  [ -d "$run" ] || { fail "no run directory $name"; continue; }
  eta=${name#eta}; eta=${eta%%_*}
  hidden=${name#*hidden}; hidden=${hidden%%_*}
  # The grid's Eta, hidden neurons and tolerance; the base's values everywhere else.
  [ "$(record "$run/Quendar.Par" 3)" = "$eta" ] || fail "$name: Eta is not $eta"
  [ "$(record "$run/Quendar.Par" 6)" = "$hidden" ] || fail "$name: hidden is not $hidden"
  [ "$(record "$run/Quendar.Par" 9)" = 0.005 ] || fail "$name: tolerance is not 0.005"
  for n in 1 2 4 5 7 8; do
    [ "$(record "$run/Quendar.Par" $n)" = "$(record "$examples/Quendar.Par" $n)" ] ||
      fail "$name: record $n is not the base's"
  done
  cmp -s "$run/LogicGates.Pat" "$examples/LogicGates.Pat" || fail "$name: no copy of the pattern file"
  [ "$(cat "$run/status")" = 0 ] || fail "$name: the run ended with $(cat "$run/status")"

  # Its row: the settings, the report's iteration count, the last sumerror
  # of its error log, and a wall time.
  row=$(awk -v e="$eta" -v h="$hidden" '$1 == e && $2 == h' "$out/table.txt")
  [ -n "$row" ] || { fail "$name: no row in the table"; continue; }
  read -r _ _ tolerance iterations sumerror seconds <<< "$row"
  total=$(tr -d '\r' < "$run/Quendar.Rep" | awk '/^Total number of iterations/ { print $5 }')
  last=$(tail -n 1 "$run/error.dat" | tr -d '\r' | awk '{ print $2 }')
  [ "$tolerance" = 0.005 ] || fail "$name: row has tolerance $tolerance"
  [ "$iterations" = "$total" ] || fail "$name: row says $iterations iterations, the report $total"
  [ "$sumerror" = "$last" ] || fail "$name: row says sumerror $sumerror, error.dat $last"
  [[ $seconds =~ ^[0-9]+\.[0-9][0-9]$ ]] || fail "$name: no wall time in the row ($seconds)"
done
[ "$(head -n 1 "$out/table.txt" | tr -s ' ')" = "eta hidden tolerance iterations sumerror seconds" ] ||
  fail "table heading: $(head -n 1 "$out/table.txt")"
[ "$(wc -l < "$out/table.txt")" = 5 ] || fail "table has not 4 rows"
cmp -s "$scratch/stdout" "$out/table.txt" || fail "the table printed is not table.txt"

# Never two runs in one directory: not a second grid into the same place,
# not a run directory started again, not a value given twice.
before=$(find "$out" -type f -newer "$out/table.txt" | wc -l)
bash "$grid" "$examples/Quendar.Par" "$out" eta=0.5 > /dev/null 2>&1 && fail "a second grid into $out was started"
bash "$out/eta0.5_hidden3_tolerance0.005/run.sh" 2> /dev/null && fail "a finished run directory was run again"
[ "$(find "$out" -type f -newer "$out/table.txt" | wc -l)" = "$before" ] || fail "a refused run changed files"
bash "$grid" "$examples/Quendar.Par" "$scratch/twice" hidden=3,3 > /dev/null 2>&1 && fail "hidden=3,3 was run twice"
[ ! -e "$scratch/twice" ] || fail "hidden=3,3 left a grid directory behind"

# A run that can never converge (a negative tolerance) is stopped by the
# time limit with SIGTERM and counted as kept, with the sumerror it had and
# its weights in StoppedWeights.dat. The limit leaves a busy machine time
# to read the files and reach the training loop, where a signal is a stop.
bash "$grid" -t 3 "$examples/Quendar.Par" "$scratch/limited" tolerance=-1 > /dev/null 2>&1 ||
  fail "the time-limited grid failed"
row=$(sed -n 2p "$scratch/limited/table.txt")
read -r _ iterations sumerror seconds <<< "$row"
limited=$scratch/limited/tolerance-1
last=$(tail -n 1 "$limited/error.dat" | tr -d '\r' | awk '{ print $2 }')
[ "$iterations" = kept ] || fail "the time-limited run is not kept: $row"
[ "$sumerror" = "$last" ] || fail "the stopped run's sumerror $sumerror is not error.dat's last $last"
awk -v s="$seconds" 'BEGIN { exit !(s >= 1 && s < 30) }' || fail "the stopped run took $seconds s"
# Three hidden rows of two weights, three output rows of three, u1 and u2 of three.
[ "$(tr -d '\r' < "$limited/StoppedWeights.dat" | wc -w)" = 21 ] ||
  fail "StoppedWeights.dat does not hold the 21 weights of the example's network"
grep -q "written to StoppedWeights.dat" "$limited/errors.txt" || fail "no line of the kept weights in errors.txt"
# A stopped run that left no such file is stopped.
rm "$limited/StoppedWeights.dat"
bash "$grid" -T "$scratch/limited" > /dev/null 2>&1 || fail "writing the table again failed"
row=$(sed -n 2p "$scratch/limited/table.txt")
read -r _ iterations _ <<< "$row"
[ "$iterations" = stopped ] || fail "a stopped run without StoppedWeights.dat is not stopped: $row"

# -p 2: every run is given QV_THREADS=2 (seen by a wrapper that then runs
# the real program) and trains as a run of one thread does, the runs at
# once lowered so that their threads fit the CPUs.
cat > "$scratch/recording_quendar" <<EOF
#!/usr/bin/env bash
echo "\${QV_THREADS-unset}" > threads_given
exec "$quendar" "\$@"
EOF
chmod +x "$scratch/recording_quendar"
cpus=$(nproc)
fitting=$((cpus / 2))
[ "$fitting" -ge 1 ] || fitting=1
QUENDAR=$scratch/recording_quendar bash "$grid" -j 1000 -p 2 -t 60 "$examples/Quendar.Par" "$scratch/two" \
  eta=0.5 hidden=3,4 tolerance=0.005 > "$scratch/two_stdout" 2> "$scratch/two_stderr" ||
  fail "the grid of -p 2 failed: $(cat "$scratch/two_stderr")"
grep -Fxq "grid_run.sh: -j 1000 lowered to $fitting: runs of 2 threads on $cpus CPUs" "$scratch/two_stderr" ||
  fail "-j 1000 -p 2 on $cpus CPUs: $(cat "$scratch/two_stderr")"
for hidden in 3 4; do
  run=$scratch/two/eta0.5_hidden${hidden}_tolerance0.005
  [ "$(cat "$run/threads_given")" = 2 ] || fail "-p 2: run hidden$hidden was not given 2 threads"
  [ ! -s "$run/errors.txt" ] || fail "-p 2: run hidden$hidden wrote errors"
  cmp -s "$run/FinalWeights.dat" "$out/eta0.5_hidden${hidden}_tolerance0.005/FinalWeights.dat" ||
    fail "-p 2: run hidden$hidden trained other weights than the grid before"
done
# Runs of one thread are given QV_THREADS=1.
grep -q 'QV_THREADS=1 ' "$out/eta0.3_hidden3_tolerance0.005/run.sh" || fail "-p 1 is not given to a run"
for bad in 0 -1 x 2.5; do
  bash "$grid" -p "$bad" "$examples/Quendar.Par" "$scratch/bad" hidden=3 > /dev/null 2>&1
  [ $? = 2 ] || fail "-p $bad is not a usage error"
  [ ! -e "$scratch/bad" ] || fail "-p $bad left a grid directory behind"
done
# The Slurm job array asks for the run's threads as CPUs of each task.
bash "$grid" -n -p 4 "$examples/Quendar.Par" "$scratch/slurm" hidden=3,4 > "$scratch/slurm_stdout" 2>&1 ||
  fail "-n -p 4 failed"
grep -q "^  sbatch --array=1-2 --cpus-per-task=4 --signal=B:USR1@60 --wrap " "$scratch/slurm_stdout" ||
  fail "the Slurm command asks for no 4 CPUs a task: $(cat "$scratch/slurm_stdout")"
grep -q 'QV_THREADS=4 ' "$scratch/slurm/hidden3/run.sh" || fail "-n -p 4: the run is not given 4 threads"

# QV_SWEEP_LIMIT reaches every run: a run that converges first ends as
# always, one that does not is "limit" (status 4), its weights after the
# limit's sweep kept, its sumerror error.dat's last record (sweep 909).
QV_SWEEP_LIMIT=1000 bash "$grid" -t 60 "$examples/Quendar.Par" "$scratch/limit" tolerance=0.005,-1 > /dev/null 2>&1 ||
  fail "the grid with a sweep limit failed"
for row in "0.005 176 0" "-1 limit 4"; do
  read -r tolerance expected status <<< "$row"
  run=$scratch/limit/tolerance$tolerance
  read -r _ iterations sumerror _ <<< "$(awk -v t="$tolerance" '$1 == t' "$scratch/limit/table.txt")"
  [ "$iterations" = "$expected" ] || fail "tolerance $tolerance under the sweep limit: $iterations, not $expected"
  [ "$(cat "$run/status")" = "$status" ] || fail "tolerance $tolerance under the sweep limit ended with $(cat "$run/status")"
  [ "$sumerror" = "$(tail -n 1 "$run/error.dat" | tr -d '\r' | awk '{ print $2 }')" ] ||
    fail "tolerance $tolerance under the sweep limit: sumerror $sumerror is not error.dat's last"
done
limited=$scratch/limit/tolerance-1
[ "$(tail -n 1 "$limited/error.dat" | tr -d '\r' | awk '{ print $1 }')" = 909 ] || fail "the limited run's last record is not 909"
grep -Fxq "Quendar: weights after pattern 4 of iteration 1000 written to StoppedWeights.dat" "$limited/errors.txt" ||
  fail "the limited run says: $(cat "$limited/errors.txt")"
[ "$(tr -d '\r' < "$limited/StoppedWeights.dat" | wc -w)" = 21 ] || fail "the limited run kept no 21 weights"

# A scheduler ends a job with a signal to every process of it (here: of the
# run's own process group), and warns of its time limit with SIGUSR1 to the
# job's shell alone, run.sh. Either way the run keeps its weights and run.sh
# lives on to write its status and time.
wait_for_record() {
  for _ in $(seq 1 300); do
    [ -s "$1/error.dat" ] && return 0
    sleep 0.1
  done
  return 1
}
bash "$grid" -n "$examples/Quendar.Par" "$scratch/signals" hidden=3,4 tolerance=-1 > /dev/null 2>&1 ||
  fail "-n for the signalled runs failed"
# Each in a process group of its own, which ends whole where it hangs.
setsid bash "$scratch/signals/hidden3_tolerance-1/run.sh" &
whole_job=$!
setsid bash "$scratch/signals/hidden4_tolerance-1/run.sh" &
warned=$!
wait_for_record "$scratch/signals/hidden3_tolerance-1" && kill -TERM -- "-$whole_job"
wait_for_record "$scratch/signals/hidden4_tolerance-1" && kill -USR1 "$warned"
for _ in $(seq 1 300); do
  [ -e "$scratch/signals/hidden3_tolerance-1/status" ] && [ -e "$scratch/signals/hidden4_tolerance-1/status" ] && break
  sleep 0.1
done
kill -KILL -- "-$whole_job" "-$warned" 2> /dev/null
wait "$whole_job" "$warned"
bash "$grid" -T "$scratch/signals" > /dev/null 2>&1 || fail "the table of the signalled runs failed"
for hidden in 3 4; do
  run=$scratch/signals/hidden${hidden}_tolerance-1
  read -r _ _ iterations _ seconds <<< "$(awk -v h="$hidden" '$1 == h' "$scratch/signals/table.txt")"
  [ "$(cat "$run/status" 2> /dev/null)" = 143 ] || fail "signalled run hidden$hidden: status $(cat "$run/status" 2> /dev/null)"
  [ "$iterations" = kept ] || fail "signalled run hidden$hidden is $iterations, not kept"
  [[ $seconds =~ ^[0-9]+\.[0-9][0-9]$ ]] || fail "signalled run hidden$hidden has no time ($seconds)"
  grep -q "written to StoppedWeights.dat" "$run/errors.txt" || fail "signalled run hidden$hidden kept no weights"
done

# Slurm job arrays that fit the cluster's MaxArraySize, as scontrol gives it
# (1000 tasks an array where it cannot be read): each task's index and its
# array's first line name one line of runs.txt, and together every line
# once. A stand-in bash shows the run.sh that a task's command starts.
mkdir -p "$scratch/size3" "$scratch/unread" "$scratch/task_bin"
printf '#!/bin/sh\necho "MaxArraySize            = 3"\n' > "$scratch/size3/scontrol"
printf '#!/bin/sh\necho "slurm_load_ctl_conf error" >&2; exit 1\n' > "$scratch/unread/scontrol"
printf '#!/bin/sh\necho "$1"\n' > "$scratch/task_bin/bash"
chmod +x "$scratch/size3/scontrol" "$scratch/unread/scontrol" "$scratch/task_bin/bash"
for case in "size3:1-2 1-2 1-1" "unread:1-5"; do
  IFS=: read -r name expected <<< "$case"
  arrays_out=$scratch/arrays_$name
  printed=$(PATH="$scratch/$name:$PATH" bash "$grid" -n "$examples/Quendar.Par" "$arrays_out" hidden=2,3,4,5,6 2>&1) ||
    fail "$name: -n of 5 runs failed"
  arrays=$(sed -n 's/^  sbatch --array=\([0-9-]*\) .*/\1/p' <<< "$printed" | tr '\n' ' ')
  [ "$arrays" = "$expected " ] || { fail "$name: arrays $arrays, not $expected"; continue; }
  : > "$scratch/tasks"
  while read -r wrap; do
    array=${arrays%% *}
    arrays=${arrays#* }
    for ((task = 1; task <= ${array#1-}; task++)); do
      SLURM_ARRAY_TASK_ID=$task PATH="$scratch/task_bin:$PATH" sh -c "$wrap" >> "$scratch/tasks"
    done
  done < <(sed -n "s/.*--wrap '\(.*\)'$/\1/p" <<< "$printed")
  sed 's|$|/run.sh|' "$arrays_out/runs.txt" | cmp -s - "$scratch/tasks" ||
    fail "$name: the tasks start $(tr '\n' ' ' < "$scratch/tasks")"
done

# A grid directory and a Quendar whose paths hold an apostrophe, a blank, a
# dollar sign and a semicolon: the printed sbatch line, as a user's shell
# reads it, gives a stand-in sbatch a wrap whose task runs its run.sh, and
# run.sh runs that Quendar; the printed table command writes the table.
odd="$scratch/it's a \$grid; x"
odd_bin="$scratch/q'\$ bin; y"
mkdir -p "$odd_bin" "$scratch/stand_in"
cp "$quendar" "$odd_bin/Quendar"
cat > "$scratch/stand_in/sbatch" << 'EOF'
#!/bin/sh
# Runs task 1 of the array as a cluster runs the wrap.
for word in "$@"; do
  case $word in --wrap) wrap=next ;; *) [ "${wrap:-}" = next ] && wrap=$word ;; esac
done
SLURM_ARRAY_TASK_ID=1 sh -c "$wrap"
EOF
chmod +x "$scratch/stand_in/sbatch"
printed=$(QUENDAR="$odd_bin/Quendar" bash "$grid" -n "$examples/Quendar.Par" "$odd" tolerance=0.005 2>&1) ||
  fail "-n in a directory of shell characters failed: $printed"
submit=$(sed -n 's/^  sbatch /sbatch /p' <<< "$printed")
(cd "$scratch" && PATH="$scratch/stand_in:$PATH" && eval "$submit") > /dev/null 2>&1
[ "$(cat "$odd/tolerance0.005/status" 2> /dev/null)" = 0 ] ||
  fail "the printed line did not run the grid of shell characters: $submit"
table_command=$(sed -n 's/^then write the table with: //p' <<< "$printed")
(eval "$table_command") > /dev/null 2>&1 || fail "the printed table command failed: $table_command"
[ "$(awk '$1 == "0.005" { print $2 }' "$odd/table.txt" 2> /dev/null)" = 176 ] ||
  fail "the grid of shell characters: $(cat "$odd/table.txt" 2> /dev/null)"

[ "$failures" = 0 ] || exit 1
echo "grid of 4 runs and a time-limited run tabulated as their files say; -p given to the runs and to Slurm;"
echo "the sweep limit, a scheduler's signals and arrays that fit MaxArraySize; paths of shell characters"

