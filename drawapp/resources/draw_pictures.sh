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
# The toolbox's standard shapes (1082-1091): 16x15 pixels, 16 colours, a
# black figure on the button face; in shape order a rectangle, a square, an
# ellipse, a circle, a pentagon, a five-pointed star, a rounded star, a
# blunt star, a star of curved sides and a star of swept arms.
shape() { # name, then the figure's drawing options
  local name=$1; shift
  convert -size 16x15 xc:'#c0c0c0' -fill white -stroke black -strokewidth 1 "$@" \
    -colors 16 -type Palette -define bmp:format=bmp3 -compress none BMP3:"$name.bmp"
}
star_points() { # arms, outer and inner radius: the corners round (7.5, 7)
  python3 - "$@" <<'PY'
import math, sys
arms, outer, inner = int(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
points = []
for i in range(2 * arms):
    r = outer if i % 2 == 0 else inner
    a = math.pi * i / arms - math.pi / 2
    points.append(f"{7.5 + r * math.cos(a):.1f},{7 + r * math.sin(a):.1f}")
print(" ".join(points))
PY
}
shape std_rectangle -draw 'rectangle 1,3 14,11'
shape std_square    -draw 'rectangle 2,1 13,13'
shape std_ellipse   -draw 'ellipse 7.5,7 6.5,4.5 0,360'
shape std_circle    -draw 'circle 7.5,7 7.5,1'
shape std_polygon   -draw "polygon $(star_points 5 6.5 5.3)"
shape std_star5     -draw "polygon $(star_points 5 7 2.8)"
shape std_star_round -draw "path 'M 7.5,0.5 Q 9.5,5 14.5,5.5 Q 10.5,8.5 12,14 Q 7.5,10.5 3,14 Q 4.5,8.5 0.5,5.5 Q 5.5,5 7.5,0.5 Z'"
shape std_star_blunt -draw "polygon $(star_points 8 7 4.5)"
shape std_star_curved -draw "path 'M 7.5,0.5 Q 8.5,6 14.5,7 Q 8.5,8 7.5,13.5 Q 6.5,8 0.5,7 Q 6.5,6 7.5,0.5 Z'"
shape std_star_swept -draw "path 'M 7.5,0.5 Q 12,3 13.5,5 Q 9.5,6 11.5,13 Q 8,9.5 3.5,13 Q 5,7.5 1.5,5 Q 5.5,4.5 7.5,0.5 Z'"
# Standard-shape cursors (1626 rectangle, 1133 ellipse, 1446 polygon, 1688
# star): a thin cross whose centre (8, 8) is the hot spot, with the figure
# below and to the right of it.
cross() { # name, then the figure's drawing options
  local name=$1; shift
  convert -size 32x32 xc:none -stroke white -strokewidth 3 -draw 'line 8,1 8,15' -draw 'line 1,8 15,8' \
    -stroke black -strokewidth 1 -draw 'line 8,1 8,15' -draw 'line 1,8 15,8' \
    -fill none -stroke white -strokewidth 3 "$@" -stroke black -strokewidth 1 "$@" PNG32:"$name.png"
}
fig_points() { # arms, outer and inner radius: the corners round (22, 22)
  star_points "$@" | python3 -c 'import sys; print(" ".join(f"{float(x)+14.5:.1f},{float(y)+15:.1f}" for x, y in (p.split(",") for p in sys.stdin.read().split())))'
}
cross shape_rectangle -draw 'rectangle 15,17 28,27'
cross shape_ellipse   -draw 'ellipse 22,22 7,5 0,360'
cross shape_polygon   -draw "polygon $(fig_points 5 7 5.7)"
cross shape_star      -draw "polygon $(fig_points 5 7.5 3)"
# The select tool's cursors, black with a white edge on 32x32: rotate (1627)
# a cross hair with a circular arrow, mirror (1421) a cross hair with a
# slanted double outline, centre (1116) an arrow with a four-way move sign,
# shaping (1682) a plain arrow, corner (1118) a thin cross with an open
# centre. The hot spots are the cross hairs' centres and the arrows' tips.
cursor() { # name, then the drawing options
  local name=$1; shift
  convert -size 32x32 xc:none -fill none -stroke white -strokewidth 3 "$@" \
    -stroke black -strokewidth 1 "$@" PNG32:"$name.png"
}
cross='line 4,12 9,12 line 15,12 20,12 line 12,4 12,9 line 12,15 12,20'
cursor select_rotate -draw "$cross" -draw 'arc 14,14 30,30 200,120' -draw 'line 29,22 31,17 line 29,22 25,19'
cursor select_mirror -draw "$cross" -draw 'polygon 18,30 24,18 30,30' -draw 'line 21,31 27,19'
arrow='polygon 1,1 1,17 5,13 8,20 10,19 7,12 12,12'
convert -size 32x32 xc:none -fill black -stroke white -strokewidth 1 -draw "$arrow" \
  -fill none -stroke white -strokewidth 3 -draw 'line 16,24 30,24 line 23,17 23,31' \
  -stroke black -strokewidth 1 -draw 'line 16,24 30,24 line 23,17 23,31' \
  -fill black -stroke none -draw 'polygon 14,24 17,21 17,27 polygon 32,24 29,21 29,27 polygon 23,15 20,18 26,18 polygon 23,32 20,29 26,29' \
  PNG32:select_centre.png
convert -size 32x32 xc:none -fill black -stroke white -strokewidth 1 -draw "$arrow" PNG32:select_shaping.png
cursor select_corner -draw 'line 2,12 9,12 line 15,12 22,12 line 12,2 12,9 line 12,15 12,22'
