#!/usr/bin/env bash
# The tree's C++ files laid out as .clang-format says, by clang-format 14:
# another version lays some lines out differently, so no other is taken.
# With --fix, lays them out so instead of checking.
set -euo pipefail
cd "$(dirname "$0")/.."
format=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" > /dev/null && "$candidate" --version | grep -q "version 14\."; then
    format=$candidate
    break
  fi
done
[ -n "$format" ] || { echo "format_check: clang-format 14 is needed (Debian: clang-format-14)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.h' '*.cpp')
if [ "${1:-}" = --fix ]; then
  "$format" -i "${files[@]}"
else
  "$format" --dry-run --Werror "${files[@]}"
  echo "format_check: ${#files[@]} files as .clang-format lays them out"
fi
