#!/usr/bin/env bash
# The memory and time of `qvdata import` on generated numeric tables: the
# peak resident size (GNU time's "Maximum resident set size") against the
# table's size, and how time and memory grow with the rows and with the
# columns (each table twice the one before: a linear import takes twice
# the time and memory). With a second qvdata (an earlier build, say), both
# run on every table in turn, ROUNDS times, and the figures are the medians,
# side by side, with the ratio of the first to the second.
#
# Usage: bench/import_memory.sh [-r ROUNDS] QVDATA [OTHER_QVDATA]
set -euo pipefail

usage() { sed -n '10,10p' "$0" >&2; exit 2; }
rounds=3
while getopts "r:" option; do
  case $option in
    r) rounds=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] && [ $# -le 2 ] || usage
[ -x /usr/bin/time ] || { echo "import_memory.sh: needs GNU time (/usr/bin/time)" >&2; exit 1; }
programs=()
for program in "$@"; do programs+=("$(realpath "$program")"); done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# ROWS lines of COLUMNS values in [0, 1) with six decimals (9 bytes a value
# with its separator), from the minimal standard generator (exact in awk's
# doubles): the first COLUMNS - 1 inputs, the last a target.
table() {
  awk -v rows="$1" -v columns="$2" 'BEGIN {
    state = 2026
    for (r = 0; r < rows; r++) {
      line = ""
      for (c = 0; c < columns; c++) {
        state = (state * 16807) % 2147483647
        line = line (c ? "," : "") sprintf("%.6f", state / 2147483647)
      }
      print line
    }
  }' > "$scratch/$1x$2.csv"
}

# One import of a table: "SECONDS KIB" (elapsed, peak resident size).
measure() {
  local program=$1 rows=$2 columns=$3 out="$scratch/out"
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f "%e %M" -o "$scratch/time" "$program" import "$scratch/${rows}x$columns.csv" \
    --inputs $((columns - 1)) --outputs 1 --output "$out/t" > /dev/null
  cat "$scratch/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

shapes=("25000 20" "50000 20" "100000 20" "200000 20" "10 25000" "10 50000" "10 100000")
printf '%-14s %9s' "rows x cols" "table MB"
for p in "${!programs[@]}"; do printf ' | %8s %9s %6s' "s [$((p + 1))]" "MB [$((p + 1))]" "x size"; done
[ ${#programs[@]} = 2 ] && printf ' | %8s %8s' "s 1/2" "MB 1/2"
printf '\n'
declare -A seconds kib
for shape in "${shapes[@]}"; do
  read -r rows columns <<< "$shape"
  table "$rows" "$columns"
  size=$(stat -c %s "$scratch/${rows}x$columns.csv")
  for round in $(seq "$rounds"); do
    for p in "${!programs[@]}"; do
      # Each round starts at another program.
      q=$(((p + round) % ${#programs[@]}))
      read -r s k <<< "$(measure "${programs[$q]}" "$rows" "$columns")"
      seconds[$q]+="$s "
      kib[$q]+="$k "
    done
  done
  printf '%-14s %9.1f' "${rows}x$columns" "$(echo "$size / 1000000" | bc -l)"
  for p in "${!programs[@]}"; do
    s=$(tr ' ' '\n' <<< "${seconds[$p]}" | grep . | median)
    k=$(tr ' ' '\n' <<< "${kib[$p]}" | grep . | median)
    printf ' | %8.2f %9.1f %6.2f' "$s" "$(echo "$k * 1024 / 1000000" | bc -l)" "$(echo "$k * 1024 / $size" | bc -l)"
    eval "s$p=$s k$p=$k"
    seconds[$p]="" kib[$p]=""
  done
  [ ${#programs[@]} = 2 ] && printf ' | %8.2f %8.2f' "$(echo "$s0 / $s1" | bc -l)" "$(echo "$k0 / $k1" | bc -l)"
  printf '\n'
  rm -f "$scratch/${rows}x$columns.csv"
done
