#!/usr/bin/env bash
# Trains on the example patterns and predicts the example datasets in a
# scratch directory, showing both consoles.
# Usage: run_example.sh QUENDAR VOSMERK SCRATCH_DIR
set -euo pipefail
quendar=$1
vosmerk=$2
scratch=$3
examples=$(cd "$(dirname "$0")" && pwd)

rm -rf "$scratch"
mkdir -p "$scratch"
# The example's parameter, pattern and dataset files.
find "$examples" -maxdepth 1 -type f \( -name '*.Par' -o -name '*.Pat' -o -name '*.dat' \) -exec cp {} "$scratch"/ \;
cd "$scratch"

echo "=== Quendar (answers: Quendar.Par, 1) in $scratch"
printf 'Quendar.Par\n1\n' | "$quendar"
echo
echo "=== Vosmerk (answer: Vosmerk.Par)"
printf 'Vosmerk.Par\n' | "$vosmerk"
echo
echo "=== files in $scratch"
ls -l
