#!/usr/bin/env bash
# Time from start to the first complete paint of a drawing of 10,000 objects
# and of one of 100,000 (rectangles, ellipses, curves, text, gradients)
# under one Xvfb: kdraw opening it as .kmf, inkscape (in dbus-run-session)
# opening the same objects as SVG and the core's EMF export of them (the
# EMF of the 10,000 only). kdraw_make_drawing writes the three files. The screen is captured (xwd -root, reduced and
# hashed) until it has not changed for STILL seconds after a window showed;
# the time is that of the last change. Each program starts as a new user.
#   open_drawing.sh BUILD_FOLDER [RUNS]
# SHOTS=folder keeps each program's settled screen there; SIZES="100x100"
# keeps one drawing; CORE=n pins each program to that core (taskset).
set -euo pipefail
"$(dirname "$0")/../../scripts/install-deps.sh" "$(dirname "$0")/../../scripts/deps-bench.txt"
build=${1:?the build folder}
runs=${2:-3}
still=${STILL:-4}
display=:95
scratch=$(mktemp -d)
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xwd -root -silent >/dev/null 2>&1 && break; sleep 0.1; done

sizes=${SIZES:-100x100 250x400}
for size in $sizes; do
  QT_QPA_PLATFORM=offscreen "$build/benchmarks/kdraw_make_drawing" "$scratch" "${size%x*}" "${size#*x}"
done
pin=()
if [ -n "${CORE:-}" ]; then pin=(taskset -c "$CORE"); fi

capture() {
  xwd -root -silent 2>/dev/null | convert xwd:- -resize 320x256! -depth 4 rgb:- 2>/dev/null | md5sum | cut -c1-32
}
black=$(capture)

measure() {
  local name=$1; shift
  local start now last pid home hash previous=$black
  home=$(mktemp -d -p "$scratch")
  start=$(date +%s%N)
  HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
    KAVREN_REGISTRY=$home/registry.db setsid "${pin[@]}" "$@" >/dev/null 2>&1 &
  pid=$!
  last=0
  while :; do
    hash=$(capture)
    now=$(date +%s%N)
    if [ "$hash" != "$previous" ]; then previous=$hash; last=$now; fi
    if [ "$last" != 0 ] && [ $(( (now - last) / 1000000000 )) -ge "$still" ]; then break; fi
    if [ $(( (now - start) / 1000000000 )) -ge 180 ]; then echo "$name: still changing after 180 s"; break; fi
    if ! kill -0 "$pid" 2>/dev/null; then echo "$name: ended"; break; fi
  done
  if [ -n "${SHOTS:-}" ]; then mkdir -p "$SHOTS"; xwd -root -silent | convert xwd:- "$SHOTS/$name.png"; fi
  kill -TERM -- "-$pid" 2>/dev/null || true
  for _ in $(seq 100); do [ "$(capture)" = "$black" ] && break; sleep 0.1; done
  kill -KILL -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$last" != 0 ]; then echo "$name $(( (last - start) / 1000000 )) ms"; fi
}

for run in $(seq "$runs"); do
  for size in $sizes; do
    QT_QPA_PLATFORM=xcb measure "kdraw-kmf-$size" "$build/bin/kdraw" "$scratch/drawing-$size.kmf"
    if command -v inkscape >/dev/null; then
      measure "inkscape-svg-$size" dbus-run-session -- inkscape "$scratch/drawing-$size.svg"
      if [ "$size" = 100x100 ]; then measure inkscape-emf dbus-run-session -- inkscape "$scratch/drawing-$size.emf"; fi
    fi
  done
done
