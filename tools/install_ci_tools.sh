#!/usr/bin/env bash
# The Debian packages that CI's checks need beyond the machine's image:
# GNU parallel and gnuplot for the scripts around a run, Ninja for the
# second generator, the cross compiler and qemu-user for the aarch64
# check, clang-format 14 for the layout check, rsync, whose copy into a
# run's directory a test makes while a run starts there, strace, whose
# fault injection makes a directory's sync fail, and Slurm with munge for
# the tests that run job arrays on a cluster of their own
# (tests/slurm_cluster.sh). Installs only what is missing; needs root for
# that. Slurm's and munge's services are neither started nor enabled: the
# tests start their own daemons, and the machine keeps none.
set -euo pipefail
packages=(parallel gnuplot-nox ninja-build g++-aarch64-linux-gnu qemu-user clang-format-14 rsync strace
  slurmctld slurmd slurm-client munge)
services=(munge slurmctld slurmd)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ ${#missing[@]} -gt 0 ] || { echo "tools present: ${packages[*]}"; exit 0; }
[ "$(id -u)" = 0 ] || { echo "needs root to install: ${missing[*]}" >&2; exit 1; }
echo "installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive

# No service starts during the installation: invoke-rc.d asks policy-rc.d,
# and 101 is "not allowed". A policy the machine has already stays.
policy=/usr/sbin/policy-rc.d
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# Made by install_ci_tools.sh for one installation.\nexit 101\n' > "$policy"
  chmod 0755 "$policy"
  trap 'rm -f "$policy"' EXIT
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" > /dev/null

# The services this installation brought are not enabled either, for
# systemd or for the init scripts; one that was installed before is left as
# it was.
for service in "${services[@]}"; do
  [[ " ${missing[*]} " == *" $service "* ]] || continue
  deb-systemd-helper disable "$service.service" > /dev/null 2>&1 || true
  update-rc.d "$service" disable > /dev/null 2>&1 || true
done
