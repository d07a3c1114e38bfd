#!/usr/bin/env bash
# Draws the designer's button pictures, tree images, text-page pictures and
# the bar-code tool's cursor with ImageMagick. The PNG files it writes are kept in the
# tree; run it again after changing a drawing.
set -euo pipefail
cd "$(dirname "$0")/pictures"
btn() { # name, then drawing options for one 16 x 15 picture on the button mask grey
  local name=$1; shift
  convert -size 16x15 'xc:#c0c0c0' -strokewidth 1 "$@" -type TrueColor "PNG24:btn_$name.png"
}

btn copy     -fill white -stroke '#404040' -draw 'rectangle 1,1 9,10' -draw 'rectangle 5,4 14,13' -stroke none -fill black -draw 'rectangle 7,6 7,11' -draw 'rectangle 9,6 10,11' -draw 'rectangle 12,6 12,11'
btn print    -fill '#d0d0d0' -stroke '#404040' -draw 'rectangle 1,6 14,11' -fill white -draw 'rectangle 4,1 11,6' -draw 'rectangle 4,10 11,14'
btn export   -fill white -stroke '#404040' -draw 'polygon 2,1 9,1 12,4 12,14 2,14' -fill '#208020' -stroke none -draw 'polygon 8,7 15,7 15,5 15,9 15,7' -draw 'rectangle 6,6 11,8' -draw 'polygon 11,4 15,7 11,10'
btn add      -fill white -stroke '#404040' -draw 'rectangle 1,2 10,13' -fill black -stroke none -draw 'rectangle 3,4 3,11' -draw 'rectangle 5,4 6,11' -draw 'rectangle 8,4 8,11' -fill '#20a020' -draw 'rectangle 11,5 15,7' -draw 'rectangle 12,4 14,8'
btn delete   -stroke '#c02020' -strokewidth 2 -draw 'line 3,2 12,12' -draw 'line 12,2 3,12'
btn store    -fill '#4060b0' -stroke '#203060' -draw 'rectangle 1,1 14,13' -fill white -stroke none -draw 'rectangle 4,2 11,6' -fill black -draw 'rectangle 5,9 5,12' -draw 'rectangle 7,9 8,12' -draw 'rectangle 10,9 10,12'
btn edit     -fill white -stroke '#404040' -draw 'rectangle 1,2 10,13' -fill '#e0a000' -stroke '#604000' -draw 'polygon 6,11 13,3 15,5 8,13 6,13'
btn new      -fill white -stroke '#404040' -draw 'polygon 2,1 9,1 13,5 13,14 2,14' -draw 'polyline 9,1 9,5 13,5'
btn open     -fill '#e8c050' -stroke '#806020' -draw 'polygon 1,4 6,4 7,5 14,5 14,13 1,13' -fill '#f8e088' -draw 'polygon 3,7 15,7 13,13 1,13'
btn save     -fill '#4060b0' -stroke '#203060' -draw 'rectangle 1,1 14,13' -fill white -stroke none -draw 'rectangle 4,2 11,6' -fill '#909090' -draw 'rectangle 5,9 10,13'
# The settings button's strip is also the toolbox picture of the bar-code
# tool (1085): its cell reads as a bar code on a white label.
btn settings -fill white -stroke '#404040' -draw 'rectangle 0,1 15,13' -stroke none -fill black -draw 'rectangle 2,3 2,11' -draw 'rectangle 4,3 5,11' -draw 'rectangle 7,3 7,11' -draw 'rectangle 9,3 11,11' -draw 'rectangle 13,3 13,11'

# Group tree (bitmap 1037): closed group, bar code, open group; white is clear.
convert -size 16x16 xc:white -fill '#e8c050' -stroke '#806020' -draw 'polygon 1,3 6,3 7,4 14,4 14,13 1,13' -type TrueColor PNG24:tree_0.png
convert -size 16x16 xc:white -fill black -stroke none -draw 'rectangle 2,2 2,13' -draw 'rectangle 4,2 5,13' -draw 'rectangle 7,2 7,13' -draw 'rectangle 9,2 11,13' -draw 'rectangle 13,2 13,13' -type TrueColor PNG24:tree_1.png
convert -size 16x16 xc:white -fill '#e8c050' -stroke '#806020' -draw 'polygon 1,3 6,3 7,4 13,4 13,6 1,6' -fill '#f8e088' -draw 'polygon 3,7 15,7 13,13 1,13' -type TrueColor PNG24:tree_2.png
convert tree_0.png tree_1.png tree_2.png +append -type TrueColor PNG24:tree.png
rm -f tree_?.png

# Text page: text font and label font (15 pixels), name positions (25 pixels);
# RGB(196,196,196) is clear.
convert -size 15x15 'xc:#c4c4c4' -fill black -stroke none -draw 'rectangle 2,1 2,8' -draw 'rectangle 4,1 5,8' -draw 'rectangle 7,1 7,8' -draw 'rectangle 9,1 11,8' -fill '#000080' -draw 'rectangle 2,11 12,13' -type TrueColor PNG24:text_font.png
convert -size 15x15 'xc:#c4c4c4' -fill '#000080' -stroke none -draw 'rectangle 2,1 12,3' -fill black -draw 'rectangle 2,6 2,13' -draw 'rectangle 4,6 5,13' -draw 'rectangle 7,6 7,13' -draw 'rectangle 9,6 11,13' -type TrueColor PNG24:label_font.png
convert -size 25x25 'xc:#c4c4c4' -fill black -stroke none -draw 'rectangle 6,7 6,17' -draw 'rectangle 8,7 9,17' -draw 'rectangle 11,7 11,17' -draw 'rectangle 13,7 15,17' -draw 'rectangle 17,7 17,17' -fill '#c02020' -draw 'rectangle 6,2 17,4' -draw 'rectangle 6,20 17,22' -draw 'rectangle 1,7 3,17' -draw 'rectangle 20,7 22,17' -type TrueColor PNG24:name_positions.png

# Bar-code tool cursor (1118): a cross whose centre (7, 7) is the hot spot,
# and a small code below right of it, black with a white edge.
convert -size 32x32 xc:none -stroke white -strokewidth 3 -draw 'line 7,0 7,14' -draw 'line 0,7 14,7' -stroke black -strokewidth 1 -draw 'line 7,0 7,14' -draw 'line 0,7 14,7' -fill white -stroke black -draw 'rectangle 12,15 29,28' -stroke none -fill black -draw 'rectangle 14,17 14,26' -draw 'rectangle 16,17 17,26' -draw 'rectangle 19,17 19,26' -draw 'rectangle 21,17 23,26' -draw 'rectangle 25,17 25,26' -draw 'rectangle 27,17 27,26' PNG32:barcode_tool.png
