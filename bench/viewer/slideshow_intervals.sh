#!/usr/bin/env bash
# The steadiness of a slide show at one second per picture: 60 photographs
# (crops of the benchmark photograph, each with a colour band of its own)
# shown by kviewer, started with /X and driven by the suite's message client
# as another program drives it, and by `feh --slideshow-delay 1`, each full
# screen under one Xvfb. A pixel probe samples the band every 20 ms; the
# spread of the intervals between changes (max - min, and the standard
# deviation) is printed for both.
#   slideshow_intervals.sh BUILD_FOLDER [COUNT]
set -euo pipefail
build=$(cd "${1:?the build folder}" && pwd)
count=${2:-60}
photo=$build/benchmarks/photos-6000x4000.jpg
probe=$build/hosttools/kv_screen_probe
client=$build/hosttools/kv_viewer_client
display=:94
scratch=$(mktemp -d)
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=$display HOME=$scratch KAVREN_REGISTRY=$scratch/registry.db XDG_CONFIG_HOME=$scratch/config
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# Screen-sized pictures: both programs show them 1:1, the band at the top.
files=()
for i in $(seq 0 $((count - 1))); do
  f=$(printf '%s/slide%02d.jpg' "$scratch" "$i")
  convert "$photo" -crop "1024x768+$(( (i * 83) % 4900 ))+$(( (i * 47) % 3200 ))" +repage \
    -fill "rgb($(( (i * 4) % 256 )),$(( 255 - (i * 4) % 256 )),$(( (i * 37) % 256 )))" \
    -draw 'rectangle 0,0 1023,39' -quality 92 "$f"
  files+=("$f")
done

spread() { # the probe's changes -> intervals between the slides
  awk -v name="$1" 'NR > 1 { d = $1 - t; if (d > 300) { n++; s += d; q += d * d; if (!mn || d < mn) mn = d; if (d > mx) mx = d } }
    { t = $1 }
    END { if (n < 2) { print name ": too few changes"; exit }
          m = s / n; printf "%s: %d changes, mean %.0f ms, min %.0f, max %.0f, spread %.0f ms, sd %.1f ms\n",
          name, n, m, mn, mx, mx - mn, sqrt(q / n - m * m) }'
}

seconds=$((count + 5))

feh -F --slideshow-delay 1 --cycle-once "${files[@]}" >/dev/null 2>&1 &
peer=$!
"$probe" 512 20 "$seconds" > "$scratch/feh.txt"
kill "$peer" 2>/dev/null || true
wait "$peer" 2>/dev/null || true

# The viewer as a client starts it, on a session bus of its own; the client
# waits for it, claims it and starts the show.
dbus-run-session -- bash -c '
  build=$1 client=$2 probe=$3 seconds=$4 out=$5; shift 5
  "$build/bin/kviewer" /X >/dev/null 2>&1 &
  sleep 3
  { printf "find\nconnect\nslides 0 1 0 0 %s\n" "$*"; sleep "$seconds"; printf "disconnect\n"; } | "$client" >/dev/null &
  "$probe" 512 20 "$seconds" > "$out"
  wait
' _ "$build" "$client" "$probe" "$seconds" "$scratch/kviewer.txt" "${files[@]}"

spread feh < "$scratch/feh.txt"
spread kviewer < "$scratch/kviewer.txt"
