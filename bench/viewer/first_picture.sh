#!/usr/bin/env bash
# Time from start to the first picture on the screen, for kviewer and its
# peers eog (in dbus-run-session) and feh, under one Xvfb. Each program is
# started the same way, with the photograph as its one argument; the time is
# taken when a capture of the screen (xwd -root, polled) first shows the
# picture: the centre of the screen is no longer one plain colour.
#   first_picture.sh BIN_FOLDER PHOTO [RUNS]
set -euo pipefail
"$(dirname "$0")/../../scripts/install-deps.sh" "$(dirname "$0")/../../scripts/deps-bench.txt"
bin=${1:?the build bin folder}
photo=${2:?a photograph}
runs=${3:-3}
display=:93
scratch=$(mktemp -d)
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xwd -root -silent >/dev/null 2>&1 && break; sleep 0.1; done

shown() {
  xwd -root -silent | convert xwd:- -gravity center -crop 400x300+0+0 +repage \
    -format '%[fx:standard_deviation>0.02?1:0]' info:
}

measure() {
  local name=$1; shift
  local start end pid
  start=$(date +%s%N)
  "$@" "$photo" >/dev/null 2>&1 &
  pid=$!
  until [ "$(shown)" = 1 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "$name: ended before showing the picture"; return; fi
  done
  end=$(date +%s%N)
  pkill -P "$pid" 2>/dev/null || true
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$name $(( (end - start) / 1000000 )) ms"
  sleep 0.5
}

for run in $(seq "$runs"); do
  KAVREN_REGISTRY="$scratch/registry.db" QT_QPA_PLATFORM=xcb measure kviewer "$bin/kviewer"
  if command -v eog >/dev/null; then measure eog dbus-run-session -- eog; fi
  if command -v feh >/dev/null; then measure feh feh; fi
done
