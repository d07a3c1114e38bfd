#!/usr/bin/env bash
# The photographs of the thumbnail benchmark: COUNT JPEG files of 2 to 12
# megapixels made from the desktop's background photographs (Debian's
# mate-backgrounds), each rescaled and cropped its own way (size, shape,
# place of the crop, source), at quality 90 with 4:2:0 chroma as cameras
# write. Beside them, in thumbs/, the 128-pixel PNG thumbnail that
# gdk-pixbuf-thumbnailer writes of each (the peer's warm case). Files made
# before are kept: a larger COUNT adds the missing ones. With LABEL, a
# progress line "LABEL (n/COUNT)" goes to standard error.
#   make-photos.sh FOLDER COUNT [JOBS [LABEL]]
set -euo pipefail
out=${1:?the output folder}
count=${2:?how many photographs}
jobs=${3:-4}
label=${4:-}
mkdir -p "$out/thumbs"
sources=(/usr/share/backgrounds/mate/nature/*.jpg /usr/share/backgrounds/mate/abstract/Elephants*.jpg)
if [ "${#sources[@]}" -lt 2 ] || [ ! -f "${sources[0]}" ]; then
  echo "make-photos.sh: no background photographs (package mate-backgrounds)" >&2
  exit 1
fi
export out
one() {
  local i=$1 src=$2
  local name
  name=$(printf 'P%04d.jpg' "$i")
  [ -f "$out/$name" ] && [ -f "$out/thumbs/$name.png" ] && { echo "$i"; return 0; }
  # 2 to 12 megapixels, in three shapes (4:3, 3:2, 16:9), landscape or
  # portrait; the source enlarged by 5 to 25 % past the size, the crop
  # taken at one of ten places of what is left over.
  local mp=$(( 2 + (i * 7) % 11 )) shape=$(( i % 3 )) aw ah
  case $shape in 0) aw=4; ah=3 ;; 1) aw=3; ah=2 ;; *) aw=16; ah=9 ;; esac
  local unit w h
  unit=$(awk -v p="$mp" -v a="$aw" -v b="$ah" 'BEGIN { printf "%d", sqrt(p * 1000000 / (a * b)) }')
  w=$(( (unit * aw + 15) / 16 * 16 )); h=$(( (unit * ah + 15) / 16 * 16 ))
  if [ $(( i % 5 )) -eq 4 ]; then local t=$w; w=$h; h=$t; fi
  local grow=$(( 105 + (i * 13) % 21 ))
  local gw=$(( w * grow / 100 )) gh=$(( h * grow / 100 ))
  local k=$(( (i * 3) % 10 ))
  local dx=$(( (gw - w) * k / 10 )) dy=$(( (gh - h) * (9 - k) / 10 ))
  if [ ! -f "$out/$name" ]; then
    convert -limit thread 1 "$src" -resize "${gw}x${gh}^" -crop "${w}x${h}+${dx}+${dy}" +repage -strip \
      -quality 90 -sampling-factor 2x2 "jpg:$out/$name.part"
    mv "$out/$name.part" "$out/$name"
  fi
  gdk-pixbuf-thumbnailer -s 128 "$out/$name" "$out/thumbs/$name.png.part"
  mv "$out/thumbs/$name.png.part" "$out/thumbs/$name.png"
  echo "$i"
}
export -f one
# Each photograph done prints its number; the progress counts them (on a
# terminal one line rewritten, in a log a line every tenth of the set).
progress() {
  local n=0 step=$(( count / 10 > 0 ? count / 10 : 1 ))
  while read -r _; do
    n=$((n + 1))
    [ -z "$label" ] && continue
    if [ -t 2 ]; then
      printf '\r%s (%d/%d)' "$label" "$n" "$count" >&2
      [ "$n" -eq "$count" ] && echo >&2
    elif [ $((n % step)) -eq 0 ] || [ "$n" -eq "$count" ]; then
      printf '%s (%d/%d)\n' "$label" "$n" "$count" >&2
    fi
  done
  [ "$n" -eq "$count" ]
}
for i in $(seq 0 $(( count - 1 ))); do
  echo "$i ${sources[$(( i % ${#sources[@]} ))]}"
done | xargs -P "$jobs" -n 2 bash -c 'one "$0" "$1"' | progress
