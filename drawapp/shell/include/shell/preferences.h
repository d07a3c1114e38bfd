// The drawing application's program-wide preferences: one record read from
// the registry section "Preferences" at start-up and written back at exit,
// edited in place in between. Part of it is the user data folder: where the
// user's presets, templates, arrows, plug-in list and new-document
// parameters live, how it is found, created, moved and asked for paths.
#pragma once

#include "mfc/afx.h"

// GetUserDataPath kinds.
enum : int {
    USERDATA_FOLDER = 0,
    USERDATA_PRESETS = 1,
    USERDATA_TEMPLATES = 2,
    USERDATA_ARROWS = 3,
    USERDATA_PLUGINS = 4, // "MoPlugIns.ini"
    USERDATA_NEWDOC = 5,  // "NewDoc.prm"
};

class CAppPreferences {
public:
    CAppPreferences();
    // The 23 values but the user data folder, clamped into their ranges.
    void Load();
    // All 24 values.
    void Save() const;

    BOOL m_bRulerVisible = TRUE;
    int m_nGridType = 0;         // 0..2
    int m_nRightMouseButton = 2; // 0 switch tools, 1 edit tool, 2 pop-up menu
    BOOL m_bAlternativeColorSelection = FALSE;
    int m_nClipDPI = 0;       // 0: 75, 1: 150, 2: m_nClipUserDPI
    int m_nClipUserDPI = 300; // 1..5000
    BOOL m_bClipWMF = FALSE;
    BOOL m_bClipEMF = TRUE;
    BOOL m_bClipBMP = FALSE;
    BOOL m_bClipTextAsCurves = FALSE;
    BOOL m_bPreserveLayers = FALSE;
    BOOL m_bClipAltPen = FALSE;
    int m_nCurMove = 1000; // document units
    int m_nCurMoveCtrl = 10000;
    int m_nDupOffsetX = 10000;
    int m_nDupOffsetY = 10000;
    int m_nFreeHandSmoothness = 10; // 0..50
    CString m_strUserDataPath;      // ends with a separator once set
    BOOL m_bBoolOperLeaveOrig = FALSE;
    BOOL m_bTextAutoCharset = TRUE;
    BOOL m_bTextScreenCurves = FALSE;
    int m_nTextUnicodeMapping = 0; // 0..2
    CString m_strTextPreview;      // string 1982 until set
    BOOL m_bIgnoreOldGroups = FALSE;
};

// What moving the folder asks of the galleries: their contents read again
// from the new place. The program installs it; by default nothing reloads.
struct UserDataReloaders {
    UINT cbSize;
    void (*ReloadArrows)();
    void (*ReloadPresets)();
};
void SetUserDataReloaders(const UserDataReloaders* reloaders);

// Reads the folder from the registry or makes the default
// ($XDG_DATA_HOME/kavren/<program>UserData/), creating it and its three
// subfolders; FALSE (message 2322 shown) when it cannot be written.
BOOL LoadUserDataPath(CAppPreferences& prefs);
// Moves to a new folder (its text ends with a separator), offering to copy
// the user's files; FALSE (the old folder kept) when it cannot be made.
BOOL SetUserDataPath(CAppPreferences& prefs, const char* folder);
// The path of a kind; FALSE for a null buffer, an unknown kind or a buffer
// smaller than the path and its terminator (nothing copied then).
BOOL UserDataGetPath(const CAppPreferences& prefs, int kind, char* buffer, UINT size);
// "NewDoc.prm": the display unit's 16-byte identity and the page size (two
// 32-bit integers). A short or foreign file reads as none.
BOOL LoadNewDocParams(const CAppPreferences& prefs, BYTE unit[16], BYTE size[8]);
// Written beside and renamed over the old file: a failed save keeps it.
BOOL SaveNewDocParams(const CAppPreferences& prefs, const BYTE unit[16], const BYTE size[8]);
