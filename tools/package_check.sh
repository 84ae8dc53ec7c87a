#!/usr/bin/env bash
# The Debian package of a build directory: `cpack` makes it, it holds the
# programs, the man pages, the README and the example under /usr, and the
# programs unpacked from it train and predict the example.
# Usage: tools/package_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/package" > "$scratch/cpack.log")
deb=$(find "$scratch/package" -maxdepth 1 -name 'quendar-vosmerk_*.deb')
[ -n "$deb" ] || { echo "no package made" >&2; cat "$scratch/cpack.log" >&2; exit 1; }
echo "=== $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Depends
dpkg-deb -c "$deb" | awk '{ print $6 }' > "$scratch/contents"
for file in usr/bin/Quendar usr/bin/Vosmerk usr/bin/qvcheck usr/bin/qvdata usr/share/man/man1/Quendar.1 \
            usr/share/man/man1/Vosmerk.1 usr/share/man/man1/qvcheck.1 usr/share/man/man1/qvdata.1 \
            usr/share/doc/quendar-vosmerk/README.md usr/share/doc/quendar-vosmerk/examples/Quendar.Par \
            usr/share/doc/quendar-vosmerk/examples/iris/iris.csv; do
  grep -qx "\./$file" "$scratch/contents" || { echo "the package lacks /$file" >&2; exit 1; }
done

dpkg-deb -x "$deb" "$scratch/root"
examples=$scratch/root/usr/share/doc/quendar-vosmerk/examples
bash "$examples/run_example.sh" "$scratch/root/usr/bin/Quendar" "$scratch/root/usr/bin/Vosmerk" \
  "$scratch/run" > "$scratch/run.log"
[ "$(wc -l < "$scratch/run/LogicGates.Res")" = 19 ] || { echo "the packaged example gave no table" >&2; exit 1; }
echo "package check passed"
