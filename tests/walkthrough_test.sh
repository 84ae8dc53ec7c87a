#!/usr/bin/env bash
# The README's walk-through "From your own table to a score", end to end: its
# five commands, taken from the README as they stand there, run in a scratch
# directory on the shipped iris table with the built programs. The split's
# row counts, the score's accuracy against one computed here from the
# results table and the import's record, and an accuracy of at least 90 %;
# the import's output as the README shows it. Then its predictions for new
# rows: the commands of its second block, whose output must be the block
# after them, byte for byte.
# Usage: walkthrough_test.sh README QVDATA QVCHECK QUENDAR VOSMERK IRIS_CSV
set -euo pipefail
readme=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
for program in "${@:2:4}"; do ln -s "$(realpath "$program")" "$scratch/bin/$(basename "$program")"; done
cp "$6" "$scratch/iris.csv"
fail() { echo "FAIL: $*" >&2; exit 1; }

# The first code block after the heading.
awk '/^## From your own table to a score/ { section = 1 }
     section && /^```sh/ { block = 1; next }
     block && /^```/ { exit }
     block { print }' "$readme" > "$scratch/commands.sh"
[ "$(wc -l < "$scratch/commands.sh")" = 5 ] || fail "the walk-through is not five commands: $(cat "$scratch/commands.sh")"
# The second, the predictions for new rows, and the block of their output
# after it, each without the indent of its list item.
awk '/^## From your own table to a score/ { section = 1 }
     section && /^ *```sh/ { if (++blocks == 2) block = 1; next }
     block && /^ *```/ { exit }
     block { sub(/^   /, ""); print }' "$readme" > "$scratch/predict.sh"
awk '/^## From your own table to a score/ { section = 1 }
     section && /^ *```sh/ { if (++blocks == 2) after = 1; next }
     after && !inside && /^ *```$/ { if (++closed == 2) { inside = 1 }; next }
     inside && /^ *```/ { exit }
     inside { sub(/^   /, ""); print }' "$readme" > "$scratch/predicted.expected"
[ -s "$scratch/predict.sh" ] && [ -s "$scratch/predicted.expected" ] ||
  fail "the walk-through's predictions for new rows and their output are not found"

(cd "$scratch" && PATH="$scratch/bin:$PATH" bash -e commands.sh > walkthrough.log 2>&1) ||
  fail "a command of the walk-through failed: $(cat "$scratch/walkthrough.log")"
cd "$scratch"

# 120 training patterns after the title line, 30 test datasets, 10 of each species.
[ "$(wc -l < iris.Pat)" = 121 ] || fail "iris.Pat holds $(($(wc -l < iris.Pat) - 1)) patterns, not 120"
[ "$(wc -l < iris_test.dat)" = 30 ] || fail "iris_test.dat holds $(wc -l < iris_test.dat) datasets, not 30"
for species in setosa versicolor virginica; do
  [ "$(grep -c "^row	.*	$species\$" iris.qvdata)" = 10 ] || fail "not 10 test rows of $species"
done

# The accuracy from the results table: a dataset's class is that of its
# first largest output as printed; its true class is the record's.
computed=$(awk -F '\t' '
  FNR == NR { if ($1 == "class") classes[++k] = $2; if ($1 == "row") truth[$2] = $4; next }
  FNR > 4 {
    sub(/\r$/, "")
    d = int((FNR - 5) / k) + 1; j = (FNR - 5) % k + 1
    value = substr($0, 28, 6) + 0
    if (j == 1 || value > best[d]) { best[d] = value; class[d] = classes[j] }
  }
  END {
    for (d in truth) { n++; if (class[d] == truth[d]) right++ }
    printf "%d %d\n", right, n
  }' iris.qvdata iris_test.out)
read -r right all <<< "$computed"
[ "$all" = 30 ] || fail "the results table holds $all datasets, not 30"
expected=$(awk -v r="$right" -v n="$all" 'BEGIN { printf "accuracy: %.4f (%d of %d)", r / n, r, n }')
grep -qxF "$expected" walkthrough.log || fail "the score says $(grep '^accuracy' walkthrough.log), the results $expected"
[ $((right * 10)) -ge $((all * 9)) ] || fail "the test accuracy is below 90 %: $expected"

# The import's output as the README shows it, "..." for lines left out:
# each line it shows, in its order, is a line the import printed.
awk '/^## From your own table to a score/ { section = 1 }
     section && /^   ```$/ && !inside { inside = 1; next }
     inside && /^   ```$/ { exit }
     inside { sub(/^   /, ""); print }' "$readme" > import.expected
grep -q '^qvdata: wrote ' import.expected || fail "the README shows no output of the import"
awk 'FNR == NR { if ($0 != "...") shown[++n] = $0; next }
     $0 == shown[i + 1] { i++ }
     END { if (i < n) { print shown[i + 1]; exit 1 } }' import.expected walkthrough.log > import.missing ||
  fail "the import did not print the README's line: $(cat import.missing)"

(cd "$scratch" && PATH="$scratch/bin:$PATH" bash -e predict.sh > predicted 2> predict.log) ||
  fail "the predictions of the walk-through failed: $(cat "$scratch/predict.log")"
cmp -s predicted predicted.expected ||
  fail "the predictions are not the README's: $(diff predicted.expected predicted)"
[ ! -s predict.log ] || fail "the predictions said: $(cat predict.log)"
echo "walk-through passed: $expected; $(($(wc -l < predicted) - 1)) rows predicted as the README shows"
