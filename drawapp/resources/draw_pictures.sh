#!/usr/bin/env bash
# Draws the drawing application's cursors with ImageMagick. The PNG files it
# writes are kept in the tree; run it again after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/pictures"
# Zoom cursors (1757 in, 1756 out): a lens with its handle; the hot spot is
# the lens's centre (12, 12).
lens() { # name, then the sign's drawing options
  local name=$1; shift
  convert -size 32x32 xc:none -fill '#ffffffc0' -stroke black -strokewidth 2 -draw 'circle 12,12 12,4' \
    -stroke black -strokewidth 4 -draw 'line 18,18 27,27' -stroke none -fill black "$@" PNG32:"$name.png"
}
lens zoom_in  -draw 'rectangle 8,11 16,13' -draw 'rectangle 11,8 13,16'
lens zoom_out -draw 'rectangle 8,11 16,13'
