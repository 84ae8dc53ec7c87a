#!/usr/bin/env bash
# The memory and time of `qvdata import` on generated tables: the peak
# resident size (GNU time's "Maximum resident set size") against the
# table's size, and how time and memory grow with the rows and with the
# columns (each table twice the one before: a linear import takes twice
# the time and memory). Numeric tables, tall and wide; then tables with a
# header whose every fourth column is text (one of three words). First the
# process alone: the import of a table of three lines, the part of every
# figure that no table brings. With a second qvdata (an earlier build,
# say), both run on every table in turn, ROUNDS times, and the figures are
# the medians, side by side, with the ratio of the first to the second.
#
# Usage: bench/import_memory.sh [-r ROUNDS] QVDATA [OTHER_QVDATA]
set -euo pipefail

usage() { grep '^# Usage' "$0" >&2; exit 2; }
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

# A table of KIND (numeric or text) of ROWS lines of COLUMNS values in
# [0, 1) with six decimals (9 bytes a value with its separator), from the
# minimal standard generator (exact in awk's doubles): the first COLUMNS - 1
# inputs, the last a target. A text table has a header, and every fourth
# column holds red, green or blue.
table() {
  awk -v kind="$1" -v rows="$2" -v columns="$3" 'BEGIN {
    state = 2026
    split("red green blue", words, " ")
    if (kind == "text") {
      line = ""
      for (c = 0; c < columns; c++) line = line (c ? "," : "") "c" (c + 1)
      print line
    }
    for (r = 0; r < rows; r++) {
      line = ""
      for (c = 0; c < columns; c++) {
        state = (state * 16807) % 2147483647
        value = sprintf("%.6f", state / 2147483647)
        if (kind == "text" && c % 4 == 1) value = words[state % 3 + 1]
        line = line (c ? "," : "") value
      }
      print line
    }
  }' > "$scratch/table.csv"
}

# One import of the table: "SECONDS KIB" (elapsed, peak resident size).
measure() {
  local program=$1 columns=$2 out="$scratch/out"
  rm -rf "$out" && mkdir "$out"
  /usr/bin/time -f "%e %M" -o "$scratch/time" "$program" import "$scratch/table.csv" \
    --inputs $((columns - 1)) --outputs 1 --output "$out/t" > /dev/null
  cat "$scratch/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

shapes=("numeric 3 2" "numeric 25000 20" "numeric 50000 20" "numeric 100000 20" "numeric 200000 20"
  "numeric 10 25000" "numeric 10 50000" "numeric 10 100000" "numeric 10 200000"
  "text 50000 20" "text 100000 20" "text 10 50000" "text 10 100000")
printf '%-22s %9s' "table, rows x cols" "table MB"
for p in "${!programs[@]}"; do printf ' | %8s %9s %6s' "s [$((p + 1))]" "MB [$((p + 1))]" "x size"; done
[ ${#programs[@]} = 2 ] && printf ' | %8s %8s' "s 1/2" "MB 1/2"
printf '\n'
declare -A seconds kib
for shape in "${shapes[@]}"; do
  read -r kind rows columns <<< "$shape"
  table "$kind" "$rows" "$columns"
  size=$(stat -c %s "$scratch/table.csv")
  for round in $(seq "$rounds"); do
    for p in "${!programs[@]}"; do
      # Each round starts at another program.
      q=$(((p + round) % ${#programs[@]}))
      read -r s k <<< "$(measure "${programs[$q]}" "$columns")"
      seconds[$q]+="$s "
      kib[$q]+="$k "
    done
  done
  label="$kind ${rows}x$columns"
  [ "$rows" = 3 ] && label="the process alone"
  printf '%-22s %9.1f' "$label" "$(echo "$size / 1000000" | bc -l)"
  for p in "${!programs[@]}"; do
    s=$(tr ' ' '\n' <<< "${seconds[$p]}" | grep . | median)
    k=$(tr ' ' '\n' <<< "${kib[$p]}" | grep . | median)
    if [ "$rows" = 3 ]; then
      printf ' | %8.2f %9.1f %6s' "$s" "$(echo "$k * 1024 / 1000000" | bc -l)" "-"
    else
      printf ' | %8.2f %9.1f %6.2f' "$s" "$(echo "$k * 1024 / 1000000" | bc -l)" "$(echo "$k * 1024 / $size" | bc -l)"
    fi
    eval "s$p=$s k$p=$k"
    seconds[$p]="" kib[$p]=""
  done
  [ ${#programs[@]} = 2 ] && printf ' | %8.2f %8.2f' "$(echo "$s0 / $s1" | bc -l)" "$(echo "$k0 / $k1" | bc -l)"
  printf '\n'
  rm -f "$scratch/table.csv"
done
