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
