#!/usr/bin/env bash
# The installed tree: `cmake --install` into a temporary prefix puts the
# programs, their man pages, the README and the example where the README
# says, and the installed programs run the installed example end to end,
# exactly as the programs of the build tree do.
# Usage: install_test.sh BUILD_DIR QUENDAR VOSMERK
set -euo pipefail
build=$1
built_quendar=$2
built_vosmerk=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" > "$scratch/install.log"

docs=$prefix/share/doc/quendar-vosmerk
for program in Quendar Vosmerk qvcheck qvdata; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not an installed program"
  [ -f "$prefix/share/man/man1/$program.1" ] || fail "no man page share/man/man1/$program.1"
done
for file in README.md examples/Quendar.Par examples/LogicGates.Pat examples/Vosmerk.Par \
            examples/LogicGates.dat examples/run_example.sh examples/learning_curve.gp \
            examples/grid_run.sh examples/iris/iris.csv examples/iris/README.md; do
  [ -f "$docs/$file" ] || fail "no share/doc/quendar-vosmerk/$file"
done
for script in run_example.sh grid_run.sh; do
  [ -x "$docs/examples/$script" ] || fail "examples/$script is not executable"
done

# Each man page is found by man through the prefix and formats without a
# warning.
if command -v man > /dev/null; then
  for program in Quendar Vosmerk qvcheck qvdata; do
    page=$(MANPATH=$prefix/share/man MANWIDTH=80 man --warnings "$program" 2> "$scratch/man.err") ||
      fail "man $program found no page"
    [ ! -s "$scratch/man.err" ] || fail "man $program warns: $(cat "$scratch/man.err")"
    grep -q "EXIT STATUS" <<< "$page" || fail "man $program has no EXIT STATUS"
  done
fi

# The example with the installed programs, from the installed copy only.
run_example() {  # QUENDAR VOSMERK DIRECTORY
  mkdir "$3"
  cp "$docs"/examples/*.Par "$docs"/examples/*.Pat "$docs"/examples/*.dat "$3"/
  (cd "$3" &&
   { printf 'Quendar.Par\n1\n' | "$1" > quendar.console; echo $? > quendar.status; } &&
   { printf 'Vosmerk.Par\n' | "$2" > vosmerk.console; echo $? > vosmerk.status; })
}
run_example "$prefix/bin/Quendar" "$prefix/bin/Vosmerk" "$scratch/installed"
run_example "$built_quendar" "$built_vosmerk" "$scratch/built"
installed=$scratch/installed
[ "$(cat "$installed/quendar.status")" = 0 ] || fail "installed Quendar ended with $(cat "$installed/quendar.status")"
[ "$(cat "$installed/vosmerk.status")" = 0 ] || fail "installed Vosmerk ended with $(cat "$installed/vosmerk.status")"
# Vosmerk.Par asks for 5 datasets of a 3-output network: 4 headings + 15 rows.
[ "$(wc -l < "$installed/LogicGates.Res")" = 19 ] || fail "LogicGates.Res has not 19 records"
for file in quendar.console vosmerk.console Quendar.Rep error.dat FinalWeights.dat LogicGates.Res; do
  cmp -s "$installed/$file" "$scratch/built/$file" || fail "$file differs from the build tree's run"
done

# The installed run_example.sh finds the installed files beside itself.
bash "$docs/examples/run_example.sh" "$prefix/bin/Quendar" "$prefix/bin/Vosmerk" \
  "$scratch/script-run" > "$scratch/script.log" || fail "installed run_example.sh failed"
cmp -s "$scratch/script-run/LogicGates.Res" "$installed/LogicGates.Res" ||
  fail "installed run_example.sh gave other results"

# The installed qvdata, from the installed iris table to a score.
mkdir "$scratch/iris"
cp "$docs/examples/iris/iris.csv" "$scratch/iris/"
(cd "$scratch/iris" &&
 "$prefix/bin/qvdata" import iris.csv --class 5 --split 0.2 --seed 1 --output iris > import.log &&
 printf 'iris.Par\n1\n' | "$prefix/bin/Quendar" > quendar.console &&
 printf 'iris_test.Par\n' | "$prefix/bin/Vosmerk" > vosmerk.console &&
 "$prefix/bin/qvdata" score iris > score.log) || fail "the installed qvdata and programs did not score the iris table"
grep -q "^accuracy: " "$scratch/iris/score.log" 2> /dev/null || fail "the installed qvdata score printed no accuracy"

[ "$failures" = 0 ] || exit 1
echo "installed tree complete; installed example identical to the build tree's"
