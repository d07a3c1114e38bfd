#!/usr/bin/env bash
# The inputs the benchmark programs read at run time, made once into a folder
# of the user's (KV_BENCH_INPUTS, by default kavren-bench in the user's
# cache), never into the build: a build may be shared and read-only, and
# making 1,000 photographs takes minutes that must not count against a
# program's run. A set is complete once its stamp, written last, says so; a
# set left half-made (stopped, killed) is completed on the next call. Runs at
# the same time (two programs of one `ctest -j`) take turns on a lock.
#   make-inputs.sh photos COUNT   the first COUNT photographs (make-photos.sh)
#   make-inputs.sh clip SECONDS   a 640 x 360 H.264 clip at 25 frames a second
#   make-inputs.sh all            what the benchmark programs' full runs read
# Prints the path of what was asked for (one line; none for "all");
# progress goes to standard error.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${KV_BENCH_INPUTS:-${XDG_CACHE_HOME:-$HOME/.cache}/kavren-bench}
mkdir -p "$root"
exec 9>"$root/.lock"
flock 9

# The photographs depend on their maker: a set made by another version of it
# is made afresh.
photos() {
  local count=$1 folder="$root/photos-browser"
  local version made=0
  version=$(sha256sum "$here/mediabrowser/make-photos.sh" | cut -c1-16)
  if [ -f "$folder/stamp" ]; then
    local stamped_count stamped_version
    read -r stamped_count stamped_version <"$folder/stamp" || true
    if [ "${stamped_version:-}" = "$version" ]; then
      made=${stamped_count:-0}
    else
      rm -rf "$folder"
    fi
  fi
  if [ "$made" -lt "$count" ]; then
    rm -f "$folder/stamp"
    "$here/mediabrowser/make-photos.sh" "$folder" "$count" "${KV_BENCH_INPUT_JOBS:-4}" \
      "making $count photographs in $folder"
    echo "$count $version" >"$folder/stamp.part"
    mv "$folder/stamp.part" "$folder/stamp"
  fi
  echo "$folder"
}

# A clip appears under its name only once it is whole.
clip() {
  local seconds=$1 folder="$root/clips"
  local path="$folder/clip-640x360-${seconds}s.mp4"
  if [ ! -f "$path" ]; then
    mkdir -p "$folder"
    echo "making a ${seconds}-second clip in $folder" >&2
    ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=640x360:rate=25" -t "$seconds" -c:v libx264 \
      -pix_fmt yuv420p -f mp4 "$path.part"
    mv "$path.part" "$path"
  fi
  echo "$path"
}

case ${1:-} in
photos) photos "${2:?how many photographs}" ;;
clip) clip "${2:?how many seconds}" ;;
all)
  photos 1000 >/dev/null
  clip 1 >/dev/null
  clip 8 >/dev/null
  ;;
*)
  echo "usage: make-inputs.sh photos COUNT | clip SECONDS | all" >&2
  exit 2
  ;;
esac
