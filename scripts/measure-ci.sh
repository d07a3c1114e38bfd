#!/usr/bin/env bash
# Measures a cold CI run: a fresh clone in a folder of its own, an empty
# compiler cache, pinned to two cores, `CI=true bash .ci/run`. Prints the time
# of each phase (every configure, build and test step that make runs), the
# load of the machine meanwhile, the lines of product and test code, and what
# the build costs per 1,000 lines of each.
#
#   scripts/measure-ci.sh [--cores 0,1] [--worktree] [--rev REV] [--keep] [--dest DIR]
#   scripts/measure-ci.sh --report DIR
#
#   --worktree  measure the working tree: uncommitted changes and untracked
#               files are copied into the clone (default: the committed HEAD)
#   --rev REV   measure another commit
#   --keep      keep the clone and its cache (default: only the log is kept)
#   --report    print the figures of a kept run again
set -euo pipefail

cores=0,1
worktree=0
keep=0
dest=
rev=HEAD
report_only=
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --worktree) worktree=1; shift ;;
    --keep) keep=1; shift ;;
    --dest) dest="$2"; shift 2 ;;
    --rev) rev="$2"; shift 2 ;;
    --report) report_only="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "measure-ci: unknown argument $1" >&2; exit 2 ;;
  esac
done

run() {
  local src clone cache
  src="$(git -C "$(dirname "$0")" rev-parse --show-toplevel)"
  [ -n "$dest" ] || dest="$(mktemp -d /tmp/kv-ci-measure.XXXXXX)"
  rm -rf "$dest"
  mkdir -p "$dest"
  clone="$dest/src"
  cache="$dest/ccache"
  mkdir -p "$cache"

  git clone -q "$src" "$clone"
  git -C "$clone" checkout -q --detach "$(git -C "$src" rev-parse "$rev")"
  local what
  what="$(git -C "$clone" rev-parse --short HEAD)"
  if [ "$worktree" = 1 ]; then
    # Uncommitted changes, then the files git does not know yet.
    (cd "$src" && git diff HEAD --binary) | (cd "$clone" && git apply --allow-empty --whitespace=nowarn)
    (cd "$src" && git ls-files --others --exclude-standard -z) |
      (cd "$src" && xargs -0 -r cp --parents -t "$clone")
    what="$what + working tree"
  fi

  # Lines of C++, tests/ folders apart from the rest (the clone holds nothing
  # else before the run).
  local files test_lines product_lines
  files="$(cd "$clone" && find . -path ./.git -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||')"
  test_lines=$(cd "$clone" && grep -E '(^|/)tests/' <<<"$files" | tr '\n' '\0' | xargs -0 -r cat | wc -l)
  product_lines=$(cd "$clone" && grep -v -E '(^|/)tests/' <<<"$files" | tr '\n' '\0' | xargs -0 -r cat | wc -l)

  # The machine's load meanwhile: the 1-minute load every 15 s.
  (while :; do cut -d' ' -f1 /proc/loadavg >>"$dest/load.txt"; sleep 15; done) &
  local sampler=$!
  trap "kill $sampler 2>/dev/null || true" EXIT

  # Every line is stamped with the seconds since the start; make echoes each
  # recipe line before it runs it, which marks where a phase begins.
  local start now status
  start=${EPOCHREALTIME/./}
  set +e
  (cd "$clone" && env -u CCACHE_BASEDIR -u CCACHE_NOHASHDIR -u CCACHE_SLOPPINESS \
     CCACHE_DIR="$cache" CI=true taskset -c "$cores" bash .ci/run 2>&1) |
    while IFS= read -r line; do
      now=${EPOCHREALTIME/./}
      printf '%d.%06d\t%s\n' $(((now - start) / 1000000)) $(((now - start) % 1000000)) "$line"
    done >"$dest/ci.log"
  status=${PIPESTATUS[0]}
  set -e
  now=${EPOCHREALTIME/./}
  kill "$sampler" 2>/dev/null || true

  # The build folders' ninja logs and test-program lists are what the report
  # needs of the clone.
  local b
  for b in "$clone"/build*/; do
    b="$(basename "$b")"
    mkdir -p "$dest/logs/$b"
    cp "$clone/$b/.ninja_log" "$dest/logs/$b/" 2>/dev/null || true
    cp "$clone/$b/kv_test_targets.txt" "$dest/logs/$b/" 2>/dev/null || true
  done
  cat >"$dest/run.env" <<EOF
what='$what'
cores='$cores'
status=$status
total=$(awk -v us=$((now - start)) 'BEGIN { printf "%.1f", us / 1e6 }')
test_lines=$test_lines
product_lines=$product_lines
EOF
  if [ "$keep" = 0 ]; then rm -rf "$clone" "$cache"; fi
}

report() {
  local dir="$1"
  # shellcheck disable=SC1091
  . "$dir/run.env"
  echo "measure-ci: $what, cores $cores, .ci/run exited with $status; log $dir/ci.log"

  # Phases: kind, build folder, seconds.
  awk -F'\t' -v total="$total" '
    function close_phase(t) { if (name != "") printf "%s\t%s\t%.1f\n", name, dir, t - begin }
    {
      kind = ""
      if ($2 ~ /^(CC=[^ ]* CXX=[^ ]* )?cmake -S /) kind = "configure"
      else if ($2 ~ /^cmake --build /) kind = "build"
      else if ($2 ~ /^cd [^ ]* && /) kind = "test"
      if (kind == "") next
      close_phase($1)
      n = split($2, w, " ")
      dir = ""
      for (i = 1; i < n; i++) if (w[i] == "-B" || w[i] == "--build" || w[i] == "cd") dir = w[i + 1]
      name = kind; begin = $1
    }
    END { close_phase(total) }' "$dir/ci.log" >"$dir/phases.txt"
  echo
  echo "Phases (seconds):"
  awk -F'\t' '{ printf "  %-10s %-14s %7.0f\n", $1, $2, $3 }' "$dir/phases.txt"
  printf '  %-25s %7.0f\n' total "$total"

  # Build cost by kind: each ninja edge of a configuration belongs to the
  # tests (built from a tests/ folder, or a test program of kv_test and its
  # objects) or to the product; the configuration's build wall time is
  # shared out in proportion to the edges' summed durations.
  : >"$dir/build-split.txt"
  local ninja_log bname wall
  for ninja_log in "$dir"/logs/*/.ninja_log; do
    [ -f "$ninja_log" ] || continue
    bname="$(basename "$(dirname "$ninja_log")")"
    wall=$(awk -F'\t' -v b="$bname" '$1 == "build" && $2 == b { s += $3 } END { print s + 0 }' "$dir/phases.txt")
    awk -F'\t' -v list="$(dirname "$ninja_log")/kv_test_targets.txt" -v wall="$wall" -v b="$bname" '
      BEGIN { while ((getline t < list) > 0) tgt["/" t ".dir/"] = 1 }
      /^#/ { next }
      {
        if (seen[$5 " " $1]++) next
        out = $4; d = $2 - $1
        is_test = (out ~ /(^|\/)tests\//)
        if (!is_test) for (k in tgt) if (index(out, k)) { is_test = 1; break }
        if (is_test) ts += d; else ps += d
      }
      END {
        if (ts + ps == 0) exit
        printf "%s\t%.1f\t%.1f\t%.1f\n", b, wall, wall * ts / (ts + ps), wall * ps / (ts + ps)
      }' "$ninja_log" >>"$dir/build-split.txt"
  done
  echo
  echo "Build time by kind (wall seconds, shared out by the edges' durations):"
  awk -F'\t' '{ printf "  %-12s wall %6.0f   tests %6.0f   product %6.0f\n", $1, $2, $3, $4 }' "$dir/build-split.txt"

  echo
  awk -F'\t' -v tl="$test_lines" -v pl="$product_lines" -v total="$total" '
    { tb += $3; pb += $4 }
    END {
      printf "Lines (.cpp/.h): product %d, tests %d\n", pl, tl
      if (tl > 0 && pl > 0) {
        printf "Build cost per 1,000 lines: tests %.1f s, product %.1f s\n", tb * 1000 / tl, pb * 1000 / pl
        rest = total - tb - pb
        printf "Five times the code: %.0f min if every phase grows fivefold (builds %.0f s, the rest %.0f s)\n",
          5 * total / 60, 5 * (tb + pb), 5 * rest
      }
    }' "$dir/build-split.txt"
  if [ -s "$dir/load.txt" ]; then
    awk -v cores="$(nproc --all)" '{ s += $1; if ($1 > m) m = $1 }
      END { printf "Machine load (1-minute average, %d samples): mean %.1f, peak %.1f, %d cores\n", NR, s / NR, m, cores }' "$dir/load.txt"
  fi

  # Processor time (.ci/run's own table): on a loaded machine wall times
  # stretch, processor times hardly do. Half the builds' processor time is
  # what two otherwise idle cores would take, if both stay busy.
  if grep -q 'CI phases' "$dir/ci.log"; then
    echo
    sed -n '/CI phases/,$p' "$dir/ci.log" | cut -f2-
    sed -n '/CI phases/,$p' "$dir/ci.log" | cut -f2- | awk -v tl="$test_lines" -v pl="$product_lines" -v split_file="$dir/build-split.txt" '
      BEGIN { while ((getline l < split_file) > 0) { n = split(l, f, "\t"); ts += f[3]; ps += f[4] } }
      / build / { if (match($0, /cpu +[0-9]+/)) { c = substr($0, RSTART, RLENGTH); sub(/cpu +/, "", c); cpu += c } }
      / tests / { if (match($0, /cpu +[0-9]+/)) { c = substr($0, RSTART, RLENGTH); sub(/cpu +/, "", c); tcpu += c } }
      END {
        if (cpu == 0 || ts + ps == 0 || tl == 0 || pl == 0) exit
        printf "Builds on two idle cores (processor time / 2): %.0f s; per 1,000 lines: tests %.1f s, product %.1f s\n",
          cpu / 2, cpu / 2 * ts / (ts + ps) * 1000 / tl, cpu / 2 * ps / (ts + ps) * 1000 / pl
        printf "Five times the code on two idle cores: about %.0f min (builds and tests fivefold)\n", 5 * (cpu + tcpu) / 2 / 60
      }'
  fi
  return "$status"
}

if [ -n "$report_only" ]; then
  report "$report_only"
else
  run
  report "$dest"
fi
