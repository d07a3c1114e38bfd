#!/usr/bin/env bash
# Installs the Debian packages of a list (default scripts/deps.txt) that are missing.
# One dpkg-query for the whole list: every make target runs this first.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
wanted=()
while read -r pkg; do
  pkg="${pkg%%#*}"; pkg="${pkg//[[:space:]]/}"
  [ -n "$pkg" ] && wanted+=("$pkg")
done < "${1:-$here/deps.txt}"
[ ${#wanted[@]} -eq 0 ] && exit 0
# Packages dpkg has never heard of are left out of its answer (and reported on
# stderr), so they count as missing with the rest.
declare -A installed=()
while read -r pkg status; do
  [ "$status" = "install ok installed" ] && installed[$pkg]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q "${missing[@]}"
