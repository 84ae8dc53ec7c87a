#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) in build/fuzz and runs each for the given number of seconds,
# all at once, starting from the seed corpus in fuzz/corpus/<target>. New
# inputs the fuzzer finds go to build/fuzz/corpus/<target>; the repository's
# corpus is not changed. Ends with a failure when any target finds a fault;
# the input that shows it is left in build/fuzz/findings.
#
#   fuzz/run_fuzzers.sh [seconds per target, default 30]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
root="$PWD"
build="$root/build/fuzz"
compiler="${FUZZ_CXX:-$(command -v clang++-14 || command -v clang++)}"
targets=(free_read_fuzz writes_fuzz number_parse_fuzz)

# The configure log lies beside the build tree, which need not exist yet.
mkdir -p "$root/build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$compiler" \
  -DQV_BUILD_FUZZERS=ON -DBUILD_TESTING=OFF \
  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
  > "$build.configure.log" 2>&1 || { cat "$build.configure.log"; exit 1; }
cmake --build "$build" --target "${targets[@]}" -j 8 > "$build/build.log" 2>&1 || { cat "$build/build.log"; exit 1; }

mkdir -p "$build/findings"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target"
  ( cd "$build/findings" &&
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$target-" "$build/corpus/$target" "$root/fuzz/corpus/$target" \
      > "$build/$target.log" 2>&1 ) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  if wait "${pids[$i]}"; then result="no finding"; else result="FINDING (see $build/$target.log)"; status=1; fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/$target.log" | grep -o '[0-9]*$' || echo "?")
  echo "$target: ${seconds} s, $runs executions, $result"
  if [ "$status" -ne 0 ] && [ "$result" != "no finding" ]; then tail -n 30 "$build/$target.log"; fi
done
exit "$status"
