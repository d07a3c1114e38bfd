#!/usr/bin/env bash
# Time from start to the first window on the screen, without a file, for
# kdraw and its peers inkscape (in dbus-run-session) and soffice --draw,
# under one Xvfb. The time is taken when a capture of the screen (xwd -root,
# polled) first shows a painted window: the centre of the screen is no longer
# the black of the empty root window. Each program starts as a new user
# (a home, configuration and registry of its own), so no saved state helps.
#   first_window.sh BIN_FOLDER [RUNS]
# CORE=n pins each program to that core (taskset).
set -euo pipefail
"$(dirname "$0")/../../scripts/install-deps.sh" "$(dirname "$0")/../../scripts/deps-bench.txt"
bin=${1:?the build bin folder}
runs=${2:-3}
display=:94
scratch=$(mktemp -d)
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xwd -root -silent >/dev/null 2>&1 && break; sleep 0.1; done
pin=()
if [ -n "${CORE:-}" ]; then pin=(taskset -c "$CORE"); fi

shown() {
  xwd -root -silent 2>/dev/null | convert xwd:- -gravity center -crop 200x200+0+0 +repage \
    -format '%[fx:mean>0.05?1:0]' info: 2>/dev/null || echo 0
}

measure() {
  local name=$1; shift
  local start end pid home
  home=$(mktemp -d -p "$scratch")
  start=$(date +%s%N)
  # A session of its own: the program's helpers and forks end with it.
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    KAVREN_REGISTRY=$home/registry.db setsid "${pin[@]}" "$@" >/dev/null 2>&1 &
  pid=$!
  until [ "$(shown)" = 1 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "$name: ended before showing a window"; return; fi
  done
  end=$(date +%s%N)
  kill -TERM -- "-$pid" 2>/dev/null || true
  # The screen goes black again before the next program starts.
  for _ in $(seq 100); do [ "$(shown)" = 0 ] && break; sleep 0.1; done
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  for _ in $(seq 100); do [ "$(shown)" = 0 ] && break; sleep 0.1; done
  echo "$name $(( (end - start) / 1000000 )) ms"
}

for run in $(seq "$runs"); do
  QT_QPA_PLATFORM=xcb measure kdraw "$bin/kdraw"
  if command -v inkscape >/dev/null; then measure inkscape dbus-run-session -- inkscape; fi
  if command -v soffice >/dev/null; then measure soffice soffice --draw --norestore; fi
  # Without its splash picture, which the check above may take for its window.
  if command -v soffice >/dev/null; then measure soffice-nologo soffice --draw --norestore --nologo; fi
done
