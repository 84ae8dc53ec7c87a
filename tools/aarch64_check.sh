#!/usr/bin/env bash
# The same bits on another machine: builds both programs for 64-bit ARM with
# Debian's cross compiler, runs the shipped example and training and
# prediction runs of other shapes under qemu-user, and checks that every
# file, both consoles and every exit status are byte-identical to the same
# runs of the x86-64 programs.
#
# Usage: tools/aarch64_check.sh X86_BUILD_DIR [WORK_DIR]
#   X86_BUILD_DIR  a build directory of this machine with Quendar and Vosmerk
#   WORK_DIR       where the ARM build and the runs go (default build/aarch64)
# As root it installs g++-aarch64-linux-gnu and qemu-user when they are missing.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 1 ] || { sed -n '8,11p' "$0" | sed 's/^# *//' >&2; exit 2; }
native_build=$(cd "$1" && pwd)
work=$(mkdir -p "${2:-$source_dir/build/aarch64}" && cd "${2:-$source_dir/build/aarch64}" && pwd)
sysroot=/usr/aarch64-linux-gnu

if ! command -v aarch64-linux-gnu-g++ > /dev/null || ! command -v qemu-aarch64 > /dev/null; then
  [ "$(id -u)" = 0 ] || { echo "needs g++-aarch64-linux-gnu and qemu-user (Debian packages)" >&2; exit 2; }
  packages=(g++-aarch64-linux-gnu qemu-user)
  apt-get install -y -qq --no-install-recommends "${packages[@]}" > /dev/null 2>&1 ||
    { apt-get update -qq && apt-get install -y -qq --no-install-recommends "${packages[@]}" > /dev/null; }
fi

echo "=== building for aarch64 in $work/build"
cmake -S "$source_dir" -B "$work/build" --toolchain "$source_dir/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQV_WARNINGS_AS_ERRORS=ON > "$work/configure.log"
cmake --build "$work/build" -j "${QV_JOBS:-8}" --target Quendar Vosmerk > "$work/build.log"
# The ELF header's machine field (bytes 19 and 20): 183 is AArch64.
[ "$(od -An -tu2 -j18 -N2 "$work/build/train/Quendar" | tr -d ' ')" = 183 ] ||
  { echo "not an aarch64 program" >&2; exit 1; }

# --- The runs ----------------------------------------------------------------

# One program run in the current directory: its console, its reports and
# its exit status are kept as files of the run, numbered by step.
step=0
run_program() {  # PROGRAM ANSWERS
  step=$((step + 1))
  local status=0
  printf "$2" | timeout 300 "${runner[@]}" "$1" > "console.$step" 2> "errors.$step" || status=$?
  echo "$status" > "status.$step"
}
train() { run_program "$quendar" "$1"; }
predict() { run_program "$vosmerk" "Vosmerk.Par\n"; }

# A training parameter file: pattern file, Eta, Alpha, shape, patterns, tolerance.
training_parameters() {
  printf "%-20s 'pattern file'\n%-20s 'report file'\n%-20s 'learning rate Eta'\n" "$1" Quendar.Rep "$2"
  printf "%-20s 'momentum Alpha'\n%-20s 'input neurons'\n%-20s 'hidden neurons'\n" "$3" "$4" "$5"
  printf "%-20s 'output neurons'\n%-20s 'patterns'\n%-20s 'Error Tolerance'\n" "$6" "$7" "$8"
}
prediction_parameters() {  # dataset file, shape, datasets
  printf "%-20s 'weight file'\n%-20s 'dataset file'\n%-20s 'results file'\n" FinalWeights.dat "$1" Run.Res
  printf "%-20s 'input neurons'\n%-20s 'hidden neurons'\n%-20s 'output neurons'\n" "$2" "$3" "$4"
  printf "%-20s 'datasets'\n" "$5"
}

# Patterns of a made-up problem: NI inputs in [0.1, 0.9] from a fixed
# sequence, NO targets that are smooth functions of them.
made_up_patterns() {  # NI NO COUNT
  awk -v ni="$1" -v no="$2" -v n="$3" 'BEGIN {
    print "\047made-up patterns\047"; x = 12345
    for (p = 1; p <= n; p++) {
      sum = 0; line = ""
      for (i = 1; i <= ni; i++) { x = (x * 1103515245 + 12345) % 2147483648; v = 0.1 + 0.8 * x / 2147483648
                                  sum += v * i; line = line sprintf(" %.4f", v) }
      for (j = 1; j <= no; j++) line = line sprintf(" %.4f", 0.5 + 0.4 * sin(sum * j / ni))
      print line
    }
  }'
}
# The inputs of a pattern file as datasets, each with a label.
datasets_of() {  # PATTERN_FILE NI
  awk -v ni="$2" 'NR > 1 { line = ""; for (i = 1; i <= ni; i++) line = line " " $i
                           print line "  \047set " NR - 1 "\047" }' "$1"
}

# A made-up problem of one shape, trained from random weights, then its
# patterns' inputs predicted.
made_up_case() {  # NAME ETA ALPHA NI NH NO PATTERNS TOLERANCE
  mkdir "$1" && cd "$1"
  made_up_patterns "$4" "$6" "$7" > "$1.pat"
  training_parameters "$1.pat" "$2" "$3" "$4" "$5" "$6" "$7" "$8" > Quendar.Par
  train 'Quendar.Par\n1\n'
  datasets_of "$1.pat" "$4" > "$1.dat"
  prediction_parameters "$1.dat" "$4" "$5" "$6" "$7" > Vosmerk.Par
  predict
  cd ..
}

every_case() {
  local examples=$source_dir/examples

  mkdir example && cd example
  cp "$examples"/{Quendar.Par,LogicGates.Pat,Vosmerk.Par,LogicGates.dat} .
  train 'Quendar.Par\n1\n'
  predict
  # The continuation: from the stored weights to a smaller tolerance.
  sed -i 's/^0\.005 /3E-5 /' Quendar.Par
  train 'Quendar.Par\n2\n'
  predict
  cd ..

  made_up_case wide 0.3 0.8 6 8 4 16 0.02
  made_up_case large 0.1 0.5 20 20 10 50 0.5
  # Enough weights for the training to be shared among threads.
  made_up_case threads 0.1 0.5 200 160 8 20 0.5

  mkdir sine && cd sine
  awk 'BEGIN { print "\047sine\047"; for (p = 0; p < 20; p++) printf "%.4f %.6f\n", p / 19, 0.5 + 0.4 * sin(6.2831853 * p / 19) }' > sine.pat
  training_parameters sine.pat 0.7 0.9 1 6 1 20 0.02 > Quendar.Par
  train 'Quendar.Par\n1\n'
  datasets_of sine.pat 1 > sine.dat
  prediction_parameters sine.dat 1 6 1 20 > Vosmerk.Par
  predict
  cd ..

  mkdir no_hidden && cd no_hidden
  made_up_patterns 3 2 5 > flat.pat
  training_parameters flat.pat 0.5 0.5 3 0 2 5 0.2 > Quendar.Par
  train 'Quendar.Par\n1\n'
  cd ..

  # Runaway weights: infinities and values that are not numbers.
  mkdir runaway && cd runaway
  cp "$examples"/LogicGates.Pat .
  training_parameters LogicGates.Pat 1e30 1.5 2 3 3 4 0.005 > Quendar.Par
  train 'Quendar.Par\n1\n'
  cd ..

  # A pattern file that ends too early: the end-of-file report.
  mkdir short && cd short
  head -n 3 "$examples"/LogicGates.Pat > LogicGates.Pat
  cp "$examples"/Quendar.Par .
  train 'Quendar.Par\n1\n'
  cd ..
}

# Both machines run in the same directory, so that reports name the same paths.
run_all() {  # NAME RUNNER...
  local name=$1
  shift
  runner=("$@")
  rm -rf "$work/run" "$work/$name"
  mkdir "$work/run"
  (cd "$work/run" && every_case)
  mv "$work/run" "$work/$name"
}

quendar=$native_build/train/Quendar vosmerk=$native_build/predict/Vosmerk
echo "=== x86-64 runs"
time run_all x86-64 env
quendar=$work/build/train/Quendar vosmerk=$work/build/predict/Vosmerk
echo "=== aarch64 runs under qemu-aarch64"
time run_all aarch64 qemu-aarch64 -L "$sysroot"

if diff -r "$work/x86-64" "$work/aarch64"; then
  files=$(find "$work/x86-64" -type f | wc -l)
  echo "aarch64 check passed: $files files and consoles byte-identical"
else
  echo "aarch64 check FAILED: the runs differ (above)" >&2
  exit 1
fi
