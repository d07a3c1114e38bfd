// Resource ids of the effect dialogs, shared by the library's resource script
// and its code. A dialog's id is IDD_EFFECT_BASE plus its effect code.
#pragma once

#define IDD_EFFECT_BASE 3000
#define IDD_EFFECT_GRAYSCALE 3000
#define IDD_EFFECT_BLACK_WHITE 3001
#define IDD_EFFECT_INVERT 3002
#define IDD_EFFECT_BRIGHTNESS_CONTRAST 3010
#define IDD_EFFECT_ADJUST_RGB 3012
#define IDD_EFFECT_ADJUST_HSV 3013
#define IDD_EFFECT_FOCUS 3020
#define IDD_EFFECT_SOFTEN 3021
#define IDD_EFFECT_EMBOSS 3022
#define IDD_EFFECT_CONTOURS 3023
#define IDD_EFFECT_POSTERIZE 3024

// Row n (1-3) of a dialog: its label, slider, number field and arrows.
#define IDC_EFFECT_LABEL1 3101
#define IDC_EFFECT_LABEL2 3102
#define IDC_EFFECT_LABEL3 3103
#define IDC_EFFECT_SLIDER1 3111
#define IDC_EFFECT_SLIDER2 3112
#define IDC_EFFECT_SLIDER3 3113
#define IDC_EFFECT_VALUE1 3121
#define IDC_EFFECT_VALUE2 3122
#define IDC_EFFECT_VALUE3 3123
#define IDC_EFFECT_SPIN1 3131
#define IDC_EFFECT_SPIN2 3132
#define IDC_EFFECT_SPIN3 3133
// The channels of the invert dialog.
#define IDC_EFFECT_RED 3141
#define IDC_EFFECT_GREEN 3142
#define IDC_EFFECT_BLUE 3143
