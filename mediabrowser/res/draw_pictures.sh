#!/usr/bin/env bash
# Draws the browser's toolbar strips, button icons, badges and program icon
# with ImageMagick. The PNG files it writes are kept in the tree; run it again
# after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/pictures"
bg='#c0c0c0'
btn() { # name, then -draw primitives for one 16 x 15 button
  local name=$1; shift
  convert -size 16x15 "xc:$bg" -strokewidth 1 "$@" "btn_$name.png"
}
# Main toolbar (resource 100), in its button order: address place, back,
# forward, favourites, up, refresh, size place, about.
btn place
btn back   -fill '#206020' -stroke none -draw 'polygon 11,2 4,7 11,12'
btn fwd    -fill '#206020' -stroke none -draw 'polygon 4,2 11,7 4,12'
btn fav    -fill '#e0b020' -stroke '#806000' -draw 'polygon 8,1 10,6 15,6 11,9 13,14 8,11 3,14 5,9 1,6 6,6'
btn up     -fill '#e8c050' -stroke '#806020' -draw 'polygon 1,4 6,4 7,5 14,5 14,13 1,13' -fill '#206020' -stroke none -draw 'polygon 8,6 4,10 12,10'
btn refresh -fill none -stroke '#2050a0' -strokewidth 2 -draw 'arc 2,2 13,12 30,330' -fill '#2050a0' -stroke none -draw 'polygon 10,1 14,4 10,6'
btn about  -fill '#2040c0' -stroke none -draw 'circle 7,7 7,1' -fill white -draw 'rectangle 6,6 8,11' -draw 'rectangle 6,3 8,4'
convert btn_place.png btn_back.png btn_fwd.png btn_fav.png btn_up.png btn_refresh.png btn_place.png btn_about.png +append toolbar_main.png
# The in-place frame's toolbar (resource 9090): tree, filter, refresh, settings, favourites, size place.
convert btn_up.png btn_fav.png btn_refresh.png btn_about.png btn_fav.png btn_place.png +append toolbar_inplace.png
rm -f btn_*.png
# Icons of the drop-down buttons: back, forward, favourites, and the menu arrow.
icon() { local name=$1; shift; convert -size 16x16 xc:none "$@" "$name.png"; }
icon icon_back  -fill '#206020' -draw 'polygon 12,2 3,8 12,14'
icon icon_fwd   -fill '#206020' -draw 'polygon 4,2 13,8 4,14'
icon icon_fav   -fill '#e0b020' -stroke '#806000' -draw 'polygon 8,1 10,6 15,6 11,9 13,14 8,11 3,14 5,9 1,6 6,6'
convert -size 7x16 xc:none -fill black -draw 'polygon 0,6 6,6 3,9' icon_menu.png
# Badges of the thumbnail cells (bitmaps 9004 to 9010).
for i in 6 7 8 9; do
  hue=$(( (i * 37) % 360 ))
  convert -size 16x16 "xc:hsl($hue,60%,60%)" -fill white -draw 'rectangle 4,4 11,11' "badge$i.png"
done
# The badges drawn on thumbnails: 9004 an animation (a film strip), 9005 a
# video (a play button), 9010 a sound (a note).
convert -size 16x16 xc:'#202020' -fill white -draw 'rectangle 1,2 2,3' -draw 'rectangle 1,7 2,8' -draw 'rectangle 1,12 2,13' \
  -draw 'rectangle 13,2 14,3' -draw 'rectangle 13,7 14,8' -draw 'rectangle 13,12 14,13' -fill '#e0b020' -draw 'rectangle 4,3 11,12' badge4.png
convert -size 16x16 xc:'#2050a0' -fill white -stroke none -draw 'polygon 5,3 12,8 5,13' badge5.png
convert -size 16x16 xc:'#207040' -fill white -stroke none -draw 'ellipse 5,12 3,2 0,360' -draw 'rectangle 7,3 8,12' -draw 'polygon 8,3 13,5 13,7 8,5' badge10.png
# The moving frame of the current cell (9011, 9012, 9013: its three phases):
# 8 x 8 patterns of dark and white diagonal dashes, each phase the last one
# moved by one pixel, so that the frame seems to run round the name.
for phase in 0 1 2; do
  draw=()
  for y in $(seq 0 7); do for x in $(seq 0 7); do
    if [ $(( (x + y + phase) % 3 )) -ne 0 ]; then draw+=(-draw "point $x,$y"); fi
  done; done
  convert -size 8x8 xc:white -fill '#202020' "${draw[@]}" "badge$(( 11 + phase )).png"
done
# The folder icon of the cells (9086, 48 x 48).
convert -size 48x48 xc:none -fill '#e8c050' -stroke '#806020' -draw 'polygon 2,10 18,10 21,14 45,14 45,42 2,42' folder48.png
# The program's icon: a folder with a picture.
convert -size 32x32 xc:none -fill '#e8c050' -stroke '#806020' -draw 'polygon 1,7 12,7 14,10 30,10 30,28 1,28' \
  -fill '#4080c0' -stroke none -draw 'rectangle 7,14 24,25' -fill '#60a060' -draw 'polygon 7,25 14,18 19,22 24,17 24,25' icon32.png
convert icon32.png -resize 48x48 icon48.png
convert icon32.png -filter point -resize 256x256 kmexplorer.png
# The conversion log's kind icons (16 x 16): error, information, success, warning.
logicon() { # name, then -draw primitives
  local name=$1; shift
  convert -size 16x16 xc:none -strokewidth 1 "$@" -depth 8 "PNG32:log_$name.png"
}
logicon error   -fill '#c02020' -stroke '#700000' -draw 'circle 7.5,7.5 7.5,1' -stroke white -strokewidth 2 -draw 'line 5,5 10,10' -draw 'line 10,5 5,10'
logicon info    -fill '#2050c0' -stroke '#103070' -draw 'circle 7.5,7.5 7.5,1' -fill white -stroke none -draw 'rectangle 7,6 8,11' -draw 'rectangle 7,3 8,4'
logicon success -fill '#20a040' -stroke '#106020' -draw 'circle 7.5,7.5 7.5,1' -fill none -stroke white -strokewidth 2 -draw 'polyline 4,8 7,11 11,4'
logicon warning -fill '#e8c020' -stroke '#806000' -draw 'polygon 7.5,1 15,14 0,14' -fill black -stroke none -draw 'rectangle 7,5 8,10' -draw 'rectangle 7,12 8,13'
