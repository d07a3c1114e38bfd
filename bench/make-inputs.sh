#!/usr/bin/env bash
# The inputs the benchmark programs read at run time, made once into a folder
# of the user's (KV_BENCH_INPUTS, by default kavren-bench in the user's
# cache), never into the build: a build may be shared and read-only, and
# making 1,000 photographs takes minutes that must not count against a
# program's run. Every file is made under another name and renamed once
# whole, so a set is complete when all its files are there (and, for the
# photographs, its version stamp names the maker's version); a set left
# half-made (stopped, killed) is completed on the next call.
#   make-inputs.sh photos COUNT   the first COUNT photographs (make-photos.sh)
#   make-inputs.sh clip SECONDS   a 640 x 360 H.264 clip at 25 frames a second
#   make-inputs.sh all            what the benchmark programs' full runs read
# Prints the path of what was asked for (one line; none for "all");
# progress goes to standard error.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=${KV_BENCH_INPUTS:-${XDG_CACHE_HOME:-$HOME/.cache}/kavren-bench}
mkdir -p "$root"

# Makers of one set take turns (two programs of one `ctest -j`); readers of
# a set already there do not wait.
lock() {
  exec 9>"$root/.$1.lock"
  flock 9
}

# The first COUNT photographs and their thumbnails are there, made by this
# version of their maker (each file appears under its name only once whole).
photos_there() {
  local folder=$1 count=$2 version=$3 i name
  [ "$(cat "$folder/version" 2>/dev/null)" = "$version" ] || return 1
  for ((i = 0; i < count; i++)); do
    printf -v name 'P%04d.jpg' "$i"
    [ -f "$folder/$name" ] && [ -f "$folder/thumbs/$name.png" ] || return 1
  done
}

# The photographs depend on their maker: a set made by another version of it
# is made afresh; a set left half-made is completed.
photos() {
  local count=$1 folder="$root/photos-browser"
  local version
  version=$(sha256sum "$here/mediabrowser/make-photos.sh" | cut -c1-16)
  if ! photos_there "$folder" "$count" "$version"; then
    lock photos
    if [ "$(cat "$folder/version" 2>/dev/null)" != "$version" ]; then
      rm -rf "$folder"
      mkdir -p "$folder"
      echo "$version" >"$folder/version"
    fi
    "$here/mediabrowser/make-photos.sh" "$folder" "$count" "${KV_BENCH_INPUT_JOBS:-4}" \
      "making $count photographs in $folder"
    photos_there "$folder" "$count" "$version"
  fi
  echo "$folder"
}

# A clip appears under its name only once it is whole.
clip() {
  local seconds=$1 folder="$root/clips"
  local path="$folder/clip-640x360-${seconds}s.mp4"
  if [ ! -f "$path" ]; then
    lock clips
    mkdir -p "$folder"
    if [ ! -f "$path" ]; then
      echo "making a ${seconds}-second clip in $folder" >&2
      ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=640x360:rate=25" -t "$seconds" -c:v libx264 \
        -pix_fmt yuv420p -f mp4 "$path.part"
      mv "$path.part" "$path"
    fi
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
