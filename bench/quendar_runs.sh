#!/usr/bin/env bash
# Sweeps a second of whole Quendar training runs on S4 (200 patterns of
# 256-256-32, inputs in [0, 1), targets in [0.1, 0.9], Eta 0.5, Alpha 0.9, a
# tolerance never reached): N runs started at once, each in a directory of
# its own, stopped after SECONDS. A run's sweeps are the iteration count of
# its error log's last record, over the time from its start to that
# record's writing (the log's time of change: each record is written at
# once, every 101 sweeps). A variant's figure is the sum over its runs.
# Each variant in turn, ROUNDS times, each round starting at another, and
# the medians, with each variant's ratio to the first.
#
# Usage: bench/quendar_runs.sh [-n N] [-s SECONDS] [-r ROUNDS] VARIANT...
#   VARIANT  LABEL:SETTINGS:PROGRAM, SETTINGS being blank-separated NAME=VALUE
#            words for the runs' environment (none: an empty field), e.g.
#              chosen::build/bench/train/Quendar
#              one:QV_THREADS=1:build/bench/train/Quendar
set -euo pipefail

usage() { sed -n '12,12p' "$0" >&2; exit 2; }
runs=1
seconds=20
rounds=3
while getopts "n:s:r:" option; do
  case $option in
    n) runs=$OPTARG ;;
    s) seconds=$OPTARG ;;
    r) rounds=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The pattern file: one pattern a record, from the fixed sequence of the
# minimal standard generator (exact in awk's doubles).
awk 'BEGIN {
  state = 2026
  print "\047S4 bench patterns\047"
  for (p = 0; p < 200; p++) {
    line = ""
    for (i = 0; i < 256; i++) { state = state * 16807 % 2147483647; line = line sprintf("%.6f ", state / 2147483647) }
    for (j = 0; j < 32; j++) { state = state * 16807 % 2147483647; line = line sprintf("%.6f ", 0.1 + 0.8 * state / 2147483647) }
    print line
  }
}' > "$scratch/S4.Pat"
printf '%-20s %s\n' "S4.Pat" "'pattern file'" "S4.Rep" "'report file'" 0.5 "'Eta'" 0.9 "'Alpha'" \
  256 "'input neurons'" 256 "'hidden neurons'" 32 "'output neurons'" 200 "'patterns'" -1 "'Error Tolerance'" \
  > "$scratch/Quendar.Par"

# Each variant's label, settings and program (its full path).
labels=()
settings=()
programs=()
for variant in "$@"; do
  rest=${variant#*:}
  labels+=("${variant%%:*}")
  settings+=("${rest%%:*}")
  programs+=("$(realpath "${rest#*:}")")
done

# Sweeps a second of N runs of one variant, all started at once.
rate_of() {
  local settings=$1 program=$2
  for n in $(seq "$runs"); do
    rm -rf "$scratch/run$n"
    mkdir "$scratch/run$n"
    cp "$scratch/Quendar.Par" "$scratch/S4.Pat" "$scratch/run$n"
  done
  for n in $(seq "$runs"); do
    # shellcheck disable=SC2086
    (cd "$scratch/run$n" && date +%s.%N > start &&
      printf 'Quendar.Par\n1\n' | env $settings timeout -s TERM "$seconds" "$program" > /dev/null 2>&1 || true) &
  done
  wait
  for n in $(seq "$runs"); do
    local dir=$scratch/run$n
    [ -s "$dir/error.dat" ] || { echo "0 1 2"; continue; }
    echo "$(tail -n 1 "$dir/error.dat" | tr -d '\r' | awk '{ print $1 }') $(cat "$dir/start") $(stat -c %.9Y "$dir/error.dat")"
  done | awk '{ total += $1 / ($3 - $2) } END { printf "%.1f\n", total }'
}

echo "S4: $runs runs at once, $seconds s each, $rounds rounds, on $(nproc) CPUs (load $(cut -d' ' -f1-4 /proc/loadavg))"
declare -A rates=()
count=${#labels[@]}
for round in $(seq "$rounds"); do
  for k in $(seq 0 $((count - 1))); do
    index=$(((k + round - 1) % count))
    rates[$index]="${rates[$index]:-} $(rate_of "${settings[$index]}" "${programs[$index]}")"
  done
  line="round $round:"
  for index in $(seq 0 $((count - 1))); do line+=" ${labels[$index]} $(echo ${rates[$index]} | awk '{ print $NF }')"; done
  echo "$line sweeps/s (load $(cut -d' ' -f1 /proc/loadavg))"
done
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
first=$(echo ${rates[0]} | median)
for index in $(seq 0 $((count - 1))); do
  m=$(echo ${rates[$index]} | median)
  awk -v l="${labels[$index]}" -v m="$m" -v f="$first" -v fl="${labels[0]}" \
    'BEGIN { printf "%-10s median %10.1f sweeps/s  %.3f of %s\n", l, m, m / f, fl }'
done
