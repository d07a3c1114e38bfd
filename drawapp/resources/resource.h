// Ids of the drawing application's resources (MorvaneRes). The numbers are
// the interface between the application, the core library and every
// translation of the library: never renumber.
#pragma once

// The main frame: menu, accelerators, icon and the application's name.
#define IDR_MAINFRAME 100

// Messages and labels.
#define IDS_NEED_NEWER_SYSTEM 1901
#define IDS_EXPORT_WMF_FAILED 1902
#define IDS_EXPORT_EMF_FAILED 1903
#define IDS_LARGE_CLIPBOARD_BITMAP 1906
#define IDS_EXPORT_VECTOR_FAILED 1907
#define IDS_EXPORT_BITMAP_FAILED 1908
#define IDS_DIALOG_OPEN_FAILED 1919
#define IDS_EXPORTING 1963
#define IDS_NO_OBJECTS_TO_EXPORT 1966
#define IDS_IMPORTING_DATA 2037
#define IDS_BASE_LAYER 2046 // the text of the reserved name "@#!BASE_LAYER"
#define IDS_UNTITLED_PALETTE 2095

// The status line's texts.
#define IDS_STATUS_ANGLE_UNIT 2153
#define IDS_STATUS_ANGLE 2154
#define IDS_STATUS_BITMAP 2155
#define IDS_STATUS_BLEND_GROUP 2156
#define IDS_STATUS_CURVE 2157
#define IDS_STATUS_ELLIPSE 2158
#define IDS_STATUS_GROUP 2159
#define IDS_STATUS_OBJECTS 2160
#define IDS_STATUS_ON_LAYER 2161
#define IDS_STATUS_OTHER_OBJECT 2162
#define IDS_STATUS_RADIUS 2163
#define IDS_STATUS_RECTANGLE 2164
#define IDS_STATUS_STAR 2165
#define IDS_STATUS_TABLE 2166
#define IDS_STATUS_TEXT 2167
#define IDS_STATUS_MIXED_GROUPS 2168

// Units: abbreviation, then name.
#define IDS_UNIT_CM 2309
#define IDS_UNIT_CENTIMETERS 2310
#define IDS_UNIT_IN 2311
#define IDS_UNIT_INCHES 2312
#define IDS_UNIT_MM 2313
#define IDS_UNIT_MILLIMETERS 2314
#define IDS_UNIT_PICA 2315
#define IDS_UNIT_PICAS 2316
#define IDS_UNIT_PIX 2317
#define IDS_UNIT_PIXELS 2318
#define IDS_UNIT_PT 2319
#define IDS_UNIT_POINTS 2320

// Names of the system layers.
#define IDS_LAYER_GUIDELINES 2328
#define IDS_LAYER_GRID 2329
#define IDS_LAYER_PREPRESS_MARKS 2330
#define IDS_LAYER_MASTER_GUIDELINES 2331
#define IDS_LAYER_MASTER_PAGE 2332
#define IDS_LAYER_PAGE_FRAME 2333

// The toolbox's standard shapes, 16x15 pixels in 16 colours.
#define IDB_STD_CIRCLE 1082
#define IDB_STD_ELLIPSE 1083
#define IDB_STD_POLYGON 1084
#define IDB_STD_RECTANGLE 1085
#define IDB_STD_SQUARE 1086
#define IDB_STD_STAR_ROUND 1087
#define IDB_STD_STAR_BLUNT 1088
#define IDB_STD_STAR_CURVED 1089
#define IDB_STD_STAR_SWEPT 1090
#define IDB_STD_STAR5 1091

// Cursors of the tools.
#define IDC_ZOOM_OUT 1756
#define IDC_ZOOM_IN 1757
#define IDC_SHAPE_ELLIPSE 1133
#define IDC_SHAPE_POLYGON 1446
#define IDC_SHAPE_RECTANGLE 1626
#define IDC_SHAPE_STAR 1688

// Undo step names of the standard shapes.
#define IDS_CREATE_ELLIPSE 2207
#define IDS_CREATE_POLYGON 2211
#define IDS_CREATE_RECTANGLE 2212
#define IDS_CREATE_STAR 2213

// Undo step name of the freehand tool.
#define IDS_CREATE_FREEHAND 2208

// Undo step names of the main tool's text operations.
#define IDS_CLEAR_TEXT_TRANSFORMATIONS 2306
#define IDS_PLACE_TEXT_ON_CURVE 2307
// The select tool's cursors.
#define IDC_SELECT_CENTRE 1116
#define IDC_SELECT_CORNER 1118
#define IDC_SELECT_MIRROR 1421
#define IDC_SELECT_ROTATE 1627
#define IDC_SELECT_SHAPING 1682

// Undo step names of the select tool, and of the selection's operations
// that its keys and commands run.
#define IDS_UNDO_FILL_STYLE 2218
#define IDS_UNDO_PEN_STYLE 2220
#define IDS_UNDO_SHADOW_STYLE 2221
#define IDS_UNDO_TRANSPARENCY_STYLE 2222
#define IDS_UNDO_DELETE 2248
#define IDS_UNDO_DUPLICATE 2250
#define IDS_UNDO_INTERSECT 2253
#define IDS_UNDO_MIRROR 2255
#define IDS_UNDO_MOVE 2256
#define IDS_UNDO_MOVE_LINE 2257
#define IDS_UNDO_PERSPECTIVE 2262
#define IDS_UNDO_ROTATE 2263
#define IDS_UNDO_SIZE 2265
#define IDS_UNDO_SKEW 2266
#define IDS_UNDO_TRIM 2271
#define IDS_UNDO_DELETE_TRIM_CUTTERS 2272
#define IDS_UNDO_WELD 2277
#define IDS_UNDO_TRANSFORMATION 2308
