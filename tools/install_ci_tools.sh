#!/usr/bin/env bash
# The Debian packages that CI's checks need beyond the machine's image:
# GNU parallel and gnuplot for the scripts around a run, Ninja for the
# second generator, the cross compiler and qemu-user for the aarch64
# check, clang-format 14 for the layout check, and rsync, whose copy into
# a run's directory a test makes while a run starts there. Installs only
# what is missing; needs root for that.
set -euo pipefail
packages=(parallel gnuplot-nox ninja-build g++-aarch64-linux-gnu qemu-user clang-format-14 rsync)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -gt 0 ] || { echo "tools present: ${packages[*]}"; exit 0; }
[ "$(id -u)" = 0 ] || { echo "needs root to install: ${missing[*]}" >&2; exit 1; }
echo "installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null
