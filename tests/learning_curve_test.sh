#!/usr/bin/env bash
# examples/learning_curve.gp draws the example's error log to a PNG: the
# file exists, is a PNG of the script's size, and gnuplot warns of nothing.
# Usage: learning_curve_test.sh QUENDAR EXAMPLES_DIR   (exit 77: gnuplot missing)
set -uo pipefail
quendar=$1
examples=$2
command -v gnuplot > /dev/null || { echo "gnuplot is not installed (Debian: gnuplot-nox)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
cp "$examples"/Quendar.Par "$examples"/LogicGates.Pat .
printf 'Quendar.Par\n1\n' | "$quendar" > /dev/null || { echo "FAIL: the example's training failed"; exit 1; }
[ -s error.dat ] || { echo "FAIL: no error log"; exit 1; }

gnuplot -e "log='error.dat'; png='curve.png'" "$examples/learning_curve.gp" 2> gnuplot.err ||
  { echo "FAIL: gnuplot failed: $(cat gnuplot.err)"; exit 1; }
[ ! -s gnuplot.err ] || { echo "FAIL: gnuplot warns: $(cat gnuplot.err)"; exit 1; }
# The PNG signature, then the IHDR chunk with width and height (900 x 600).
[ "$(head -c 8 curve.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  { echo "FAIL: curve.png is not a PNG"; exit 1; }
[ "$(head -c 24 curve.png | tail -c 12 | od -An -tx1 | tr -d ' \n')" = 494844520000038400000258 ] ||
  { echo "FAIL: curve.png is not 900 x 600"; exit 1; }
echo "learning curve of the example drawn to a 900 x 600 PNG"
