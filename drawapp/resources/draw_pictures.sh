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
# ---- The strips and pictures of the bars, galleries and dialogs ----------
# A glyph is a 16 x 15 SVG file in art/, one per command or motif; every strip
# that shows a command uses its one glyph. Glyphs are rendered on the button
# face (#C0C0C0); 4-bit pictures are written on the 16-colour VGA palette,
# the two 24-bit colour planes as they are (picture_files.py).
tmp=$(mktemp -d)
# At the end no dates in the PNG files, the later sections' too: drawing
# again gives the same bytes.
trap 'rm -rf "$tmp"; python3 "$files" strip *.png' EXIT
files=../picture_files.py
bmp4() { python3 "$files" bmp 4 "$1" "$2"; }
glyph() { # glyph name -> $tmp/name.png
  [[ -f "$tmp/$1.png" ]] || rsvg-convert -w 16 -h 15 "../art/$1.svg" | convert - -background '#c0c0c0' -flatten PNG24:"$tmp/$1.png"
}
strip() { # file, then the glyphs of its cells in order
  local out=$1; shift
  local cells=()
  for g in "$@"; do glyph "$g"; cells+=("$tmp/$g.png"); done
  convert "${cells[@]}" +append "$tmp/strip.png"
  bmp4 "$tmp/strip.png" "$out.bmp"
}

# Toolbars (1878-1888), in their resources' button order.
strip toolbar_standard file_new file_open file_save edit_cut edit_copy edit_paste edit_delete file_print full_preview context_help
strip toolbar_layers layers layer_add layer_delete
strip toolbar_main tool_edit tool_shape tool_curves tool_objects tool_text tool_table file_import edit_undo edit_redo
strip toolbar_text text_font text_charset text_size text_bold text_italic text_left text_center text_right text_justify \
  text_force_justify text_line_spacing
strip toolbar_1883 frame_place_0 frame_place_1 frame_place_2 frame_place_3 frame_place_4 frame_place_5 frame_place_6 frame_place_7
strip toolbar_transparency mask_rect mask_ellipse mask_lasso mask_set_color mask_wand mask_tolerance mask_add mask_subtract \
  mask_invert mask_clear zoom zoom_in zoom_out pan edit_undo edit_redo
strip toolbar_galleries gal_fill gal_pen gal_transparency gal_shadow gal_colors gal_transform gal_align gal_distribute gal_unify \
  gal_operations gal_layers gal_view_manager gal_views gal_styles gal_clipart gal_symbols
strip toolbar_zoom zoom_in zoom_out zoom_previous zoom_page zoom_objects zoom_selected zoom_pasteboard
# The Main toolbar's flyouts: the curve kinds (1070) and the text kinds (1071).
strip main_extra5 curve_polyline curve_bezier curve_freehand curve_spiral curve_arc
strip main_extra2 text_artistic text_paragraph
strip clipart_browse file_open
# The context property bar's 101 images (1075), by image index; the indices
# no layout uses show the reserved mark.
strip property_bar \
  node_sharp_next mirror_x mirror_y mirror perspective order_back order_back_one order_forward_one order_front  \
  group bmp_brightness duplicate_mode corner_normal corner_cut corner_round corner_round_in to_curves  \
  bmp_invert rotate ungroup connect snap15 new_curve close_curve create_corner create_center full_preview  \
  doc_properties doc_info mirror_baseline bmp_rgb bmp_hsv bmp_focus bmp_soften node_symmetric node_smooth  \
  node_sharp line_mode bezier_mode bmp_emboss bmp_contours bmp_bicolor bmp_grayscale bmp_posterize skew_frame  \
  text_artistic text_paragraph over_under text_placement node_add node_delete to_line to_bezier node_break  \
  shape_mode swap_angles cell_size cells_add cells_delete cell_top cell_middle cell_bottom border_left  \
  border_top border_right border_bottom cell_text reserved reserved reserved reserved reserved reserved  \
  reserved reserved reserved reserved reserved reserved border_inner place_on_object reserved reserved enhance  \
  black_white gal_transparency guidelines guidelines_lock grid create_from_corner_star create_from_center_star  \
  create_radius edit_text edit_text_frame edit_baseline char_shift shape_bounds shape_peaks reset_angles  \
  delete_original swap_order

pic() { # file, width, height, background, then ImageMagick drawing options
  local out=$1 w=$2 h=$3 bg=$4 aa=(); shift 4
  # On the mask colour, edges blended with it would show as a green fringe.
  [[ $bg == '#00ff00' ]] && aa=(+antialias)
  convert -size "${w}x${h}" "xc:$bg" "${aa[@]}" -strokewidth 1 "$@" PNG24:"$tmp/pic.png"
  bmp4 "$tmp/pic.png" "$out.bmp"
}
face='#c0c0c0'

# Align buttons (1000-1005): two boxes and the guide line they meet, by the
# guide's position: left, centre, right, then top, middle, bottom.
align_h() { # file, guide x; boxes 9 and 6 wide, left edge, centre or right edge on it
  local out=$1 g=$2 mode=$3 a1 a2
  case $mode in
    left) a1=$g; a2=$g ;; center) a1=$((g - 4)); a2=$((g - 3)) ;; right) a1=$((g - 9)); a2=$((g - 6)) ;;
  esac
  pic "$out" 17 17 "$face" -stroke '#ff0000' -draw "line $g,0 $g,16" -fill '#ffff00' -stroke black -draw "rectangle $a1,3 $((a1 + 9)),7" \
    -fill '#00ffff' -draw "rectangle $a2,10 $((a2 + 6)),14"
}
align_v() {
  local out=$1 g=$2 mode=$3 a1 a2
  case $mode in
    top) a1=$g; a2=$g ;; middle) a1=$((g - 4)); a2=$((g - 3)) ;; bottom) a1=$((g - 9)); a2=$((g - 6)) ;;
  esac
  pic "$out" 17 17 "$face" -stroke '#ff0000' -draw "line 0,$g 16,$g" -fill '#ffff00' -stroke black \
    -draw "rectangle 3,$a1 7,$((a1 + 9))" -fill '#00ffff' -draw "rectangle 10,$a2 14,$((a2 + 6))"
}
align_h align_left 2 left
align_h align_center 8 center
align_h align_right 14 right
align_v align_top 2 top
align_v align_middle 8 middle
align_v align_bottom 14 bottom

# Distribute buttons (1012-1019): three boxes of different sizes at equal
# steps of the edge, centre or gap the button names, with guide lines there.
dist_h() { # file, mode
  local out=$1 mode=$2 opts=()
  local w=(3 5 4) x=(1 6 12)
  for i in 0 1 2; do
    local l=${x[$i]} r=$((${x[$i]} + ${w[$i]}))
    case $mode in
      left) opts+=(-stroke '#ff0000' -draw "line $l,0 $l,16") ;;
      center) opts+=(-stroke '#ff0000' -draw "line $(((l + r) / 2)),0 $(((l + r) / 2)),16") ;;
      right) opts+=(-stroke '#ff0000' -draw "line $r,0 $r,16") ;;
    esac
    opts+=(-fill '#ffff00' -stroke black -draw "rectangle $l,$((4 + i * 2)) $r,$((12 - i))")
  done
  [[ $mode == spacing ]] && opts+=(-stroke '#ff0000' -draw 'line 5,15 6,15' -draw 'line 10,15 12,15')
  pic "$out" 17 17 "$face" "${opts[@]}"
}
dist_v() {
  local out=$1 mode=$2 opts=()
  local h=(3 5 4) y=(1 6 12)
  for i in 0 1 2; do
    local t=${y[$i]} b=$((${y[$i]} + ${h[$i]}))
    case $mode in
      top) opts+=(-stroke '#ff0000' -draw "line 0,$t 16,$t") ;;
      middle) opts+=(-stroke '#ff0000' -draw "line 0,$(((t + b) / 2)) 16,$(((t + b) / 2))") ;;
      bottom) opts+=(-stroke '#ff0000' -draw "line 0,$b 16,$b") ;;
    esac
    opts+=(-fill '#00ffff' -stroke black -draw "rectangle $((4 + i * 2)),$t $((12 - i)),$b")
  done
  [[ $mode == spacing ]] && opts+=(-stroke '#ff0000' -draw 'line 15,5 15,6' -draw 'line 15,10 15,12')
  pic "$out" 17 17 "$face" "${opts[@]}"
}
dist_h distribute_left left
dist_h distribute_center center
dist_h distribute_right right
dist_h distribute_spacing_h spacing
dist_v distribute_top top
dist_v distribute_middle middle
dist_v distribute_bottom bottom
dist_v distribute_spacing_v spacing

# Unify buttons (1063-1068): two boxes made equal in width or height to the
# largest, the smallest or their average; the guide marks the size taken.
unify() { # file, axis, size of the result
  local out=$1 axis=$2 s=$3
  if [[ $axis == w ]]; then
    pic "$out" 17 17 "$face" -fill '#ffff00' -stroke black -draw "rectangle 1,2 $((1 + s)),7" \
      -fill '#00ffff' -draw "rectangle 1,9 $((1 + s)),14" -stroke '#ff0000' -draw "line $((1 + s)),0 $((1 + s)),16"
  else
    pic "$out" 17 17 "$face" -fill '#ffff00' -stroke black -draw "rectangle 2,$((15 - s)) 7,15" \
      -fill '#00ffff' -draw "rectangle 9,$((15 - s)) 14,15" -stroke '#ff0000' -draw "line 0,$((15 - s)) 16,$((15 - s))"
  fi
}
unify unify_width_largest w 14
unify unify_width_smallest w 6
unify unify_width_average w 10
unify unify_height_largest h 14
unify unify_height_smallest h 6
unify unify_height_average h 10

# Line caps (1036-1039): a thick line ending at the guide, flat, round,
# square (beyond the guide by half the width) and pointed.
cap() { # file, then the end's drawing
  pic "$1" 38 17 white -fill black -stroke none -draw 'rectangle 0,4 24,12' "${@:2}" -stroke '#ff0000' -draw 'line 24,0 24,16'
}
cap linecap_flat
cap linecap_round -draw 'circle 24,8 24,12'
cap linecap_square -draw 'rectangle 24,4 29,12'
cap linecap_triangle -draw 'polygon 24,4 30,8 24,12'
# Line corners (1040-1042): a thick corner drawn mitred, round and bevelled.
corner() { pic "$1" 35 20 white -fill none -stroke black -strokewidth 6 -draw "stroke-linejoin $2 polyline 4,17 17,4 30,17"; }
corner corner_miter miter
corner corner_round round
corner corner_bevel bevel

# Colour-model planes of the colour mixer (1051-1054), 186 x 186: the HSB disc
# (grey outside it) and the HSL field of hue across and saturation down, each
# in 16 colours and in 24 bits.
python3 "$files" plane hs 186 "$tmp/hs.ppm"
python3 "$files" plane l 186 "$tmp/l.ppm"
convert "$tmp/hs.ppm" PNG24:"$tmp/hs.png"
convert "$tmp/l.ppm" PNG24:"$tmp/l.png"
bmp4 "$tmp/hs.png" color_plane_hs_16.bmp
bmp4 "$tmp/l.png" color_plane_l_16.bmp
python3 "$files" bmp 24 "$tmp/hs.png" color_plane_hs.bmp
python3 "$files" bmp 24 "$tmp/l.png" color_plane_l.bmp

# The "none" symbols (1023) of empty previews, five 27 x 19 cells on the mask
# green: a crossed box, a crossed pen stroke, a crossed checker (no
# transparency), a crossed shadow and a crossed colour; 1024 the same motifs
# plain, on the button face.
none_cell() { # cell index, background, crossed (1/0)
  local i=$1 x=$(($1 * 27)) opts=()
  case $i in
    0) opts=(-fill white -stroke black -draw "rectangle $((x + 5)),3 $((x + 21)),15") ;;
    1) opts=(-fill none -stroke black -strokewidth 3 -draw "line $((x + 4)),14 $((x + 22)),4" -strokewidth 1) ;;
    2) opts=(-fill white -stroke black -draw "rectangle $((x + 5)),3 $((x + 21)),15" -fill '#808080' -stroke none
             -draw "rectangle $((x + 5)),3 $((x + 12)),9" -draw "rectangle $((x + 13)),9 $((x + 21)),15") ;;
    3) opts=(-fill '#808080' -stroke none -draw "rectangle $((x + 9)),6 $((x + 22)),16" -fill white -stroke black
             -draw "rectangle $((x + 4)),2 $((x + 17)),12") ;;
    4) opts=(-fill '#ffff00' -stroke black -draw "rectangle $((x + 5)),3 $((x + 21)),15") ;;
  esac
  printf '%s\n' "${opts[@]}"
  if [[ $3 == 1 ]]; then printf '%s\n' -fill none -stroke '#ff0000' -strokewidth 2 -draw "line $((x + 3)),2 $((x + 23)),17" -draw "line $((x + 23)),2 $((x + 3)),17" -strokewidth 1; fi
}
opts=(); for i in 0 1 2 3 4; do mapfile -t c < <(none_cell $i '' 1); opts+=("${c[@]}"); done
pic none_symbols 135 19 '#00ff00' "${opts[@]}"
opts=(); for i in 0 1 2 3 4; do mapfile -t c < <(none_cell $i '' 0); opts+=("${c[@]}"); done
pic symbols 135 19 "$face" "${opts[@]}"

# Gallery bars (1021, 1022): the gallery glyphs centred in 27 x 19 cells.
cells() { # file, cell width, height, background, then glyphs
  local out=$1 w=$2 h=$3 bg=$4; shift 4
  local parts=()
  for g in "$@"; do
    glyph "$g"
    convert -size "${w}x${h}" "xc:$bg" "$tmp/$g.png" -gravity center -composite PNG24:"$tmp/cell_$g.png"
    parts+=("$tmp/cell_$g.png")
  done
  convert "${parts[@]}" +append "$tmp/cells.png"
  bmp4 "$tmp/cells.png" "$out.bmp"
}
cells gallery_bar_1 27 19 "$face" gal_fill gal_pen gal_shadow
cells gallery_bar_2 27 19 "$face" gal_layers gal_view_manager gal_clipart gal_symbols
# The views gallery's kinds of view (1098): page, pasteboard, objects.
cells views 16 16 "$face" zoom_page zoom_pasteboard zoom_objects
# Buttons of the fill, pen, shadow and transparency pages (1097): take the
# style from an object, apply it, edit it.
cells gallery_images 12 16 "$face" mask_set_color corner_normal doc_properties

# Fill types (1020), 22 x 15 each, in the order of their names: bitmap,
# conical, cross-shaped, flexible, linear, none, radial, rectangular, solid.
fills=()
fill_cell() { # index, then drawing options inside the cell's 20 x 13 box at (x, 1)
  local x=$(($1 * 22 + 1)); shift
  fills+=(-stroke none "$@" -fill none -stroke black -draw "rectangle $x,1 $((x + 19)),13")
}
x0() { echo $(($1 * 22 + 1)); }
fill_cell 0 -fill '#008000' -draw "rectangle $(x0 0),1 $(($(x0 0) + 19)),13" -fill '#ffff00' -draw "circle $(($(x0 0) + 14)),5 $(($(x0 0) + 16)),5"
fill_cell 1 -fill '#0000ff' -draw "polygon $(($(x0 1) + 10)),7 $(x0 1),1 $(($(x0 1) + 19)),1" -fill '#00ffff' -draw "polygon $(($(x0 1) + 10)),7 $(x0 1),13 $(($(x0 1) + 19)),13"
fill_cell 2 -fill '#000080' -draw "rectangle $(($(x0 2) + 8)),1 $(($(x0 2) + 11)),13" -draw "rectangle $(x0 2),5 $(($(x0 2) + 19)),8"
fill_cell 3 -fill '#ff00ff' -draw "rectangle $(x0 3),1 $(($(x0 3) + 9)),13" -fill '#ffff00' -draw "rectangle $(($(x0 3) + 10)),1 $(($(x0 3) + 19)),13"
fill_cell 4 -fill '#000080' -draw "rectangle $(x0 4),1 $(($(x0 4) + 6)),13" -fill '#0000ff' -draw "rectangle $(($(x0 4) + 7)),1 $(($(x0 4) + 13)),13" -fill '#00ffff' -draw "rectangle $(($(x0 4) + 14)),1 $(($(x0 4) + 19)),13"
fill_cell 5 -fill white -draw "rectangle $(x0 5),1 $(($(x0 5) + 19)),13" -stroke '#ff0000' -draw "line $(x0 5),13 $(($(x0 5) + 19)),1"
fill_cell 6 -fill '#000080' -draw "rectangle $(x0 6),1 $(($(x0 6) + 19)),13" -fill '#0000ff' -draw "circle $(($(x0 6) + 10)),7 $(($(x0 6) + 16)),7" -fill '#00ffff' -draw "circle $(($(x0 6) + 10)),7 $(($(x0 6) + 12)),7"
fill_cell 7 -fill '#000080' -draw "rectangle $(x0 7),1 $(($(x0 7) + 19)),13" -fill '#0000ff' -draw "rectangle $(($(x0 7) + 4)),3 $(($(x0 7) + 15)),11" -fill '#00ffff' -draw "rectangle $(($(x0 7) + 8)),6 $(($(x0 7) + 11)),8"
fill_cell 8 -fill '#ff0000' -draw "rectangle $(x0 8),1 $(($(x0 8) + 19)),13"
pic fill_types 198 15 "$face" "${fills[@]}"

# Billboard printing (1008, 1009): a drawing over four sheets, cut at corner
# marks or at crosses.
billboard() {
  pic "$1" 46 34 "$face" -fill white -stroke '#808080' -draw 'rectangle 2,2 22,16' -draw 'rectangle 23,2 43,16' \
    -draw 'rectangle 2,17 22,31' -draw 'rectangle 23,17 43,31' -fill '#ffff00' -stroke black -draw 'circle 23,17 23,6' \
    -stroke '#ff0000' "${@:2}"
}
billboard billboard_corners -draw 'line 20,15 22,15' -draw 'line 22,13 22,15' -draw 'line 23,18 25,18' -draw 'line 23,18 23,20'
billboard billboard_crosses -draw 'line 19,16 26,16' -draw 'line 22,13 22,20'

# Object operations (1027-1030), 20 x 20: weld, intersect, mark the cutter, trim.
ops() { pic "$1" 20 20 "$face" -stroke black "${@:2}"; }
ops operation_weld -fill '#ffff00' -draw 'circle 7,10 7,4' -draw 'circle 13,10 13,4' -stroke none -draw 'circle 7,10 7,5' -draw 'circle 13,10 13,5'
ops operation_intersect -fill none -draw 'circle 7,10 7,4' -draw 'circle 13,10 13,4' -fill '#ffff00' -stroke none -draw 'ellipse 10,10 2,4.5 0,360'
ops operation_mark_cutter -fill '#00ffff' -draw 'circle 10,10 10,3' -stroke '#ff0000' -draw 'line 3,17 17,3'
ops operation_trim -fill '#ffff00' -draw 'rectangle 2,4 14,16' -fill "$face" -draw 'circle 15,5 15,11'

# Arrow editor (1032-1035): centre across, centre down, mirror across, mirror down.
pic arrow_center_h 16 15 "$face" -fill none -stroke '#808080' -draw 'line 8,0 8,14' -fill black -stroke black -draw 'polygon 3,7 7,4 7,10' -draw 'polygon 13,7 9,4 9,10'
pic arrow_center_v 15 16 "$face" -fill none -stroke '#808080' -draw 'line 0,8 14,8' -fill black -stroke black -draw 'polygon 7,3 4,7 10,7' -draw 'polygon 7,13 4,9 10,9'
pic arrow_mirror_h 16 15 "$face" -fill black -stroke black -draw 'polygon 1,7 6,3 6,11' -fill white -draw 'polygon 14,7 9,3 9,11' -stroke '#ff0000' -draw 'line 8,0 8,14'
pic arrow_mirror_v 16 15 "$face" -fill black -stroke black -draw 'polygon 8,1 4,5 12,5' -fill white -draw 'polygon 8,13 4,9 12,9' -stroke '#ff0000' -draw 'line 0,7 15,7'

# Small control images: arrows of 8 x 8 (1031, 1043-1050) and 9 x 9 (1011,
# 1055, 1056, 1078, 1080, 1081).
tri() { pic "$1" "$2" "$2" "$face" -fill black -stroke none -draw "polygon $3"; }
tri small_arrow 8 '1,2 7,2 4,6'
tri control_1 8 '4,1 7,6 1,6'
tri control_2 8 '1,2 7,2 4,7'
tri control_3 8 '6,1 6,7 1,4'
tri control_4 8 '2,1 2,7 7,4'
pic control_5 8 8 "$face" -fill black -draw 'rectangle 1,3 6,4' -draw 'rectangle 3,1 4,6'
pic control_6 8 8 "$face" -fill black -draw 'rectangle 1,3 6,4'
pic control_7 8 8 "$face" -fill none -stroke black -draw 'polyline 1,4 3,6 6,1'
pic control_1050 8 8 "$face" -fill black -draw 'rectangle 0,3 1,4' -draw 'rectangle 3,3 4,4' -draw 'rectangle 6,3 7,4'
tri colors_options 9 '2,1 7,4 2,8'
tri palette_left 9 '6,1 6,8 2,4'
tri palette_right 9 '2,1 2,8 7,4'
tri picture_1078 9 '1,2 8,2 4,7'
tri picture_1080 9 '4,1 8,6 0,6'
pic picture_1081 9 9 "$face" -fill white -stroke black -draw 'rectangle 0,0 8,8' -draw 'line 2,4 6,4'
pic picture_1057 10 11 "$face" -fill black -stroke none -draw 'polygon 1,3 9,3 5,8' -draw 'rectangle 1,9 8,9'
pic drop_arrow 11 11 '#00ff00' -fill black -stroke none -draw 'polygon 2,4 9,4 5,8'
pic corner_box 11 11 "$face" -fill white -stroke black -draw 'rectangle 0,0 10,10' -fill black -draw 'polygon 4,10 10,10 10,4'

# Images of the pen and fill pages (1073, 1074), the transformations page
# (1007, 1092-1096), the shared strip of the style pages (1006), the spin
# control (3005) and the photo enhancement dialog (3003).
pic pen_images 15 13 "$face" -fill '#ffff00' -stroke black -draw 'polygon 9,0 14,5 6,12 1,12 1,7' -draw 'line 1,12 5,8'
pic fill_image 13 13 "$face" -fill white -stroke black -draw 'polygon 5,1 11,7 7,11 1,5' -fill '#0000ff' -draw 'polygon 1,5 11,7 7,11'
pic transform_strip 30 16 "$face" -fill none -stroke '#000080' -draw 'arc 2,2 13,13 180,90' -fill '#000080' -draw 'polygon 10,1 13,3 10,5' \
  -fill '#ffff00' -stroke black -draw 'polygon 19,3 28,3 25,12 16,12'
pic transform_position 13 12 "$face" -fill black -stroke black -draw 'line 6,0 6,11' -draw 'line 0,6 12,6' -draw 'polygon 6,0 4,2 8,2' -draw 'polygon 12,6 10,4 10,8'
pic transform_rotate 13 12 "$face" -fill none -stroke black -draw 'arc 1,1 11,11 200,110' -fill black -draw 'polygon 8,0 11,2 8,4'
pic transform_scale 13 12 "$face" -fill none -stroke black -draw 'rectangle 0,4 7,11' -draw 'rectangle 0,0 12,11' -draw 'line 7,4 11,1'
pic transform_size 13 12 "$face" -fill '#ffff00' -stroke black -draw 'rectangle 2,2 10,9' -stroke '#ff0000' -draw 'line 0,11 12,11'
pic transform_skew 13 12 "$face" -fill '#ffff00' -stroke black -draw 'polygon 4,1 12,1 8,10 0,10'
pic gallery_strip 23 16 "$face" -fill '#ffff00' -stroke black -draw 'rectangle 1,3 10,12' -fill black -draw 'polygon 13,5 17,5 17,2 22,8 17,14 17,11 13,11'
pic control_wide 27 19 "$face" -fill white -stroke black -draw 'rectangle 0,2 18,16' -fill "$face" -draw 'rectangle 19,2 26,9' -draw 'rectangle 19,9 26,16' \
  -fill black -stroke none -draw 'polygon 22,4 25,7 19,7' -draw 'polygon 20,11 25,11 22,14'
pic enhance 22 17 "$face" -fill '#00ffff' -stroke '#000080' -draw 'rectangle 0,3 17,16' -fill '#008000' -stroke none -draw 'polygon 1,15 7,7 13,15' \
  -fill '#ffff00' -stroke '#808000' -draw 'polygon 17,0 18,4 21,5 18,6 17,10 16,6 13,5 16,4'

# Property-bar image combos (1076, 1077, 1079): 40 x 18 cells on the mask
# green; character placement (rotated, skewed, upright, stretched), baseline
# placement (above, on, below) and vertical alignment (top, middle, bottom,
# justified).
combo() { # file, width, then drawing options
  pic "$1" "$2" 18 '#00ff00' -fill black -stroke none "${@:3}"
}
text() { echo "-draw"; echo "text $1,$2 '$3'"; }
mapfile -t t1 < <(text 4 14 Ab; text 44 14 Ab; text 84 14 Ab; text 124 14 Ab)
combo bar_combo_1076 160 -font DejaVu-Sans -pointsize 11 -draw "rotate 0 text 4,14 'Ab'" -draw "skewX -15 text 48,14 'Ab'" \
  -draw "text 84,14 'Ab'" -draw "scale 1.6,1 text 78,14 'Ab'" -stroke '#ff0000' -draw 'line 0,15 159,15'
combo bar_combo_1077 120 -font DejaVu-Sans -pointsize 10 -draw "text 10,9 'ab'" -draw "text 50,13 'ab'" -draw "text 90,17 'ab'" \
  -stroke '#ff0000' -draw 'line 0,10 119,10' -draw 'line 0,14 119,14' -draw 'line 0,13 0,13'
vbars() { local x=$1 y=$2; printf '%s\n' -draw "rectangle $((x + 8)),$y $((x + 31)),$((y + 1))" -draw "rectangle $((x + 8)),$((y + 3)) $((x + 31)),$((y + 4))"; }
mapfile -t v < <(vbars 0 1; vbars 40 6; vbars 80 12; vbars 120 1; vbars 120 12)
combo bar_combo_1079 160 "${v[@]}" -fill none -stroke '#808080' -draw 'rectangle 6,0 33,17' -draw 'rectangle 46,0 73,17' -draw 'rectangle 86,0 113,17' -draw 'rectangle 126,0 153,17'

# Pictures no code describes (1025, 1026, 1058-1062): numbered tiles of the
# sizes the code expects.
opts=(); for i in 0 1 2 3 4 5 6 7; do opts+=(-fill '#000080' -stroke black -draw "rectangle $((i * 14 + 2)),2 $((i * 14 + 11)),11" -fill white -stroke none -draw "rectangle $((i * 14 + 4)),4 $((i * 14 + 4 + i)),9"); done
pic strip_1025 112 14 "$face" "${opts[@]}"
pic picture_1026 40 53 "$face" -fill white -stroke black -draw 'rectangle 4,3 35,49' -fill '#808080' -stroke none -draw 'rectangle 36,5 37,50' -draw 'rectangle 6,50 37,51' \
  -fill '#000080' -draw 'rectangle 9,9 30,11' -draw 'rectangle 9,15 30,16' -draw 'rectangle 9,19 25,20'
for i in 1 2 3 4; do
  pic "picture_$i" 21 18 "$face" -fill white -stroke black -draw "rectangle 2,2 18,15" -fill '#000080' -stroke none -draw "rectangle 4,4 $((4 + i * 3)),13"
done
pic picture_1062 16 16 "$face" -fill white -stroke black -draw 'rectangle 1,1 14,14' -draw 'line 1,5 14,5' -fill '#000080' -stroke none -draw 'rectangle 2,2 13,4'

# ---- Cursors: 32 x 32, black on white outlines, the rest transparent -----
# Built from a few bases (arrow, crosshair, double arrow, hand, pipette) at
# the table's hot spot, with a small badge for the tool at the lower right.
cur() { # file, then drawing options
  convert -size 32x32 xc:none +antialias -strokewidth 1 "${@:2}" -channel A -threshold 50% +channel PNG32:"$1.png"
}
arrow() { # tip x, y
  local x=$1 y=$2
  printf '%s\n' -fill white -stroke black -draw \
    "polygon $x,$y $x,$((y + 16)) $((x + 4)),$((y + 12)) $((x + 7)),$((y + 18)) $((x + 9)),$((y + 17)) $((x + 6)),$((y + 11)) $((x + 11)),$((y + 11))"
}
crosshair() { # centre x, y
  local x=$1 y=$2
  printf '%s\n' -stroke white -strokewidth 3 -draw "line $((x - 8)),$y $((x + 8)),$y" -draw "line $x,$((y - 8)) $x,$((y + 8))" \
    -stroke black -strokewidth 1 -draw "line $((x - 8)),$y $((x - 2)),$y" -draw "line $((x + 2)),$y $((x + 8)),$y" \
    -draw "line $x,$((y - 8)) $x,$((y - 2))" -draw "line $x,$((y + 2)) $x,$((y + 8))"
}
double_arrow() { # centre x, y, h|v|d, with bars (1/0)
  local x=$1 y=$2 dir=$3 bars=$4
  case $dir in
    h) printf '%s\n' -fill black -stroke white -draw "polygon $((x - 9)),$y $((x - 5)),$((y - 4)) $((x - 5)),$((y - 1)) $((x + 5)),$((y - 1)) $((x + 5)),$((y - 4)) $((x + 9)),$y $((x + 5)),$((y + 4)) $((x + 5)),$((y + 1)) $((x - 5)),$((y + 1)) $((x - 5)),$((y + 4))" ;;
    v) printf '%s\n' -fill black -stroke white -draw "polygon $x,$((y - 9)) $((x - 4)),$((y - 5)) $((x - 1)),$((y - 5)) $((x - 1)),$((y + 5)) $((x - 4)),$((y + 5)) $x,$((y + 9)) $((x + 4)),$((y + 5)) $((x + 1)),$((y + 5)) $((x + 1)),$((y - 5)) $((x + 4)),$((y - 5))" ;;
    d) printf '%s\n' -fill black -stroke white -draw "polygon $((x - 7)),$((y - 7)) $((x - 1)),$((y - 7)) $((x - 3)),$((y - 5)) $((x + 5)),$((y + 3)) $((x + 7)),$((y + 1)) $((x + 7)),$((y + 7)) $((x + 1)),$((y + 7)) $((x + 3)),$((y + 5)) $((x - 5)),$((y - 3)) $((x - 7)),$((y - 1))" ;;
  esac
  if [[ $bars == 1 && $dir == h ]]; then printf '%s\n' -fill black -stroke white -draw "rectangle $((x - 2)),$((y - 8)) $((x - 1)),$((y + 8))" -draw "rectangle $((x + 1)),$((y - 8)) $((x + 2)),$((y + 8))"; fi
  if [[ $bars == 1 && $dir == v ]]; then printf '%s\n' -fill black -stroke white -draw "rectangle $((x - 8)),$((y - 2)) $((x + 8)),$((y - 1))" -draw "rectangle $((x - 8)),$((y + 1)) $((x + 8)),$((y + 2))"; fi
  return 0
}
pipette() { # tip x, y
  local x=$1 y=$2
  printf '%s\n' -fill white -stroke black -draw "polygon $x,$y $((x + 2)),$((y - 5)) $((x + 9)),$((y - 12)) $((x + 12)),$((y - 9)) $((x + 5)),$((y - 2))" \
    -fill black -draw "polygon $((x + 8)),$((y - 15)) $((x + 11)),$((y - 18)) $((x + 15)),$((y - 14)) $((x + 12)),$((y - 11))" \
    -draw "line $((x + 7)),$((y - 14)) $((x + 13)),$((y - 8))"
}
badge() { # drawing options inside a white box at 19,19-30,30
  printf '%s\n' -fill white -stroke black -draw 'rectangle 19,19 30,30' "$@"
}
lst() { mapfile -t a < <("$@"); }
cursor() { # file, then generators (each a command printing options)
  local out=$1; shift
  local all=()
  while (($#)); do
    local cmd=$1; shift
    local args=()
    while (($#)) && [[ $1 != "+" ]]; do args+=("$1"); shift; done
    [[ ${1:-} == "+" ]] && shift
    mapfile -t a < <($cmd "${args[@]}")
    all+=("${a[@]}")
  done
  cur "$out" "${all[@]}"
}
node_badge() { badge -fill black -draw 'rectangle 23,23 26,26'; }
cursor cursor_artistic_text crosshair 9 9 + badge -fill black -stroke none -draw 'polygon 21,29 24,20 25,20 28,29 26,29 24,23 23,23 22,26 26,26 26,27 21,27'
cursor cursor_cross crosshair 9 9
cursor cursor_views_item arrow 6 0 + badge -fill none -draw 'rectangle 21,22 28,28' -draw 'line 21,24 28,24'
cursor cursor_set_transparent pipette 1 15 + badge -fill black -draw 'rectangle 21,21 24,24' -draw 'rectangle 25,25 28,28'
cursor cursor_drag_vert double_arrow 16 16 v 0
cursor cursor_place crosshair 9 9 + badge -fill none -draw 'polyline 21,29 21,21 26,21 28,23 28,29 21,29'
cursor cursor_layer_drag arrow 3 3 + badge -fill none -draw 'polygon 21,24 24,22 28,24 25,26' -draw 'polygon 21,27 24,25 28,27 25,29'
cursor cursor_magic_wand badge -fill black -draw 'polygon 24,20 25,23 28,24 25,25 24,28 23,25 20,24 23,23' + \
  printf '%s\n' -stroke white -strokewidth 4 -draw 'line 4,4 17,17' -stroke black -strokewidth 2 -draw 'line 4,4 17,17'
cursor cursor_area_marker double_arrow 16 16 h 0 + double_arrow 16 16 v 0
cursor cursor_cross_plus crosshair 9 9 + badge -fill black -draw 'rectangle 21,24 28,25' -draw 'rectangle 24,21 25,28'
cursor cursor_point arrow 5 5
cursor cursor_edit_center arrow 4 3 + badge -fill none -draw 'circle 24,24 24,21' -fill black -draw 'rectangle 24,24 24,24'
cursor cursor_curve_ctrl arrow 4 3 + badge -fill none -draw 'bezier 20,28 22,19 27,30 29,21'
cursor cursor_angle_handle arrow 4 3 + badge -fill none -draw 'line 21,28 28,28' -draw 'line 21,28 27,21'
cursor cursor_node arrow 4 3 + node_badge
cursor cursor_rounding arrow 4 3 + badge -fill none -draw 'polyline 21,29 21,25' -draw 'arc 21,21 29,29 180,270' -draw 'line 25,21 29,21'
cursor cursor_edit_rotate arrow 4 3 + badge -fill none -draw 'arc 21,21 28,28 180,90' -fill black -draw 'polygon 28,23 29,27 26,26'
cursor cursor_object_mode arrow 4 3 + badge -fill black -draw 'rectangle 22,22 27,27'
cursor cursor_lasso badge -fill none -draw 'line 21,28 28,21' + \
  printf '%s\n' -fill none -stroke white -strokewidth 3 -draw 'ellipse 16,11 10,6 0,360' -draw 'bezier 10,16 8,22 14,24 16,16' \
  -stroke black -strokewidth 1 -draw 'ellipse 16,11 10,6 0,360' -draw 'bezier 10,16 8,22 14,24 16,16'
cursor cursor_eyedropper pipette 3 16
cursor cursor_table_create crosshair 9 9 + badge -fill none -draw 'line 19,24 30,24' -draw 'line 24,19 24,30'
cursor cursor_column_size double_arrow 9 9 h 1
cursor cursor_table_select arrow 7 7 + badge -fill black -draw 'rectangle 21,21 24,24'
cursor cursor_row_size double_arrow 9 9 v 1
cursor cursor_paragraph_text crosshair 9 9 + badge -fill black -draw 'rectangle 21,21 28,22' -draw 'rectangle 21,24 28,25' -draw 'rectangle 21,27 25,28'
cursor cursor_symbol_drop arrow 3 3 + badge -fill black -draw 'rectangle 21,24 28,25' -draw 'rectangle 24,21 25,28'
# The split boxes' cursors (1686 across, 1687 down) and the print preview's
# magnifier (30978), at 32 and 16 pixels.
cursor "$tmp/split_h" double_arrow 15 15 h 1
cursor "$tmp/split_v" double_arrow 15 15 v 1
cursor "$tmp/magnify" printf '%s\n' -fill white -stroke black -strokewidth 2 -draw 'circle 9,8 9,2' -strokewidth 4 -draw 'line 14,13 22,21' \
  -strokewidth 1 -fill black -draw 'rectangle 6,7 12,8' -draw 'rectangle 8,5 10,10'
for c in split_h split_v magnify; do convert "$tmp/$c.png" -filter point -resize 16x16 -channel A -threshold 50% +channel PNG32:"$tmp/${c}16.png"; done
python3 "$files" strip "$tmp"/*.png
python3 "$files" cur cursor_split_horz.cur 15 15 "$tmp/split_h.png" "$tmp/split_h16.png"
python3 "$files" cur cursor_split_vert.cur 15 15 "$tmp/split_v.png" "$tmp/split_v16.png"
python3 "$files" cur cursor_magnify.cur 9 8 "$tmp/magnify.png" "$tmp/magnify16.png"

# ---- Icons ------------------------------------------------------------------
# The application (100): a pen nib drawing a curve; the document (1861): a
# page with a folded corner carrying the same curve. Drawn at 256 pixels and
# reduced to 48, 32 and 16.
convert -size 256x256 xc:none -fill '#1f5fbf' -stroke '#0a2a5a' -strokewidth 8 -draw 'roundrectangle 16,16 240,240 36,36' \
  -fill none -stroke '#ffd030' -strokewidth 18 -draw 'bezier 44,200 70,60 150,230 212,64' \
  -fill white -stroke '#0a2a5a' -strokewidth 6 -draw 'polygon 150,40 214,104 120,198 70,186 58,136' \
  -fill '#0a2a5a' -stroke none -draw 'circle 112,140 112,128' -stroke '#0a2a5a' -strokewidth 6 -draw 'line 60,184 106,146' \
  PNG32:"$tmp/app256.png"
convert -size 256x256 xc:none -fill white -stroke '#404040' -strokewidth 8 -draw 'polygon 40,8 168,8 224,64 224,248 40,248' \
  -fill '#d0d0d0' -draw 'polygon 168,8 168,64 224,64' \
  -fill none -stroke '#1f5fbf' -strokewidth 16 -draw 'bezier 64,212 84,90 150,230 200,100' \
  -fill '#ffd030' -stroke '#806000' -strokewidth 4 -draw 'circle 92,96 92,70' PNG32:"$tmp/doc256.png"
for n in app doc; do
  for s in 48 32 16; do convert "$tmp/${n}256.png" -resize ${s}x${s} PNG32:"$tmp/$n$s.png"; done
done
python3 "$files" strip "$tmp"/*.png
python3 "$files" ico icon_application.ico "$tmp/app16.png" "$tmp/app32.png" "$tmp/app48.png" "$tmp/app256.png"
python3 "$files" ico icon_document.ico "$tmp/doc16.png" "$tmp/doc32.png" "$tmp/doc48.png" "$tmp/doc256.png"
# The 32 x 32 icons of the document properties pages (1849-1852) and the
# style drags (4100-4107), in the 16 VGA colours.
convert xc:'#000000' xc:'#800000' xc:'#008000' xc:'#808000' xc:'#000080' xc:'#800080' xc:'#008080' xc:'#c0c0c0' \
  xc:'#808080' xc:'#ff0000' xc:'#00ff00' xc:'#ffff00' xc:'#0000ff' xc:'#ff00ff' xc:'#00ffff' xc:'#ffffff' +append "$tmp/vga.png"
# What is not drawn stays transparent: the palette is applied to the colours alone.
icon32() { # file, then drawing options
  convert -size 32x32 xc:none -strokewidth 1 "${@:2}" -channel A -threshold 50% +channel PNG32:"$tmp/icon.png"
  convert "$tmp/icon.png" -alpha off +dither -remap "$tmp/vga.png" \( "$tmp/icon.png" -alpha extract \) \
    -alpha off -compose CopyOpacity -composite PNG32:"$1.png"
}
sheet() { printf '%s\n' -fill white -stroke black -draw "rectangle $1" ; }
icon32 document_page -fill white -stroke black -draw 'rectangle 6,2 25,29' -stroke '#0000ff' -fill none -draw 'rectangle 9,5 22,26'
icon32 document_format -fill white -stroke black -draw 'rectangle 4,6 21,29' -draw 'rectangle 10,2 27,25' -fill '#ff0000' -stroke none -draw 'rectangle 10,27 27,28' -draw 'rectangle 29,2 30,25'
icon32 portrait -fill white -stroke black -draw 'rectangle 8,2 23,29' -fill black -font DejaVu-Sans-Bold -pointsize 14 -stroke none -draw "text 11,21 'A'"
icon32 landscape -fill white -stroke black -draw 'rectangle 2,8 29,23' -fill black -font DejaVu-Sans-Bold -pointsize 14 -stroke none -draw "text 11,21 'A'"
# The style drag cursors (4100-4107): the pointer, hot spot (0, 0), with
# the kind of style it carries; a fill's own swatch is drawn by the program
# into the frame at (16, 1)-(28, 13), a colour's into document_format.
pointer=(-fill white -stroke black -draw 'polygon 0,0 0,15 4,11 7,17 9,16 6,10 11,10')
crossed=(-fill none -stroke '#ff0000' -strokewidth 2 -draw 'line 17,17 29,29' -draw 'line 17,29 29,17')
swatch=(-fill white -stroke black -strokewidth 1 -draw 'rectangle 16,1 28,13')
checker=(-stroke none -fill '#808080' -draw 'rectangle 16,17 21,22' -draw 'rectangle 22,23 27,28'
  -fill white -draw 'rectangle 22,17 27,22' -draw 'rectangle 16,23 21,28')
pen=(-stroke '#000080' -strokewidth 3 -draw 'line 14,29 27,16' -fill '#ffff00' -stroke black -strokewidth 1
  -draw 'polygon 25,14 29,18 31,16 27,12')
icon32 drag_pen "${pointer[@]}" "${pen[@]}"
icon32 drag_shadow "${pointer[@]}" -fill '#808080' -stroke none -draw 'rectangle 19,19 30,30' \
  -fill '#ffff00' -stroke black -draw 'rectangle 14,14 25,25'
icon32 drag_fill "${pointer[@]}" "${swatch[@]}" -fill '#0000ff' -stroke none -draw 'circle 22,23 22,18'
icon32 drag_transparency "${pointer[@]}" "${swatch[@]}" "${checker[@]}"
icon32 drag_no_fill "${pointer[@]}" "${swatch[@]}" -fill '#808080' -stroke none -draw 'circle 22,23 22,18' "${crossed[@]}"
icon32 drag_no_pen "${pointer[@]}" -stroke '#808080' -strokewidth 3 -draw 'line 14,29 27,16' "${crossed[@]}"
icon32 drag_no_shadow "${pointer[@]}" -fill '#ffff00' -stroke black -draw 'rectangle 14,14 25,25' "${crossed[@]}"
icon32 drag_no_transparency "${pointer[@]}" "${swatch[@]}" "${checker[@]}" "${crossed[@]}"

# ---- The image bundle morvimgs.dat (written by the build) ------------------
# Image 0, the product picture of the About box and the splash window: the
# application's pen drawing its curve over a page, with the product's name;
# image 1, the logo of the photo-enhancement dialog.
convert -size 400x256 gradient:'#1f5fbf-#0a2a5a' \
  -fill white -stroke '#404040' -strokewidth 2 -draw 'polygon 40,40 150,40 190,80 190,220 40,220' \
  -fill none -stroke '#ffd030' -strokewidth 10 -draw 'bezier 56,200 80,80 140,230 176,96' \
  -fill white -stroke none -font DejaVu-Sans-Bold -pointsize 40 -draw "text 206,118 'Kavren'" \
  -pointsize 30 -draw "text 208,160 'Draw 4'" -font DejaVu-Sans -pointsize 13 -fill '#d0d8f0' \
  -draw "text 208,196 'KAVREN software'" -depth 8 PNG24:bundle_product.png
convert -size 24x24 xc:'#c0c0c0' -fill '#00ffff' -stroke '#000080' -draw 'rectangle 1,5 19,22' \
  -fill '#008000' -stroke none -draw 'polygon 2,21 9,11 16,21' \
  -fill '#ffff00' -stroke '#808000' -draw 'polygon 19,0 20,4 23,5 20,6 19,10 18,6 15,5 18,4' -depth 8 PNG24:bundle_enhance.png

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
