#!/usr/bin/env bash
# Whole runs of the programs against plain C++ programs that read the same
# files and write the same bytes, each record with one write(2) as it ends
# (bench/plain_prediction.cpp, bench/plain_target_table.cpp):
# - Vosmerk on 200,000 and on 1,000,000 datasets of a 10-20-5 network, the
#   dataset read and the echo included;
# - Quendar on 200,000 patterns of a 2-2-10 network whose tolerance is met
#   at once, so that the 2,000,000 records of its report's target table are
#   most of the run, against the plain writer of that table.
# Each variant in turn, ROUNDS times, each round starting at another; the
# median wall-clock time of each and its ratio to the plain program. Every
# variant's bytes are compared with the plain program's first (console and
# results file; the report's target table).
#
# Usage: bench/record_writes.sh [-r ROUNDS] [-d DIRECTORY] LABEL:BUILD...
#   BUILD  a build tree of the bench preset: its predict/Vosmerk and
#          train/Quendar are measured; the plain programs are the first
#          BUILD's bench/plain_prediction and bench/plain_target_table.
#   DIRECTORY  where the files go (a scratch directory in it, removed at
#          the end); the temporary directory when not given.
# Example: bench/record_writes.sh now:build/bench before:../base/build/bench
set -euo pipefail

usage() { sed -n '15,15p' "$0" >&2; exit 2; }
rounds=3
parent=${TMPDIR:-/tmp}
while getopts "r:d:" option; do
  case $option in
    r) rounds=$OPTARG ;;
    d) parent=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage

labels=()
builds=()
for variant in "$@"; do
  labels+=("${variant%%:*}")
  builds+=("$(realpath "${variant#*:}")")
done
plain_prediction=${builds[0]}/bench/plain_prediction
plain_target_table=${builds[0]}/bench/plain_target_table

scratch=$(mktemp -d "$parent/record-writes-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# The minimal standard generator (exact in awk's doubles), as the other
# benches draw their files.
awk -v datasets=1000000 'BEGIN {
  state = 2026
  next_value = 0
  # The weights from -1 to 1: 20 rows of 10, 5 rows of 20, u1 (20) and u2 (5).
  split("10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 10 20 20 20 20 20 20 5", counts, " ")
  for (r = 1; r <= 27; r++) {
    line = ""
    for (i = 0; i < counts[r]; i++) { state = state * 16807 % 2147483647; line = line sprintf("%.6f ", 2 * state / 2147483647 - 1) }
    print line > "weights.dat"
  }
  # The datasets: ten inputs from 0 to 1 and a label.
  for (d = 0; d < datasets; d++) {
    line = ""
    for (i = 0; i < 10; i++) { state = state * 16807 % 2147483647; line = line sprintf("%.6f ", state / 2147483647) }
    print line "\047set " d "\047" > "datasets.dat"
  }
  # The patterns: two inputs from 0 to 1, ten targets from 0.1 to 0.9.
  print "\047write bench patterns\047" > "patterns.dat"
  for (p = 0; p < 200000; p++) {
    line = ""
    for (i = 0; i < 2; i++) { state = state * 16807 % 2147483647; line = line sprintf("%.6f ", state / 2147483647) }
    for (j = 0; j < 10; j++) { state = state * 16807 % 2147483647; line = line sprintf("%.5f ", 0.1 + 0.8 * state / 2147483647) }
    print line > "patterns.dat"
  }
}'
head -n 200000 datasets.dat > datasets200k.dat
for size in 200k 1M; do
  data=datasets.dat
  count=1000000
  [ "$size" = 200k ] && data=datasets200k.dat && count=200000
  printf '%-20s %s\n' weights.dat "'weight file'" "$data" "'dataset file'" results.dat "'results file'" \
    10 "'input neurons'" 20 "'hidden neurons'" 5 "'output neurons'" "$count" "'datasets'" > "vosmerk$size.par"
done
printf '%-20s %s\n' patterns.dat "'pattern file'" report.dat "'report file'" 0.5 "'Eta'" 0.9 "'Alpha'" \
  2 "'input neurons'" 2 "'hidden neurons'" 10 "'output neurons'" 200000 "'patterns'" 1e30 "'Error Tolerance'" \
  > quendar.par

# The report's target table: from its rule of dashes to the empty record
# after the last row.
target_table() {
  awk -v rule="$(printf '%60s' '' | tr ' ' '-')" '$0 == rule "\r" { on = 1 } on && $0 == "\r" { exit } on { print }' "$1"
}

# The runs: each a command and the files it leaves to compare.
run_vosmerk() {  # BUILD SIZE
  printf 'vosmerk%s.par\n' "$2" | "$1/predict/Vosmerk" > console.txt
}
run_plain_prediction() {  # SIZE
  printf 'vosmerk%s.par\n' "$1" | "$plain_prediction" > console.txt
}
run_quendar() {  # BUILD
  rm -f FinalWeights.dat error.dat
  printf 'quendar.par\n1\n' | "$1/train/Quendar" > quendar_console.txt
}
run_plain_target_table() {
  "$plain_target_table" quendar.par outputs.txt plain_table.txt
}

# The outputs the plain writer takes, from a report of the first build's Quendar.
run_quendar "${builds[0]}"
target_table report.dat | awk 'NR > 2 { print $2 }' > outputs.txt

seconds() {  # COMMAND...: the wall-clock time of one run
  local start end
  start=$(date +%s.%N)
  "$@"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "record writes: $rounds rounds in $scratch on $(nproc) CPUs (load $(cut -d' ' -f1-3 /proc/loadavg))"
for size in 200k 1M; do
  # The plain program's bytes, which every variant must write.
  run_plain_prediction "$size"
  mv console.txt plain_console.txt
  mv results.dat plain_results.dat
  names=(plain "${labels[@]}")
  declare -A times=()
  for round in $(seq "$rounds"); do
    for k in $(seq 0 ${#labels[@]}); do
      index=$(((k + round - 1) % (${#labels[@]} + 1)))
      if [ "$index" = 0 ]; then
        t=$(seconds run_plain_prediction "$size")
      else
        t=$(seconds run_vosmerk "${builds[$((index - 1))]}" "$size")
      fi
      cmp -s console.txt plain_console.txt && cmp -s results.dat plain_results.dat ||
        { echo "Vosmerk $size: ${names[$index]} wrote other bytes than the plain program" >&2; exit 1; }
      times[$index]="${times[$index]:-} $t"
    done
  done
  plain=$(echo ${times[0]} | median)
  for index in $(seq 0 ${#labels[@]}); do
    m=$(echo ${times[$index]} | median)
    awk -v n="Vosmerk $size ${names[$index]}" -v m="$m" -v p="$plain" -v all="${times[$index]}" \
      'BEGIN { printf "%-24s median %7.3f s  %.3f of plain  (%s )\n", n, m, m / p, all }'
  done
  unset times
done

run_plain_target_table
declare -A times=()
names=(plain "${labels[@]}")
for round in $(seq "$rounds"); do
  for k in $(seq 0 ${#labels[@]}); do
    index=$(((k + round - 1) % (${#labels[@]} + 1)))
    if [ "$index" = 0 ]; then
      t=$(seconds run_plain_target_table)
    else
      t=$(seconds run_quendar "${builds[$((index - 1))]}")
      target_table report.dat | cmp -s - plain_table.txt ||
        { echo "Quendar: ${names[$index]} wrote another target table than the plain writer" >&2; exit 1; }
    fi
    times[$index]="${times[$index]:-} $t"
  done
done
plain=$(echo ${times[0]} | median)
for index in $(seq 0 ${#labels[@]}); do
  m=$(echo ${times[$index]} | median)
  awk -v n="Quendar 200k ${names[$index]}" -v m="$m" -v p="$plain" -v all="${times[$index]}" \
    'BEGIN { printf "%-24s median %7.3f s  %.3f of plain  (%s )\n", n, m, m / p, all }'
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
