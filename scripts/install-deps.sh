#!/usr/bin/env bash
# Installs the Debian packages of one or more lists (default scripts/deps.txt)
# that are missing. One dpkg-query for all of them: every make target runs this
# first.
#   scripts/install-deps.sh [list ...]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -gt 0 ] || set -- "$here/deps.txt"
wanted=()
for list in "$@"; do
  while read -r pkg; do
    pkg="${pkg%%#*}"; pkg="${pkg//[[:space:]]/}"
    [ -n "$pkg" ] && wanted+=("$pkg")
  done < "$list"
done
[ ${#wanted[@]} -eq 0 ] && exit 0

# A package is there once it is unpacked and configured; one whose triggers
# another apt run has still to process is there too (asking for it again only
# waits for that run).
present() { # <status field of dpkg-query>
  case "$1" in
    "install ok installed" | "install ok triggers-pending" | "install ok triggers-awaited" | \
    "hold ok installed" | "hold ok triggers-pending" | "hold ok triggers-awaited") return 0 ;;
    *) return 1 ;;
  esac
}
# Packages dpkg has never heard of are left out of its answer (and reported on
# stderr), so they count as missing with the rest.
declare -A installed=()
while read -r pkg status; do
  present "$status" && installed[$pkg]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${wanted[@]}" 2>/dev/null || true)
missing=()
for pkg in "${wanted[@]}"; do
  [ -n "${installed[$pkg]:-}" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"

# What to run as root instead, for a user who cannot use sudo.
as_root() { # <why> <list ...>
  local lists=() list why="$1"
  shift
  for list in "$@"; do lists+=("$(cd "$(dirname "$list")" && pwd)/$(basename "$list")"); done
  echo "install-deps: $why" >&2
  echo "  Run this once as root (it asks for the root password), then the make command again:" >&2
  echo "    su -c '$here/install-deps.sh ${lists[*]}'" >&2
  exit 1
}
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null 2>&1 || as_root "sudo is not installed, and installing packages needs root." "$@"
  # Debian gives sudo to the groups sudo (and admin on older systems); a rule of
  # the user's own shows in a password-less check.
  if ! id -nG | tr ' ' '\n' | grep -qx -e sudo -e admin && ! sudo -n true 2>/dev/null; then
    as_root "$(id -un) may not use sudo, and installing packages needs root." "$@"
  fi
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# Another apt run (the unattended upgrades, a software centre) may hold the
# package database: wait for it rather than fail. apt-get update takes the
# lists' lock, which that option does not cover on every apt: it is tried
# again while only the lock stands in the way.
lock=(-o DPkg::Lock::Timeout=600)
waited=0
echo "Updating the package lists..."
until out="$("${sudo_cmd[@]}" apt-get "${lock[@]}" update -q 2>&1)"; do
  if ! grep -q 'Could not get lock' <<<"$out" || [ $waited -ge 600 ]; then
    echo "$out" >&2
    exit 1
  fi
  [ $waited -gt 0 ] || echo "Waiting for another package manager to finish..."
  sleep 5
  waited=$((waited + 5))
done
"${sudo_cmd[@]}" apt-get "${lock[@]}" install -y -q "${missing[@]}"
