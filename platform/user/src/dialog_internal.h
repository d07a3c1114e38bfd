// Dialogs: what the template creation (dialog.cpp) and the dialog manager
// (dialog_manager.cpp) share.
#pragma once

#include "win/resource_readers.h"
#include "win/user.h"

#include <functional>
#include <optional>

namespace kvuser {

struct DialogInfo {
    HFONT font = nullptr;
    bool ownFont = false;
    int baseX = 0; // average character width of the dialog's font
    int baseY = 0; // its height
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    int defId = 0;
    bool defIdSet = false;
    HWND lastFocus = nullptr;
    HWND disabledOwner = nullptr;
    std::function<void()> quitLoop;
};

// The dialog record of a window, null for a window that is no dialog.
DialogInfo* dialogInfo(HWND h);
void dialogBaseUnits(HFONT font, int* x, int* y);
// The font a template names (null for none), and the dialog units it gives.
HFONT templateFont(const readers::DialogTemplate& t);
void templateBaseUnits(const readers::DialogTemplate& t, int* x, int* y);
// Moves the focus the way the dialog manager does: text of an edit selected,
// the default-button look following the focus onto push buttons.
void dialogSetFocus(HWND dlg, HWND ctl);
// A control of a dialog about to be disabled while it (or a window in it)
// has the focus: the focus moves on to the next tab stop, as a person
// pressing Tab would, so the keyboard keeps working in the dialog. False
// when it is in no dialog or nothing else can take the focus.
bool dialogFocusPast(HWND h);
// Called by the Qt-driven loop of the GUI thread while a modal dialog runs:
// its navigation takes the message first (true: consumed).
bool modalDialogFilter(MSG* msg);
bool modalDialogActive();
void dialogEnded(HWND h); // WM_NCDESTROY of a dialog: its record goes
// Creation from a read template (property sheets make theirs, and change the
// styles of their pages).
HWND createFromTemplate(HINSTANCE inst, const readers::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param,
                        bool modal);
std::optional<readers::DialogTemplate> templateFromResource(HINSTANCE inst, LPCSTR name);
std::optional<readers::DialogTemplate> templateFromMemory(const DLGTEMPLATE* t);
// A modal dialog's loop; it ends when ended() says so (EndDialog, for dialogs).
INT_PTR runModal(HINSTANCE inst, const readers::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param);
LRESULT defDialogHandling(HWND h, UINT msg, WPARAM wp, LPARAM lp);

} // namespace kvuser
