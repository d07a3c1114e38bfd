#!/usr/bin/env bash
# Time from start to the first screen of thumbnails painted, for kmexplorer
# and gThumb opened on the same folder of 1,000 photographs
# (make-photos.sh), under one Xvfb, each with a cold thumbnail cache of its
# own (a fresh XDG_CACHE_HOME and home per run). The screen is captured over
# and over (xwd -root); what counts is the share of colourful pixels (the
# photographs; the programs' own windows are grey and white): the time
# taken is the first capture holding at least 90 % of the share the screen
# settles at (three equal captures in a row, or 40 s).
#   first_screen.sh BIN_FOLDER [PHOTO_FOLDER] [RUNS]   (ONLY_OURS=1: without the peer)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/../../scripts/install-deps.sh" "$here/../../scripts/deps-bench.txt"
bin=$(realpath "${1:?the build bin folder}")
runs=${3:-3}
# The benchmarks' photographs in the user's inputs folder unless a folder is named.
if [ -n "${2:-}" ]; then
  photos=$2
  "$here/make-photos.sh" "$photos" 1000 4 "making 1000 photographs in $photos"
else
  photos=$("$here/../make-inputs.sh" photos 1000)
fi
photos=$(realpath "$photos")
display=:94
scratch=$(mktemp -d)
if xdpyinfo -display "$display" >/dev/null 2>&1; then
  echo "first_screen.sh: display $display is taken" >&2
  exit 1
fi
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
pid=
# Each program runs in a session of its own, ended whole (its helpers too).
stop() { [ -n "$pid" ] && { kill -- -"$pid" 2>/dev/null; sleep 0.3; kill -9 -- -"$pid" 2>/dev/null; } || true; }
trap 'stop; kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xwd -root -silent >/dev/null 2>&1 && break; sleep 0.1; done

# The share of pixels whose saturation is above 0.25, in thousandths.
colourful() {
  xwd -root -silent | convert xwd:- -scale 25% -colorspace HSL -channel G -separate +channel \
    -threshold 25% -format '%[fx:int(mean*1000)]' info:
}

measure() {
  local name=$1; shift
  local start now share
  local -a times=() shares=()
  rm -rf "$scratch/home" && mkdir -p "$scratch/home/cache"
  # The screen is empty again (the last program's windows gone).
  for _ in $(seq 50); do [ "$(colourful)" = 0 ] && break; sleep 0.1; done
  start=$(date +%s%N)
  HOME="$scratch/home" XDG_CACHE_HOME="$scratch/home/cache" setsid "$@" "$photos" >/dev/null 2>&1 &
  pid=$!
  local same=0 last=-1
  while :; do
    share=$(colourful)
    now=$(date +%s%N)
    times+=($(( (now - start) / 1000000 ))); shares+=("$share")
    if [ "$share" = "$last" ] && [ "$share" -gt 0 ]; then same=$((same + 1)); else same=0; fi
    last=$share
    [ "$same" -ge 2 ] && break
    [ $(( (now - start) / 1000000 )) -gt 40000 ] && break
    if ! kill -0 "$pid" 2>/dev/null; then echo "$name: ended before its thumbnails"; pid=; return; fi
  done
  stop
  wait "$pid" 2>/dev/null || true
  pid=
  local final=$last i
  for i in "${!shares[@]}"; do
    if [ $(( shares[i] * 10 )) -ge $(( final * 9 )) ]; then
      echo "$name ${times[$i]} ms (colourful share ${final}/1000)"
      break
    fi
  done
  sleep 0.5
}

for run in $(seq "$runs"); do
  KAVREN_REGISTRY="$scratch/registry.db" QT_QPA_PLATFORM=xcb measure kmexplorer "$bin/kmexplorer"
  if [ -z "${ONLY_OURS:-}" ] && command -v gthumb >/dev/null; then measure gthumb dbus-run-session -- gthumb; fi
  rm -f "$scratch/registry.db"
done
