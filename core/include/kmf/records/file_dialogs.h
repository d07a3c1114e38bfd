// What the file dialogs binding and the file dialogs library FileDlg.dll
// share: the flag words, the export option records and the library's entry
// points.
#pragma once

#include "win/types.h"

// Flag word of the open and save bindings.
#define FILEDLG_SAVE_SELECTED 0x01u
#define FILEDLG_SAVE_PASSWORD 0x02u
#define FILEDLG_SAVE_COMPRESSED 0x04u
#define FILEDLG_LIST_BITMAPS 0x08u
#define FILEDLG_LIST_VECTORS 0x10u
#define FILEDLG_LIST_THIRD 0x20u
#define FILEDLG_DIALOG_8000 0x40u

// Bits of the save binding's result word.
#define FILEDLG_RESULT_SELECTED 0x1u
#define FILEDLG_RESULT_COMPRESSED 0x2u

// The metafile export options (the library's record; in memory the file
// name is a real pointer).
struct tagEXPORTWMF {
    const char* fileName;
    int nOption1; // set to 0
    int nOption2; // set to 0
    int nOption3; // set to 1
    int nOption4; // set to 1
    int posTab;   // dialog page shown first
    int nExtra1;  // kept as the caller set it
    int nExtra2;  // kept as the caller set it
    int isPlaceableHeader;
    int isSeparateColor;
    int colorSeparate;
};

// The bitmap export options.
struct tagEXPORTBMP {
    char path[260];
    int format; // format code of the bitmap library for the path
    int left, top, right, bottom;
    int posTab;
    int isSizeXY;
    int sizeX;
    int sizeY;
    int isProportion;
    int isSizeDPI;
    int sizeDPI;
    int bpp;
    int dithering;
    int grayScale;
    int ditherPalette;
    int compress;
    int jpegQuality;
    int isSeparateColor;
    int colorSeparate;
    int antialiasing;
    int transparent;
    int isbkgndcolor;
    int bkgndcolor;
    int exportFlags; // bit 0: offer the rendering tab
};
static_assert(sizeof(tagEXPORTBMP) == 360);

// The entry points of the dialog library. The library (and any stand-in)
// declares its functions with the function types, the callers look them up
// as pointers to them: a call through the pointer has the function's own type.
using FILEDLG_GETFILEOPEN_FN = int(const char* filter, char* fileName, int size, HWND owner, DWORD flags,
                                   const char* title, char* folder, int* filterIndex, int* preview);
using FILEDLG_GETFILESAVE_FN = int(const char* filter, char* fileName, int size, char* text, int textSize, HWND owner,
                                   DWORD flags, const char* title, char* folder, int* filterIndex, int* password,
                                   int* selected, int* compressed, int* preview);
using FILEDLG_DOEXPORTWMF_FN = int(HWND owner, tagEXPORTWMF* record);
// title: the text describing the picture, or null.
using FILEDLG_DOEXPORTBMP_FN = int(HWND owner, tagEXPORTBMP* record, const char* title);
using FILEDLG_GETFILEOPEN = FILEDLG_GETFILEOPEN_FN*;
using FILEDLG_GETFILESAVE = FILEDLG_GETFILESAVE_FN*;
using FILEDLG_DOEXPORTWMF = FILEDLG_DOEXPORTWMF_FN*;
using FILEDLG_DOEXPORTBMP = FILEDLG_DOEXPORTBMP_FN*;
