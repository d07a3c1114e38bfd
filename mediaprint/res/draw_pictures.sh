#!/usr/bin/env bash
# Draws the print program's pictures with ImageMagick: the icon and the three
# placeholders of the image strip appimgs.dat (a sound, another multimedia
# file, a video). The PNG files are kept in the tree; run it again after
# changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/pictures"
convert -size 80x60 xc:'#f0f0f0' -fill '#3060a0' -stroke none -draw 'polygon 18,24 28,24 40,12 40,48 28,36 18,36' \
  -fill none -stroke '#3060a0' -strokewidth 3 -draw 'arc 36,18 56,42 -60,60' -draw 'arc 40,10 66,50 -60,60' media_sound.png
convert -size 80x60 xc:'#f0f0f0' -fill white -stroke '#606060' -strokewidth 2 -draw 'polygon 24,6 48,6 58,16 58,54 24,54' \
  -draw 'polyline 48,6 48,16 58,16' -stroke '#a0a0a0' -draw 'line 30,26 52,26' -draw 'line 30,34 52,34' -draw 'line 30,42 52,42' media_other.png
convert -size 80x60 xc:'#f0f0f0' -fill '#303030' -stroke none -draw 'rectangle 10,8 70,52' -fill '#f0f0f0' \
  -draw 'rectangle 13,11 17,15' -draw 'rectangle 13,45 17,49' -draw 'rectangle 63,11 67,15' -draw 'rectangle 63,45 67,49' \
  -fill '#60a0e0' -draw 'rectangle 22,12 58,48' -fill white -draw 'polygon 34,22 48,30 34,38' media_video.png
convert -size 32x32 xc:none -fill white -stroke '#404040' -draw 'rectangle 4,12 27,24' -fill '#e0e0e0' -draw 'rectangle 8,3 23,12' \
  -fill white -draw 'rectangle 8,20 23,30' -fill '#3060a0' -stroke none -draw 'rectangle 10,22 15,27' -draw 'rectangle 17,22 21,27' icon32.png
convert icon32.png -resize 48x48 icon48.png
