// The clipboard's own state: what this process set and what it read from the
// desktop, under its own lock (clipboard.cpp).
#pragma once

#include "win/user.h"

#include <map>
#include <mutex>
#include <vector>

namespace kvuser::clip {

struct ClipEntry {
    UINT format = 0;
    HANDLE data = nullptr; // null: rendered on request by the owner
    bool synthesized = false;
};

struct ClipState {
    std::mutex mx;
    DWORD openTid = 0;
    HWND openWindow = nullptr;
    bool changed = false; // emptied or set since opening: published at closing
    HWND owner = nullptr;
    bool ours = false; // the desktop's clipboard holds what this process set
    unsigned generation = 1;
    std::vector<ClipEntry> entries;
    DWORD renderTid = 0; // the owner's thread while it renders a format
    // Formats read from the desktop's clipboard, for its current content.
    std::map<UINT, HANDLE> imported;
    std::vector<ClipEntry> retired; // freed when nobody has the clipboard open
};

ClipState& cs();
bool isTextFormat(UINT f);
bool isBitmapFormat(UINT f);
// Frees the retired data once nobody has the clipboard open.
void freeRetiredLocked(ClipState& s);
void retireImportedLocked(ClipState& s);
// Empties what this process set; the owner to tell, when there is one.
HWND dropOwnLocked(ClipState& s);
ClipEntry* findEntryLocked(ClipState& s, UINT f);
// The clipboard is open on the calling thread.
bool openedHere(ClipState& s);

// A window that still lives, and its thread.
bool liveWindow(HWND h);
DWORD windowThread(HWND h);

} // namespace kvuser::clip
