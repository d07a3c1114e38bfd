// Numbers of the bar-code library's resources: the dialogs and their
// controls, and the strings the code loads by number. Shared by the resource
// script and the code.
#pragma once

// Labels that the code never looks up.
#define IDC_STATIC 0xFFFF

// Dialog templates.
#define IDD_BARCODE 132
// The resource test takes the dialogs whose names begin with IDD_PANEL_ as the data panels the
// designer hosts, and expects five of them. A new panel needs the prefix to have its access
// letters checked together with the designer's, and the count in the test has to move with it.
#define IDD_PANEL_EAN 1000
#define IDD_PANEL_CODABAR 1002
#define IDD_PANEL_GENERAL 1004
#define IDD_EAN_DATA 1006
#define IDD_PANEL_UPCE 1007
#define IDD_PANEL_BOOK 1008

// Icon of the designer and of its documents.
#define IDI_KBARCODE 1014

// Bar-code dialog (132).
#define IDC_REFRESH 1001
#define IDC_INFO 1003
#define IDC_WIDTH 1008
#define IDC_HEIGHT 1009
#define IDC_QUIET_ZONE 1010
#define IDC_RATIO 1011
#define IDC_GAP 1012
#define IDC_FACTOR_LABEL 1013
// 1014 is also IDI_KBARCODE. The two do not clash: a number has to be unique only among resources
// of one type, or among the controls of one template.
#define IDC_PREVIEW 1014
#define IDC_CHOOSE_FONT 1015
#define IDC_CHECK_DIGIT 1016
#define IDC_READABLE 1017
#define IDC_REDUCTION 1018
#define IDC_ITF_FRAME 1022
#define IDC_MAGNIFICATION_LABEL 1023
#define IDC_WIDTH_LABEL 1024
#define IDC_HEIGHT_LABEL 1025
#define IDC_MAGNIFICATION 1026
#define IDC_CODE_TYPE 1027
#define IDC_INSERT 1034
#define IDC_FONT_FACE 1037
#define IDC_FONT_SIZE 1038
#define IDC_WIDTH_UNIT 1040
#define IDC_HEIGHT_UNIT 1041
#define IDC_COLOUR_SCHEME 1042
#define IDC_CORNERS 1043
#define IDC_FACTOR 1044
// In the data panels 1045 is IDC_SECOND_DATA, and 1048 is IDC_PRICE_CODE as well as the height
// percentage here. A lookup by such a number finds the intended control only when it is made on
// the right window.
#define IDC_RESOLUTION 1045
#define IDC_FIT 1047
#define IDC_HEIGHT_PERCENT 1048
#define IDC_HEIGHT_PERCENT_LABEL 1049
#define IDC_HEIGHT_PERCENT_UNIT 1050
#define IDC_QUIET_ZONE_MARKS 1052

// Code-data panels (1000, 1002, 1004, 1007, 1008).
#define IDC_ADDON 1005
#define IDC_START_CHAR 1019
#define IDC_STOP_CHAR 1020
#define IDC_ADD_IDENTIFIER 1030
#define IDC_CHECK_DATA 1035
#define IDC_PANEL_INFO 1039
#define IDC_SECOND_DATA 1045
#define IDC_DATA 1046
#define IDC_PRICE_CODE 1048
// In the EAN and general panels both counter buttons must end at or before the left edge of
// IDC_PANEL_INFO and must not overlap each other; the resource test measures this.
#define IDC_COUNTER_UP 1086
#define IDC_COUNTER_DOWN 1087

// Application-identifier dialog (1006).
#define IDC_AI_UNUSED_CHECK 1016
#define IDC_AI_LIST 1028
#define IDC_AI_VALUE 1029
#define IDC_AI_SECOND_LABEL 1031
#define IDC_AI_SECOND_VALUE 1032
#define IDC_AI_INFO 1033

// Strings.
#define IDS_EAN128_CAPTION 1
// Keep these values plain decimal numbers. The test that looks for string numbers in the sources
// resolves the names through this header and reads decimal digits only.
#define IDS_AI_COUNTRY 2
#define IDS_AI_TOO_MANY_DECIMALS 3
#define IDS_AI_TOO_MANY_DIGITS 4
#define IDS_EAN128_RULES_CAPTION 5
#define IDS_AI_CURRENCY 6
#define IDS_MENU_FULL_ASCII 7
#define IDS_AI_EMPTY 8
#define IDS_AI_BAD_DATE 9
#define IDS_AI_BAD_LENGTH 10
#define IDS_INFO_PREFIX 116
#define IDS_REDUCED 117
// A list counted up from here has room for nine texts at most, 118 to 126, because 127 is
// IDS_D_CONTENT.
#define IDS_SCHEME_FIRST 118
#define IDS_PANEL_WIDE_WARNING 131
#define IDS_MENU_BACKSLASH_PAREN 170
// The texts from 185 to 192 must each contain "%d"; 193 is outside that rule.
#define IDS_AI_INFO_FIRST 185
#define IDS_AI_INFO_MEASURE 193
// Base of the type names: the code type is added to it, so the order of the strings is the
// numbering of the engine's catalogue. Type 8 gives 57702, "EAN-13". Twenty types fill 57694 to
// 57713, and 57714 already belongs to another message.
#define IDS_TYPE_NAME_FIRST 57694
// The same string as IDS_TYPE_NAME_FIRST + 15, so it has to move whenever the base or the order of
// the types does.
#define IDS_TYPE_EAN128 57709

// ---- designer -------------------------------------------------------------------------------

// Dialog templates and property pages.
#define IDD_TEXT_PAGE 102
#define IDD_DESIGNER 1010
#define IDD_ADV_SETTINGS 1013
#define IDD_CLIPBOARD_PAGE 1015
#define IDD_RESOLUTION 1016
#define IDD_EAN_SIZE 1017
#define IDD_OPTIONS_PAGE 1018
#define IDD_BATCH_EXPORT 1040
#define IDD_PROGRESS 1041
#define IDD_ABOUT 1045

// Menus and accelerators. The main menu shares the template's number.
#define IDR_DESIGNER_MENU 1010
// An accelerator's command must also be in the main menu, and plain Ctrl with C, X, V, Z or A
// stays free for the edit fields.
#define IDR_DESIGNER_ACCEL 1030
// Of the context menus from here on only sub-menu 0 is shown, so their commands must all lie in
// the first pop-up.
#define IDR_MENU_TREE_GROUP 1036
#define IDR_MENU_TREE_CODE 1038
#define IDR_MENU_TREE_EMPTY 1039
#define IDR_MENU_LIST_ONE 1043
#define IDR_MENU_LIST_MANY 1044

// Pictures: button images (16 x 15 on RGB(192,192,192)), the tree's images
// (16 x 16 on white), the text page's pictures (on RGB(196,196,196)).
#define IDB_COPY 1020
#define IDB_PRINT 1021
#define IDB_EXPORT 1022
#define IDB_ADD 1023
#define IDB_DELETE 1024
#define IDB_STORE 1025
#define IDB_EDIT 1026
#define IDB_NEW 1027
#define IDB_OPEN 1028
#define IDB_SAVE 1029
#define IDB_NAME_POSITIONS 1033
#define IDB_TEXT_FONT 1034
#define IDB_LABEL_FONT 1035
// One strip 48 pixels wide and 16 high, which makes three tree images of 16 pixels.
#define IDB_TREE 1037
#define IDB_SETTINGS 1085
#define IDCUR_BARCODE_TOOL 1118

// Designer main dialog (1010).
#define IDC_D_SETTINGS 1071
#define IDC_D_LIST 1072
#define IDC_D_EDIT 1073
#define IDC_D_DELETE 1074
#define IDC_D_ADD 1075
#define IDC_D_NAME 1076
#define IDC_D_STORE 1077
#define IDC_D_EXPORT 1078
#define IDC_D_COPY 1088
#define IDC_D_INFO 1093
#define IDC_D_PRINT 1094
#define IDC_D_PREVIEW 1052
#define IDC_D_CODE_TYPE 1054
#define IDC_D_PANEL_PLACE 1108
#define IDC_D_RULE 1109
#define IDC_D_PREVIEW_FRAME 1110
#define IDC_D_OPEN 1112
#define IDC_D_SAVE 1113
#define IDC_D_NEW 1114
#define IDC_D_TREE 1119

// Designer commands of the menus and accelerators.
#define ID_D_EXIT 1034
// Most of these commands double as string numbers: the string is the menu prompt, with the status
// text before its line break. A new string must not take a command's number for another purpose.
#define ID_D_PREFERENCES 32772
#define ID_D_CODE_SETTINGS 32773
#define ID_D_HELP 32775
#define ID_T_NEW_SUBGROUP 32778
#define ID_T_TO_TOP_LEVEL 32779
#define ID_D_DELETE_CODES 32780
#define ID_D_EDIT_CODE 32781
#define ID_D_STORE_CODE 32782
#define ID_T_RENAME 32783
#define ID_T_DELETE_GROUP 32784
#define ID_T_BATCH_EXPORT 32786
#define ID_T_NEW_GROUP 32787
#define ID_D_EXPORT 32788
#define ID_D_COPY 32789
#define ID_D_PRINT 32790
// Must stay in the third pop-up of the main menu, whose state enables it. The tree's group menu
// has its own command, ID_T_BATCH_EXPORT.
#define ID_D_BATCH_EXPORT 32791
#define ID_T_NEW_CODE 32797
#define ID_D_ABOUT 32798
#define ID_D_FILE_NEW 57600
#define ID_D_FILE_OPEN 57601
#define ID_D_FILE_CLOSE 57602
#define ID_D_FILE_SAVE 57603
#define ID_D_FILE_SAVE_AS 57604
#define ID_D_RECENT_FIRST 57724
// The largest number that fits the 16 bits of a menu command. It equals IDC_STATIC, which is a
// control number and not a command.
#define ID_D_WEB_PAGE 65535

// Advanced settings page (1013) and EAN size page (1017).
#define IDC_S_REDUCTION 1018
// The reduction, the quiet zone, the crop marks and the check digit are on both pages under one
// number; the weight is expected on the advanced page only.
#define IDC_S_WEIGHT 1044
#define IDC_S_SIZE 1058
#define IDC_S_WIDTH 1060
#define IDC_S_HEIGHT 1061
#define IDC_S_RATIO 1062
#define IDC_S_GAP 1063
#define IDC_S_QUIET_ZONE 1064
#define IDC_S_CROP_MARKS 1066
#define IDC_S_QUIET_MARKS 1067
#define IDC_S_FULL_BORDER 1068
#define IDC_S_CHECK_DIGIT 1070
#define IDC_S_HEIGHT_PERCENT 1107

// Clipboard page (1015) and options page (1018).
#define IDC_P_KMF 1089
#define IDC_P_WMF 1090
#define IDC_P_EMF 1091
#define IDC_P_BMP 1098
#define IDC_P_TEXT_CURVES 1099
#define IDC_P_BMP_DPI 1100
#define IDC_P_PRINTER_DPI 1106
#define IDC_P_OCRB_SUBST 1134

// Resolution dialog (1016), batch export (1040), progress window (1041).
#define IDC_R_DPI 1092
#define IDC_R_ANTIALIAS 1117
#define IDC_B_FOLDER 1122
#define IDC_B_BROWSE 1123
#define IDC_B_FORMAT 1125
#define IDC_B_ANTIALIAS 1127
#define IDC_B_RECURSE 1128
#define IDC_B_PROGRESS 1129
#define IDC_B_STOP 1131
#define IDC_B_WRITE_MODE 1132
#define IDC_B_DPI 1133

// Human-readable text page (102).
#define IDC_T_FONT 1037
#define IDC_T_SIZE 1038
#define IDC_T_LABEL_FONT 1039
#define IDC_T_LABEL_SIZE 1040
#define IDC_T_READABLE 1057
#define IDC_T_NAME_LEFT 1101
#define IDC_T_NAME_ABOVE 1102
#define IDC_T_NAME_RIGHT 1103
#define IDC_T_NAME_BELOW 1104
#define IDC_T_SHOW_NAME 1105
#define IDC_T_FONT_PICTURE 1113
#define IDC_T_POSITION_PICTURE 1114
#define IDC_T_POSITION_PICTURE2 1115
#define IDC_T_LABEL_PICTURE 1116

// Designer strings.
#define IDS_D_CONTENT 127
#define IDS_D_WRITING 179
#define IDS_D_PRINTING 180
#define IDS_D_CODE_SETTINGS 181
#define IDS_D_NEW_GROUP 211
#define IDS_D_UNTITLED 212
#define IDS_D_CHOOSE_EXPORT_FOLDER 218
#define IDS_D_SAVE_BEFORE_CLOSING 219
#define IDS_D_BATCH_EXPORT 220
#define IDS_D_DELETE_GROUP 221
#define IDS_D_FOLDER_NOT_CREATED 222
// Formatted with the path of the file, so the text must keep its "%s".
#define IDS_D_REPLACE_FILE 223
#define IDS_D_TITLE 57667
#define IDS_D_RESOLUTION_TOO_LOW 57668
#define IDS_D_PREFERENCES 57669
// The four format names are consecutive in the order of the format list: BMP, WMF, EMF, KMF.
#define IDS_D_FORMAT_BMP 57670
#define IDS_D_FORMAT_WMF 57671
#define IDS_D_FORMAT_EMF 57672
#define IDS_D_FORMAT_KMF 57673
#define IDS_D_DISCARD_CHANGES 57678
#define IDS_D_DOCUMENT_FILTER 57679
// kbd_document.h names this number and the next as kStrKbdNotKbd and kStrKbdTooOld. It also uses
// 57716 and 57717, which are left out here and are not free.
#define IDS_D_BAD_MAGIC 57714
#define IDS_D_OLD_VERSION 57715
#define IDS_D_WEB_PAGE_FAILED 57718
#define IDS_D_WEB_ADDRESS 57719
#define IDS_D_CODES 57720
#define IDS_D_READY 57721
#define IDS_D_COPIED 57723
