#!/usr/bin/env bash
# Time from start to the first picture on the screen, for kviewer and its
# peers eog (in dbus-run-session) and feh, under one Xvfb, and the memory
# each holds. Each program is started the same way, as a new user (a home,
# configuration and registry of its own), with the photograph as its one
# argument; the time is taken when a capture of the screen (xwd -root,
# polled) first shows the picture: the centre of the screen is no longer one
# plain colour. The peak resident memory (VmHWM of the program's processes)
# is read a second after that.
# Then the memory without a picture: kviewer started without a file beside a
# bare Qt widgets window with a menu bar (kv_bare_window), each resident
# (VmRSS) two seconds after its window showed.
#   first_picture.sh BUILD_FOLDER PHOTO [RUNS] [OTHER_BUILD_FOLDER...]
# CORE=n pins each program to that core (taskset); the X server and the
# captures run elsewhere (XVFB_DISPLAY, 93 unless set, numbers its display).
# With other builds (other commits'), their kviewer runs too, in turn with
# the first in every round, named "kviewer@FOLDER" after each folder's name.
set -euo pipefail
"$(dirname "$0")/../../scripts/install-deps.sh" "$(dirname "$0")/../../scripts/deps-bench.txt"
build=${1:?the build folder}
photo=${2:?a photograph}
runs=${3:-3}
bin=$build/bin
[ -x "$bin/kviewer" ] || bin=$build # a bin folder given
others=()
for other in "${@:4}"; do
  if [ -x "$other/bin/kviewer" ]; then others+=("$other/bin"); else others+=("$other"); fi
done
bare=$build/hosttools/kv_bare_window
[ -x "$bare" ] || bare=$bin/../hosttools/kv_bare_window
display=:${XVFB_DISPLAY:-93} # another number where two runs share the machine
scratch=$(mktemp -d)
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xwd -root -silent >/dev/null 2>&1 && break; sleep 0.1; done
pin=()
if [ -n "${CORE:-}" ]; then pin=(taskset -c "$CORE"); fi

shown() {
  xwd -root -silent | convert xwd:- -gravity center -crop 400x300+0+0 +repage \
    -format '%[fx:standard_deviation>0.02?1:0]' info:
}
window() {
  xwd -root -silent 2>/dev/null | convert xwd:- -gravity center -crop 200x200+0+0 +repage \
    -format '%[fx:mean>0.05?1:0]' info: 2>/dev/null || echo 0
}

# The sum of a /proc status field (kB) over a process and its descendants.
field() {
  local pid=$1 name=$2 sum=0 p
  for p in $(pgrep -g "$pid" 2>/dev/null || true); do
    sum=$((sum + $(awk -v f="$name:" '$1 == f { print $2 }' "/proc/$p/status" 2>/dev/null || echo 0)))
  done
  echo $((sum / 1024))
}

# measure NAME TEST FIELD WAIT COMMAND...: the time until TEST holds and the
# FIELD (MiB) WAIT seconds after it.
measure() {
  local name=$1 test=$2 what=$3 wait=$4; shift 4
  local start end pid home mib
  home=$(mktemp -d -p "$scratch")
  start=$(date +%s%N)
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    KAVREN_REGISTRY=$home/registry.db setsid "${pin[@]}" "$@" >/dev/null 2>&1 &
  pid=$!
  until [ "$($test)" = 1 ]; do
    if ! kill -0 "$pid" 2>/dev/null; then echo "$name: ended before showing"; return; fi
  done
  end=$(date +%s%N)
  sleep "$wait"
  mib=$(field "$pid" "$what")
  kill -TERM -- "-$pid" 2>/dev/null || true
  for _ in $(seq 50); do [ "$(window)" = 0 ] && break; sleep 0.1; done
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$name $(( (end - start) / 1000000 )) ms $what $mib MiB"
  sleep 0.5
}

for run in $(seq "$runs"); do
  for o in "${others[@]}"; do
    QT_QPA_PLATFORM=xcb measure "kviewer@$(basename "${o%/bin}")" shown VmHWM 1 "$o/kviewer" "$photo"
  done
  QT_QPA_PLATFORM=xcb measure kviewer shown VmHWM 1 "$bin/kviewer" "$photo"
  if command -v eog >/dev/null; then measure eog shown VmHWM 1 dbus-run-session -- eog "$photo"; fi
  if command -v feh >/dev/null; then measure feh shown VmHWM 1 feh "$photo"; fi
done
for run in $(seq "$runs"); do
  for o in "${others[@]}"; do
    QT_QPA_PLATFORM=xcb measure "kviewer@$(basename "${o%/bin}")-nofile" window VmRSS 2 "$o/kviewer"
  done
  QT_QPA_PLATFORM=xcb measure kviewer-nofile window VmRSS 2 "$bin/kviewer"
  if [ -x "$bare" ]; then QT_QPA_PLATFORM=xcb measure bare-qt-window window VmRSS 2 "$bare"; fi
done
