// The Bitmaps menu's plug-in filter entries (see bitmap_commands.h).
#include "bitmap_commands.h"

#include "edit_menu.h"
#include "exe_app.h"
#include "exe_doc.h"
#include "main_frame.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/undo.h"
#include "shell/preferences.h"
#include "win/user.h"

#include <string>

namespace kdraw {

namespace {

constexpr UINT kBitmapsMarker = 20011; // "Invert Colors", which names the Bitmaps popup
constexpr UINT kStrSetUpPlugIns = 2111;

// The menus' process-wide state: all clear at start.
struct PlugInMenuState {
    HKPIHOST host = nullptr;
    bool setUpEntry = false; // "Set Up Plug-Ins..." stands at the popup's end
    bool rebuild = false;    // the preferences closed since the last filling
};

PlugInMenuState& state()
{
    static PlugInMenuState s;
    return s;
}

// Which popup this is: the first item of the four commands decides.
bool isBitmapsPopup(HMENU popup)
{
    const int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        const UINT id = ::GetMenuItemID(popup, i);
        if (id == 20329 || id == 20066 || id == 20313) return false;
        if (id == kBitmapsMarker) return true;
    }
    return false;
}

bool lastIsSeparator(HMENU popup)
{
    const int count = ::GetMenuItemCount(popup);
    if (count <= 0) return true;
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    return ::GetMenuItemInfoA(popup, UINT(count - 1), TRUE, &info) && (info.fType & MFT_SEPARATOR);
}

} // namespace

HKPIHOST PlugInHost()
{
    return state().host;
}

void FillBitmapsPopup(HMENU popup, const char* listPath)
{
    PlugInMenuState& s = state();
    if (!popup || s.host || !isBitmapsPopup(popup)) return;
    if (s.rebuild) {
        while (!lastIsSeparator(popup)) ::DeleteMenu(popup, UINT(::GetMenuItemCount(popup) - 1), MF_BYPOSITION);
        s.rebuild = false;
        s.setUpEntry = false;
    }
    if (KPICreateHost(&s.host) < 0) s.host = nullptr;
    UINT count = 0;
    if (s.host && listPath && *listPath && KPILoadList(s.host, listPath) == 0 && KPICountFilters(s.host, &count) >= 0 &&
        count > 0) {
        KPIAppendMenu(s.host, popup, kFilterFirst, kFilterLast);
        return;
    }
    if (!s.setUpEntry) {
        s.setUpEntry = true;
        KPIFreeHost(s.host);
        s.host = nullptr;
        CString text;
        text.LoadString(kStrSetUpPlugIns);
        ::AppendMenuA(popup, MF_STRING, kSetUpPlugIns, text.str().c_str());
    }
}

void PlugInPreferencesClosed()
{
    PlugInMenuState& s = state();
    s.rebuild = true;
    if (s.host) KPIFreeHost(s.host);
    s.host = nullptr;
}

} // namespace kdraw

namespace {

// The first of the four deciding commands among the popup's items, or 0.
UINT popupKind(HMENU popup)
{
    const int count = ::GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i)
        for (UINT id : {20329u, 20066u, 20011u, 20313u})
            if (::GetMenuItemID(popup, i) == id) return id;
    return 0;
}

// "Undo: name" or "Redo: name" with the accelerator; without a name the colon goes.
CString stepText(UINT format, const char* name)
{
    CString pattern, text;
    pattern.LoadString(format);
    text.Format(pattern, name ? name : "");
    if (!name || !*name)
        if (const int colon = text.Find(':'); colon >= 0) text.SetAt(colon, ' ');
    return text;
}

// The Edit popup names the steps that Undo and Redo take back and repeat.
void nameUndoSteps(HMENU popup, CDocument* tracked)
{
    auto* doc = dynamic_cast<CExeDoc*>(tracked);
    std::string undo, redo;
    if (doc && doc->CoreDocument()) {
        IMorDocument* core = nullptr;
        if (SUCCEEDED(doc->CoreDocument()->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&core))) && core) {
            IMorUndoManager* manager = nullptr;
            if (SUCCEEDED(core->GetUndoManager(&manager)) && manager) {
                char* name = nullptr;
                if (manager->GetUndoName(&name) == S_OK && name) undo = name;
                name = nullptr;
                if (manager->GetRedoName(&name) == S_OK && name) redo = name;
                manager->Release();
            }
            core->Release();
        }
    }
    ::ModifyMenuA(popup, 20066, MF_BYCOMMAND | MF_STRING, 20066, stepText(2203, undo.c_str()));
    ::ModifyMenuA(popup, 20064, MF_BYCOMMAND | MF_STRING, 20064, stepText(2128, redo.c_str()));
}

} // namespace

void CMainFrame::OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu)
{
    if (!bSysMenu && hPopup && popupKind(hPopup) == 20066) nameUndoSteps(hPopup, TrackedDocument());
    if (!bSysMenu && hPopup) {
        char list[1024] = "";
        if (auto* app = dynamic_cast<CExeApp*>(AfxGetApp())) app->GetUserDataPath(USERDATA_PLUGINS, list, sizeof list);
        kdraw::FillBitmapsPopup(hPopup, list);
        kdraw::FillEditPopup(hPopup, TrackedDocument());
        kdraw::FillToolsPopup(hPopup);
    }
    CMDIFrameWnd::OnInitMenuPopup(hPopup, nIndex, bSysMenu);
}

void CMainFrame::PreferencesClosed()
{
    kdraw::PlugInPreferencesClosed();
}
