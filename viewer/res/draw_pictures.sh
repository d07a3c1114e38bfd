#!/usr/bin/env bash
# Draws the viewer's toolbar strips, selection patterns, cursors and icons
# with ImageMagick. The PNG files it writes are kept in the tree; run it again
# after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/pictures"
bg='#c0c0c0'
btn() { # name, then -draw primitives for one 16 x 15 button
  local name=$1; shift
  convert -size 16x15 "xc:$bg" -strokewidth 1 "$@" "btn_$name.png"
}
d() { printf -- "-draw\n%s\n" "$1"; }

# Main toolbar (resource 100), in its button order.
btn open   -fill '#e8c050' -stroke '#806020' -draw 'polygon 1,4 6,4 7,5 14,5 14,13 1,13' -fill '#f8e088' -draw 'polygon 3,7 15,7 13,13 1,13'
btn save   -fill '#4060b0' -stroke '#203060' -draw 'rectangle 1,1 14,13' -fill white -stroke none -draw 'rectangle 4,2 11,6' -fill '#909090' -draw 'rectangle 5,9 10,13'
btn copy   -fill white -stroke '#404040' -draw 'rectangle 1,1 9,10' -draw 'rectangle 5,4 14,13'
btn paste  -fill '#b08040' -stroke '#604020' -draw 'rectangle 2,2 11,13' -fill white -stroke '#404040' -draw 'rectangle 6,5 14,14' -fill '#606060' -stroke none -draw 'rectangle 5,1 8,3'
btn print  -fill '#d0d0d0' -stroke '#404040' -draw 'rectangle 1,6 14,11' -fill white -draw 'rectangle 4,1 11,6' -draw 'rectangle 4,10 11,14'
btn full   -fill '#80b0e0' -stroke '#204080' -draw 'rectangle 1,2 14,12' -stroke '#000000' -draw 'line 3,4 6,4' -draw 'line 3,4 3,7' -draw 'line 12,10 9,10' -draw 'line 12,10 12,7'
btn blank1
btn zoomout -fill '#e0f0ff' -stroke '#204080' -draw 'circle 6,6 6,1' -stroke '#000000' -draw 'line 4,6 8,6' -strokewidth 2 -draw 'line 10,10 14,14'
btn zoomin  -fill '#e0f0ff' -stroke '#204080' -draw 'circle 6,6 6,1' -stroke '#000000' -draw 'line 4,6 8,6' -draw 'line 6,4 6,8' -strokewidth 2 -draw 'line 10,10 14,14'
btn blank2
btn fit    -fill none -stroke '#204080' -draw 'rectangle 1,1 14,13' -fill '#60a060' -stroke none -draw 'rectangle 4,4 11,10'
btn browse -fill '#e8c050' -stroke '#806020' -draw 'polygon 1,3 6,3 7,4 14,4 14,13 1,13' -fill '#4080c0' -stroke none -draw 'rectangle 4,7 7,10' -draw 'rectangle 9,7 12,10'
btn prev   -fill '#206020' -stroke none -draw 'polygon 11,2 4,7 11,12'
btn next   -fill '#206020' -stroke none -draw 'polygon 4,2 11,7 4,12'
btn about  -fill '#2040c0' -stroke none -draw 'circle 7,7 7,1' -fill white -draw 'rectangle 6,6 8,11' -draw 'rectangle 6,3 8,4'
convert btn_open.png btn_save.png btn_copy.png btn_paste.png btn_print.png btn_full.png btn_blank1.png \
  btn_zoomout.png btn_zoomin.png btn_blank2.png btn_fit.png btn_browse.png btn_prev.png btn_next.png btn_about.png \
  +append toolbar_main.png

# Effects toolbar (resource 1094).
btn rotl  -fill none -stroke '#000080' -strokewidth 2 -draw 'arc 3,3 13,13 180,90' -fill '#000080' -stroke none -draw 'polygon 0,8 6,8 3,4'
btn rotr  -fill none -stroke '#000080' -strokewidth 2 -draw 'arc 2,3 12,13 90,0' -fill '#000080' -stroke none -draw 'polygon 9,8 15,8 12,4'
btn fliph -fill '#000080' -stroke none -draw 'polygon 1,7 6,3 6,11' -draw 'polygon 14,7 9,3 9,11'
btn flipv -fill '#000080' -stroke none -draw 'polygon 7,0 3,5 11,5' -draw 'polygon 7,14 3,9 11,9'
btn resize -fill none -stroke '#404040' -draw 'rectangle 1,5 9,13' -stroke '#000080' -draw 'line 6,8 14,1' -draw 'line 14,1 10,1' -draw 'line 14,1 14,5'
btn negative -fill black -stroke none -draw 'rectangle 1,1 7,13' -fill white -draw 'rectangle 8,1 14,13'
btn grey  -fill '#303030' -draw 'rectangle 1,1 4,13' -fill '#707070' -draw 'rectangle 5,1 9,13' -fill '#b0b0b0' -draw 'rectangle 10,1 14,13'
btn sepia -fill '#704214' -draw 'rectangle 1,1 7,13' -fill '#c8a070' -draw 'rectangle 8,1 14,13'
btn blur  -fill '#a0c0e0' -stroke none -draw 'circle 7,7 7,2' -blur 0x1.2
btn sharpen -fill none -stroke black -draw 'line 7,1 1,13' -draw 'line 7,1 14,13' -draw 'line 1,13 14,13'
btn enhance -fill '#f0c000' -stroke '#806000' -draw 'polygon 7,0 9,5 15,5 10,8 12,14 7,10 2,14 4,8 0,5 5,5'
convert btn_rotl.png btn_rotr.png btn_fliph.png btn_flipv.png btn_resize.png btn_negative.png btn_grey.png \
  btn_sepia.png btn_blur.png btn_sharpen.png btn_enhance.png +append toolbar_effects.png
rm -f btn_*.png

# The three phases of the moving selection outline: 8 x 8 diagonal dashes,
# each phase shifted by a third of the period.
for phase in 0 1 2; do
  args=()
  for y in $(seq 0 7); do for x in $(seq 0 7); do
    if (( ( (x + y + phase * 3) % 8 ) < 4 )); then args+=(-draw "point $x,$y"); fi
  done; done
  convert -size 8x8 xc:white -fill black "${args[@]}" -type TrueColor "PNG24:pattern$phase.png"
done

# Cursors: the zoom tool (a magnifier) and the hand of panning, 32 x 32 with
# transparency.
convert -size 32x32 xc:none -fill '#ffffffc0' -stroke black -strokewidth 2 -draw 'circle 12,12 12,3' \
  -draw 'line 8,12 16,12' -draw 'line 12,8 12,16' -strokewidth 4 -draw 'line 19,19 28,28' cursor_zoom.png
convert -size 32x32 xc:none -fill white -stroke black -strokewidth 1 \
  -draw 'roundrectangle 8,12 24,28 4,4' -draw 'roundrectangle 9,4 12,18 1,1' -draw 'roundrectangle 13,2 16,16 1,1' \
  -draw 'roundrectangle 17,3 20,16 1,1' -draw 'roundrectangle 21,6 24,18 1,1' cursor_pan.png

# The program's icon: a framed landscape with a sun.
convert -size 48x48 xc:none -fill '#f4f0e0' -stroke '#5a4630' -strokewidth 3 -draw 'roundrectangle 3,6 44,41 3,3' \
  -fill '#8cc8f0' -stroke none -draw 'rectangle 6,9 41,38' \
  -fill '#f8d030' -draw 'circle 32,17 32,12' \
  -fill '#4a9a40' -draw 'polygon 6,38 18,20 28,32 33,27 41,38' icon48.png
convert icon48.png -resize 32x32 icon32.png
convert icon48.png -resize 16x16 icon16.png
convert icon48.png -resize 256x256 kviewer.png

# 8 bits a channel, RGBA, no page offsets: what every reader takes.
for f in *.png; do convert "$f" +repage -depth 8 "PNG32:$f"; done

# The pictures of the image strip kmeimgs.dat (the About box shows 3 and 9).
colours=('#c04040' '#40a040' '#4060c0' '#e0a020' '#8040a0' '#20a0a0' '#a06020' '#606060' '#d05090' '#2050a0')
for i in $(seq 0 9); do
  convert -size 48x48 xc:none -fill "${colours[$i]}" -stroke '#202020' -strokewidth 2 \
    -draw 'roundrectangle 2,2 45,45 8,8' -fill white -stroke none -pointsize 26 -gravity center \
    -draw "text 0,0 'K'" "PNG32:strip$i.png"
done
cp icon48.png strip3.png

# Slide-show placeholders: a film frame for a multimedia slide (1006) and a
# crossed picture for a file that cannot be shown (1002).
convert -size 160x120 xc:'#202020' -fill '#d0d0d0' -stroke none \
  -draw 'rectangle 8,6 16,14' -draw 'rectangle 28,6 36,14' -draw 'rectangle 48,6 56,14' -draw 'rectangle 68,6 76,14' \
  -draw 'rectangle 88,6 96,14' -draw 'rectangle 108,6 116,14' -draw 'rectangle 128,6 136,14' -draw 'rectangle 148,6 156,14' \
  -draw 'rectangle 8,106 16,114' -draw 'rectangle 28,106 36,114' -draw 'rectangle 48,106 56,114' -draw 'rectangle 68,106 76,114' \
  -draw 'rectangle 88,106 96,114' -draw 'rectangle 108,106 116,114' -draw 'rectangle 128,106 136,114' -draw 'rectangle 148,106 156,114' \
  -fill '#4080c0' -draw 'rectangle 12,22 148,98' -fill white -draw 'polygon 66,40 66,80 100,60' slide_media.png
convert -size 160x120 xc:'#f0f0f0' -fill none -stroke '#808080' -strokewidth 2 -draw 'rectangle 10,10 150,110' \
  -stroke '#c02020' -strokewidth 6 -draw 'line 30,25 130,95' -draw 'line 130,25 30,95' slide_unreadable.png

# The enhancement dialog's image list (bitmap 3003): two 22 x 22 pictures on
# the mask colour, a photograph and its enhanced self.
convert -size 22x22 "xc:$bg" -fill '#707050' -stroke '#303020' -draw 'rectangle 2,5 19,18' \
  -fill '#505030' -stroke none -draw 'polygon 3,17 9,10 13,14 18,8 18,17' enhance_a.png
convert -size 22x22 "xc:$bg" -fill '#70a0e0' -stroke '#204080' -draw 'rectangle 2,5 19,18' \
  -fill '#40a040' -stroke none -draw 'polygon 3,17 9,10 13,14 18,8 18,17' -fill '#f0d040' -draw 'circle 15,8 17,8' enhance_b.png
convert enhance_a.png enhance_b.png +append -depth 8 PNG24:enhance_list.png
rm enhance_a.png enhance_b.png
