#!/usr/bin/env bash
# Every common way to build: each generator, compiler and build type (none
# given included) configured from scratch, built with warnings as errors,
# and tested. Prints one line per build and ends non-zero if any failed.
# Usage: tools/build_matrix.sh [WORK_DIR]   (QV_JOBS: parallel jobs, default 8)
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${1:-$source_dir/build/matrix}
jobs=${QV_JOBS:-8}
mkdir -p "$work"
failed=0
printf '%-16s %-8s %-15s %-8s %s\n' generator compiler "build type" result seconds
for generator in "Unix Makefiles" Ninja; do
  for compiler in g++ clang++; do
    for type in "" Debug Release RelWithDebInfo; do
      name="${generator// /_}-$compiler-${type:-none}"
      dir=$work/$name
      rm -rf "$dir"
      start=$SECONDS
      result=passed
      if ! CXX=$compiler cmake -S "$source_dir" -B "$dir" -G "$generator" ${type:+-DCMAKE_BUILD_TYPE=$type} \
             -DQV_WARNINGS_AS_ERRORS=ON > "$dir.log" 2>&1; then result=configure-failed
      elif ! cmake --build "$dir" -j "$jobs" >> "$dir.log" 2>&1; then result=build-failed
      elif ! (cd "$dir" && ctest -j "$jobs" --output-on-failure >> "$dir.log" 2>&1); then result=tests-failed
      fi
      [ $result = passed ] || failed=1
      printf '%-16s %-8s %-15s %-8s %s\n' "$generator" "$compiler" "${type:-(none)}" "$result" $((SECONDS - start))
      [ $result != passed ] || rm -rf "$dir"
    done
  done
done
exit $failed
