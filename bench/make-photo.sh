#!/usr/bin/env bash
# The photograph of the JPEG benchmarks (bitmap, viewer): 6000 x 4000 pixels
# made of twelve of the desktop's background photographs (Debian's
# mate-backgrounds) side by side, each at its own resolution (whole or
# cropped, never scaled), so that the coder sees a camera's detail and noise
# everywhere rather than one small picture enlarged. JPEG at quality 90 with
# 4:2:0 chroma, as cameras and most programs write. Every tile's width and
# height is a multiple of 16: no block of the coder spans two photographs.
#   make-photo.sh OUTPUT
set -euo pipefail
out=${1:?the output file}
src=/usr/share/backgrounds/mate/nature
# Made under another name and renamed, so that nothing reads it half-written.
part="$out.$$"
trap 'rm -f "$part"' EXIT
convert \
  \( "$src/LadyBird.jpg" "$src/TwoWings.jpg" \( "$src/Garden.jpg" -crop 880x1600+1680+0 \) +append \) \
  \( "$src/YellowFlower.jpg" "$src/Aqua.jpg" \( "$src/Wood.jpg" -crop 880x1600+840+160 \) +append \) \
  \( \( "$src/RainDrops.jpg" -crop 1920x800+0+200 \) \( "$src/Storm.jpg" -crop 1920x800+0+240 \) \
     \( "$src/Dune.jpg" -crop 1680x800+0+128 \) \( "$src/GreenMeadow.jpg" -crop 480x800+400+112 \) +append \) \
  -append +repage -strip -quality 90 -sampling-factor 2x2 "jpg:$part"
size=$(identify -format '%wx%h' "$part")
if [ "$size" != 6000x4000 ]; then
  echo "make-photo.sh: the photograph came out $size, not 6000x4000" >&2
  exit 1
fi
mv "$part" "$out"
