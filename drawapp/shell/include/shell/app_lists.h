// The lists the drawing application keeps for its whole run: line types,
// page formats, arrow heads and font sizes. The first three hold built-in
// entries followed by the user's; only the user's are stored (line types
// and page formats in the registry under the program's key, arrows as pen
// style files in the user's arrows folder). Entry n is n nodes from the head.
#pragma once

#include "mfc/afx.h"
#include "shell/link_list.h"
#include "shell/style_values.h"

struct tagFMEGAPPLINE;

// ---- line types -------------------------------------------------------------
struct PenStyleEntry {
    DWORD pattern1;
    DWORD pattern2;
};
inline constexpr int kBuiltInPenStyles = 6;
extern LinkList<PenStyleEntry> g_PenStyles;
extern int g_nPenStyles; // all entries, built-in included

void LoadPenStyles();
void SavePenStyles();
// pair receives the two pattern words; nothing when out of range or null.
void GetPenStyle(int index, int* pair);
int FindPenStyle(DWORD pattern1, DWORD pattern2);

// ---- page formats -----------------------------------------------------------
struct CDocFormat {
    CString m_strName;
    float m_fWidth = 0; // inches
    float m_fHeight = 0;
};
extern LinkList<CDocFormat> g_DocFormats;
extern int g_nDocFormats;
extern int g_nBuiltInDocFormats;

// Appends the format a "name;width;height" text gives; FALSE (nothing added) otherwise.
BOOL AddDocumentFormat(const char* text);
// The built-in formats of strings 1983-2012 of the resource library in use,
// then the user's from the registry.
void LoadDocumentFormats();
void SaveDocumentFormats();
void GetDocumentFormat(int index, CDocFormat* format);

// ---- arrows -----------------------------------------------------------------
struct ArrowEntry {
    tagFMEGAPPLINE* curve = nullptr; // owned by the list
    float width = 0;
};
extern LinkList<ArrowEntry> g_Arrows;
extern int g_nArrows;
extern int g_nBuiltInArrows;

// What the arrow list needs of the galleries' style files and of the
// application's user data folder; the program installs it at its start.
struct ArrowFileServices {
    UINT cbSize;
    // The user's arrows folder, ending in '/'; FALSE when there is none.
    BOOL (*GetArrowsFolder)(char* buffer, UINT size);
    // A pen style file's start arrow: a new curve and its width; FALSE when
    // the file cannot be read or holds no pen style.
    BOOL (*ReadPenArrow)(const char* path, tagFMEGAPPLINE** curve, float* width);
    BOOL (*WritePenStyleFile)(const char* path, const CLineValue& value);
};
// Null puts back the default, which reads and writes no user arrows.
void SetArrowFileServices(const ArrowFileServices* services);

// The 14 built-in heads, then the user's files "arrow<n>.kms" in the order of n.
void LoadArrows();
// The user's arrows as "arrow0.kms", "arrow1.kms", ...: each written beside
// and renamed into place, then the arrow files no longer needed removed.
// FALSE when an arrow could not be written (the files on disk stay usable).
BOOL SaveArrows();
void FreeArrows();
// entry receives the curve pointer and width; nothing when out of range.
void GetArrow(int index, ArrowEntry* entry);
int FindArrow(const tagFMEGAPPLINE* curve, float width);
// Mirrors the curve about the vertical axis through the origin.
void CenterArrow(tagFMEGAPPLINE* curve);

// ---- font sizes -------------------------------------------------------------
inline constexpr int kFontSizeCount = 21;
extern const char* const g_FontSizes[kFontSizeCount];
