#!/usr/bin/env bash
# Builds the benchmarks and prints the side-by-side table of the training
# sweep: plain loop against the fast sweep on one thread and on all cores,
# measured in turn with medians, with the machine's own bandwidth and the
# peak memory of a sweep. Usage: bench/sweep_table.sh [rounds]
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --workflow --preset bench > /dev/null
exec build/bench/bench/sweep_bench --table "${1:-7}"
