#!/usr/bin/env bash
# Trains one network per combination of settings, side by side, each in a
# directory of its own, and writes one table of the results.
#
# Usage: grid_run.sh [-j JOBS] [-p THREADS] [-t LIMIT] [-n] BASE_PAR OUT_DIR SETTING=V1,V2... ...
#        grid_run.sh -T OUT_DIR
#
#   BASE_PAR  a training parameter file; its pattern file is found beside it
#   OUT_DIR   made by this script (it must not exist): one directory per run,
#             runs.txt (the run directories, one a line) and table.txt
#   SETTING   eta, alpha, hidden or tolerance; every combination is run
#   -j JOBS   runs at once (default: one per core, divided by THREADS)
#   -p THREADS  threads of each run (default 1), given to it as QV_THREADS;
#             runs at once times THREADS never exceeds the CPUs: a larger -j
#             is lowered, and said so
#   -t LIMIT  time limit of each run, as for timeout(1): 90 (seconds), 10m,
#             2h; a run still going then gets SIGTERM and counts as kept (its
#             weights in StoppedWeights.dat) or, with no such file, stopped
#   -n        make the directories only, run nothing (for Slurm job arrays,
#             whose commands, printed, ask for THREADS CPUs a task and for
#             SIGUSR1 60 s before the time limit, and fit the cluster's
#             MaxArraySize; give the time limit to sbatch, not -t)
#   -T        write the table of OUT_DIR's finished runs
#
# The runs are started with GNU parallel; options for it can be given in the
# environment variable PARALLEL, for example PARALLEL='--sshlogin 8/:,8/node2'
# (OUT_DIR and the program must then be at the same path on every machine).
# QUENDAR names the training program (default: Quendar on the PATH).
#
# Each run directory gets its own Quendar.Par and a copy of the pattern file:
# a run locks its files, so runs can never share them. Each is run by its
# run.sh, which refuses to start a second time, and which outlives the
# signal that stops its run (a scheduler's end of the job, Ctrl-C), so that
# the run's status and time are kept. SIGUSR1 to run.sh alone stops its run
# as SIGTERM does: Slurm's warning before the time limit, which reaches the
# job's shell only. QV_SWEEP_LIMIT in the environment reaches every run.
set -euo pipefail

usage() { sed -n '5,6p' "$0" | sed 's/^#  *//' >&2; exit 2; }
fail() { echo "grid_run.sh: $*" >&2; exit 2; }

# A word as a shell reads it back: as it is where no shell takes any of its
# characters specially, in single quotes otherwise (a quote within as '\'').
shell_word() {
  if [[ $1 =~ ^[A-Za-z0-9_./:=@%+,-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}

jobs=""
threads=1
limit=""
prepare_only=false
table_only=false
while getopts "j:p:t:nT" option; do
  case $option in
    j) jobs=$OPTARG ;;
    p) threads=$OPTARG ;;
    t) limit=$OPTARG ;;
    n) prepare_only=true ;;
    T) table_only=true ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))

# --- The table ---------------------------------------------------------------

# The last record of an error log: "iterations sumerror", or nothing.
last_record() {
  [ -s "$1" ] && tail -n 1 "$1" | tr -d '\r' | awk '{ print $1, $2 }'
}

# One row: the run's settings, then iterations (or what ended the run), the
# last sumerror in error.dat and the wall time in seconds.
table_row() {
  local run=$1 status iterations sumerror record
  status=$(cat "$run/status" 2>/dev/null || echo "")
  record=$(last_record "$run/error.dat" || true)
  sumerror=${record#* }
  [ -n "$record" ] || sumerror="-"
  case $status in
    "") iterations="not-run" ;;
    0) iterations=${record%% *} ;;
    3) iterations="diverged" ;;
    4) iterations="limit" ;;
    124 | 129 | 130 | 131 | 143)
      # A run stopped during training keeps the weights it had reached.
      if [ -f "$run/StoppedWeights.dat" ]; then iterations="kept"; else iterations="stopped"; fi ;;
    *) iterations="failed($status)" ;;
  esac
  printf '%s %s %s %s\n' "$(cat "$run/settings")" "$iterations" "$sumerror" \
    "$(cat "$run/seconds" 2>/dev/null || echo "-")"
}

# Columns padded to their widest entry.
align_columns() {
  awk '{ row[NR] = $0; for (i = 1; i <= NF; i++) if (length($i) > width[i]) width[i] = length($i) }
       END {
         for (r = 1; r <= NR; r++) {
           n = split(row[r], field, " "); line = ""
           for (i = 1; i < n; i++) line = line sprintf("%-" width[i] "s  ", field[i])
           print line field[n]
         }
       }'
}

write_table() {
  local out=$1
  [ -f "$out/runs.txt" ] || fail "$out has no runs.txt"
  {
    echo "$(cat "$out/settings_names") iterations sumerror seconds"
    while read -r run; do table_row "$run"; done < "$out/runs.txt"
  } | align_columns > "$out/table.txt"
  cat "$out/table.txt"
}

if $table_only; then
  [ $# -eq 1 ] || usage
  write_table "$1"
  exit 0
fi

# --- The grid ----------------------------------------------------------------

[ $# -ge 3 ] || usage
base=$1
out=$2
shift 2
[ -f "$base" ] || fail "no parameter file $base"
quendar=${QUENDAR:-$(command -v Quendar || true)}
[ -n "$quendar" ] && [ -x "$quendar" ] || fail "no Quendar: put it on the PATH or set QUENDAR"
quendar=$(cd "$(dirname "$quendar")" && pwd)/$(basename "$quendar")
$prepare_only || command -v parallel > /dev/null || fail "needs GNU parallel (Debian: parallel)"
if [ -n "$limit" ]; then
  timeout "$limit" true 2> /dev/null || fail "not a time limit: $limit"
fi
[[ $threads =~ ^[0-9]+$ ]] && [ "$threads" -ge 1 ] || fail "not a count of threads: -p $threads"
[ -z "$jobs" ] || { [[ $jobs =~ ^[0-9]+$ ]] && [ "$jobs" -ge 1 ]; } || fail "not a count of runs: -j $jobs"

# Runs at once, so that their threads fit the CPUs: as many as fit by
# default (parallel's own one per core for runs of one thread), and a
# larger count asked for lowered.
cpus=$(nproc)
fitting=$((cpus / threads))
[ "$fitting" -ge 1 ] || fitting=1
if [ -z "$jobs" ]; then
  [ "$threads" = 1 ] || jobs=$fitting
elif [ "$jobs" -gt "$fitting" ]; then
  echo "grid_run.sh: -j $jobs lowered to $fitting: runs of $threads threads on $cpus CPUs" >&2
  jobs=$fitting
fi

# The record of each setting in the parameter file.
declare -A record_of=([eta]=3 [alpha]=4 [hidden]=6 [tolerance]=9)
names=()
value_lists=()
for setting in "$@"; do
  name=${setting%%=*}
  values=${setting#*=}
  [ "$name" != "$setting" ] && [ -n "$values" ] || fail "not SETTING=VALUES: $setting"
  [ -n "${record_of[$name]:-}" ] || fail "unknown setting $name (eta, alpha, hidden, tolerance)"
  for known in "${names[@]}"; do
    [ "$known" != "$name" ] || fail "$name given twice"
  done
  names+=("$name")
  value_lists+=("$values")
done

# The first item of a parameter record: a quoted text or a plain value.
first_item() {
  awk 'NR == n {
         sub(/\r$/, ""); sub(/^[ \t]+/, "")
         q = substr($0, 1, 1)
         if (q == "\047" || q == "\"") { rest = substr($0, 2); print substr(rest, 1, index(rest, q) - 1) }
         else { match($0, /^[^ \t,\/]*/); print substr($0, 1, RLENGTH) }
       }' n="$2" "$1"
}

base_dir=$(cd "$(dirname "$base")" && pwd)
pattern=$(first_item "$base" 1)
report=$(first_item "$base" 2)
pattern_path=$pattern
[[ $pattern_path == /* ]] || pattern_path=$base_dir/$pattern
[ -f "$pattern_path" ] || fail "no pattern file $pattern_path (record 1 of $base)"

# Every combination, one a line: "name=value name=value ...".
combinations=("")
for i in "${!names[@]}"; do
  IFS=',' read -r -a values <<< "${value_lists[$i]}"
  next=()
  for combination in "${combinations[@]}"; do
    for value in "${values[@]}"; do
      [ -n "$value" ] || fail "empty value for ${names[$i]}"
      next+=("${combination:+$combination }${names[$i]}=$value")
    done
  done
  combinations=("${next[@]}")
done

# The base file with the given records' values replaced; the pattern and
# report files named without their directories. Each record keeps its remark.
parameter_file() {
  awk -v replacements="$1" -v pattern="$(basename "$pattern")" -v report="$(basename "$report")" '
    BEGIN {
      n = split(replacements, pairs, " ")
      for (i = 1; i <= n; i++) { split(pairs[i], kv, "="); value[kv[1]] = kv[2] }
      value[1] = "\047" pattern "\047"; value[2] = "\047" report "\047"
    }
    {
      sub(/\r$/, "")
      if (NR in value) {
        line = $0; sub(/^[ \t]+/, "", line)
        q = substr(line, 1, 1)
        if (q == "\047" || q == "\"") { rest = substr(line, 2); rest = substr(rest, index(rest, q) + 1) }
        else { match(line, /^[^ \t,\/]*/); rest = substr(line, RLENGTH + 1) }
        sub(/^[ \t]+/, "", rest)
        printf "%-20s %s\n", value[NR], rest
      } else print
    }' "$base"
}

# The directory of a combination: its settings run together, e.g. eta0.5_hidden3.
directory_of() {
  local pair directory=""
  for pair in $1; do directory+="${directory:+_}${pair%%=*}${pair#*=}"; done
  echo "$directory"
}
declare -A seen=()
for combination in "${combinations[@]}"; do
  directory=$(directory_of "$combination")
  [ -z "${seen[$directory]:-}" ] || fail "two runs would share $directory (a value given twice)"
  seen[$directory]=1
done

mkdir "$out" || fail "$out exists: every grid gets a new directory"
out=$(cd "$out" && pwd)
echo "${names[*]}" > "$out/settings_names"
: > "$out/runs.txt"
for combination in "${combinations[@]}"; do
  replacements=""
  settings=""
  for pair in $combination; do
    replacements+="${record_of[${pair%%=*}]}=${pair#*=} "
    settings+="${pair#*=} "
  done
  run=$out/$(directory_of "$combination")
  mkdir "$run"
  parameter_file "$replacements" > "$run/Quendar.Par"
  cp "$pattern_path" "$run/$(basename "$pattern")"
  echo "${settings% }" > "$run/settings"
  cat > "$run/run.sh" <<EOF
#!/usr/bin/env bash
# One training run of the grid, in this directory; it starts only once.
cd "\$(dirname "\$0")" || exit 1
exec 9>> run.lock
flock -n 9 || { echo "a run is going on in \$PWD" >&2; exit 1; }
[ ! -e status ] || { echo "\$PWD has been run already" >&2; exit 1; }
# A signal that ends the job reaches every process of it: the run stops
# (and keeps its weights) by itself, and this script, which ignores it,
# lives on to write how the run ended. SIGUSR1 is handed to the run.
trap : TERM INT HUP
start=\$(date +%s.%N)
# In the background, so that a signal to this script is taken at once;
# with SIGINT and SIGQUIT as they were, not ignored as in a background job.
(
  trap - INT QUIT
  QV_THREADS=$threads exec ${limit:+timeout -s TERM $(shell_word "$limit") }$(shell_word "$quendar") <<< \$'Quendar.Par\\n1' > console.txt 2> errors.txt
) &
run=\$!
trap 'kill -TERM \$run 2> /dev/null' USR1
# A wait that a signal interrupts gives more than 128 with the run still going.
while :; do
  wait \$run
  status=\$?
  kill -0 \$run 2> /dev/null || break
done
end=\$(date +%s.%N)
awk -v s="\$start" -v e="\$end" 'BEGIN { printf "%.2f\\n", e - s }' > seconds
echo \$status > status
EOF
  chmod +x "$run/run.sh"
  echo "$run" >> "$out/runs.txt"
done

# The most tasks of one Slurm job array: its indices are below the
# cluster's MaxArraySize (1001 unless the cluster sets it).
array_tasks() {
  local size
  size=$(scontrol show config 2> /dev/null | awk '$1 == "MaxArraySize" { print $3 }')
  if [[ $size =~ ^[0-9]+$ ]] && [ "$size" -ge 2 ]; then echo $((size - 1)); else echo 1000; fi
}

count=$(wc -l < "$out/runs.txt")
if $prepare_only; then
  per_array=$(array_tasks)
  if [ "$count" -le "$per_array" ]; then
    echo "$count run directories in $out. Run them, for example as a Slurm job array:"
  else
    echo "$count run directories in $out. Run them, for example as Slurm job arrays of $per_array at most:"
  fi
  # Each task is the line of runs.txt that its array's first line and its
  # index give. The wrap's shell becomes run.sh, so that the warning before
  # the time limit (B:, to the job's shell) reaches run.sh. The path of
  # runs.txt is a word of the wrap's shell, and the wrap one of the user's.
  for ((first = 0; first < count; first += per_array)); do
    tasks=$((count - first < per_array ? count - first : per_array))
    line='${SLURM_ARRAY_TASK_ID}'
    [ "$first" = 0 ] || line="\$(($first + SLURM_ARRAY_TASK_ID))"
    wrap="exec bash \"\$(sed -n \"${line}p\" $(shell_word "$out/runs.txt"))/run.sh\""
    echo "  sbatch --array=1-$tasks --cpus-per-task=$threads --signal=B:USR1@60 --wrap $(shell_word "$wrap")"
  done
  echo "then write the table with: $(shell_word "$0") -T $(shell_word "$out")"
  exit 0
fi

# A run that fails still has its row in the table, so parallel's own exit
# status (the number of failed runs) is not this script's.
parallel ${jobs:+--jobs "$jobs"} --halt never bash {}/run.sh :::: "$out/runs.txt" || true
write_table "$out"
