#!/usr/bin/env bash
# Runs every libFuzzer program of a build for FUZZ_SECONDS each, FUZZ_JOBS at
# a time, each on its seed corpus (fuzz/corpus/<name>, read only) and a
# working corpus of the build (<build>/fuzz-work/<name>), with the dictionary
# fuzz/dict/<name>.dict where there is one. Every crash, hang,
# leak or out-of-memory input is copied into fuzz/regressions/<name>/, which
# `make test` replays. A summary line per target: executions and libFuzzer's
# final cov: and ft:. Exits non-zero when any target failed.
#
#   fuzz/run.sh <build folder> [target names...]
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: fuzz/run.sh <build folder> [targets...]}" && pwd)"
shift
seconds="${FUZZ_SECONDS:-60}"
jobs="${FUZZ_JOBS:-2}"
logs="$build/fuzz-logs"
mkdir -p "$logs"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi

run_one() {
  local target="$1" name="${1#fuzz_}"
  local work="$build/fuzz-work/$name" artifacts="$build/fuzz-artifacts/$name/"
  # Only what this run finds is copied: earlier runs' findings are already kept.
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  # Targets that read a text grammar have a dictionary of its words.
  local dict=()
  [ -f "$here/dict/$name.dict" ] && dict=(-dict="$here/dict/$name.dict")
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}" \
  LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$here/lsan.supp:print_suppressions=0}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  QT_QPA_PLATFORM=offscreen \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
      -artifact_prefix="$artifacts" "${dict[@]}" "$work" "$here/corpus/$name" >"$logs/$name.log" 2>&1
  local rc=$?
  # Crashes, hangs, leaks and memory exhaustion (slow units are only noted).
  for found in "$artifacts"crash-* "$artifacts"timeout-* "$artifacts"leak-* "$artifacts"oom-*; do
    [ -f "$found" ] || continue
    mkdir -p "$here/regressions/$name"
    cp "$found" "$here/regressions/$name/"
  done
  return $rc
}

summary() {
  local name="$1" rc="$2" log="$logs/$1.log"
  local last runs
  last="$(grep -E '^#[0-9]+' "$log" | tail -1)"
  runs="$(grep -E '^stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}')"
  printf '%-18s %s  executions %s  %s\n' "$name" "$([ "$rc" -eq 0 ] && echo clean || echo FAILED)" "${runs:-?}" \
    "$(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+')"
}

export -f run_one
# A results file of this run's own: several runs may share the build.
results="$(mktemp "$logs/results.XXXXXX")"
export build here seconds logs results
failed=0
# FUZZ_JOBS at a time; each result is written as "<target> <exit code>".
printf '%s\n' "${targets[@]}" |
  xargs -P "$jobs" -I{} bash -c 'run_one "$1"; echo "$1 $?" >>"$results"' _ {}
while read -r target rc; do
  summary "${target#fuzz_}" "$rc"
  [ "$rc" -eq 0 ] || failed=1
done <"$results"
rm -f "$results"
exit $failed
