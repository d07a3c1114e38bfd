// The Bitmaps menu's plug-in filter entries (see bitmap_commands.h).
#include "bitmap_commands.h"

#include "edit_menu.h"
#include "exe_app.h"
#include "exe_doc.h"
#include "main_frame.h"

#include "kmf/interfaces/ui_manager.h"
#include "shell/preferences.h"
#include "win/user.h"

namespace kdraw {

namespace {

// Keeps the plug-in filter entries at the end of the Bitmaps popup, filling them when the popup
// opens. The host handle in the shared state doubles as the mark that the filters are in place, so
// later openings leave them alone. Closing the preferences frees the host and asks for a rebuild,
// which the next opening of the popup carries out.
constexpr UINT kBitmapsMarker = 20011; // "Invert Colors", which names the Bitmaps popup
constexpr UINT kStrSetUpPlugIns = 2111;
constexpr UINT kPhotoEnhanceCommand = 26005;
// {D0A0A0F5-9672-11D2-ACE1-004F4E01A52F}
const GUID kPhotoBridgeGroup = {0xD0A0A0F5, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};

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
    // Items are checked in order and the first known command settles it, so a popup holding the
    // marker after one of the other three is still refused.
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
    // An empty popup counts as ending in a separator, which stops the deleting loop in
    // FillBitmapsPopup.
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

void FillBitmapsPopup(HMENU popup, const char* listPath, CDocument* tracked)
{
    PlugInMenuState& s = state();
    if (!popup || s.host || !isBitmapsPopup(popup)) return;
    // Everything after the last separator is taken as an earlier filling and removed, so fixed
    // entries must stand before that separator.
    if (s.rebuild) {
        while (!lastIsSeparator(popup)) ::DeleteMenu(popup, UINT(::GetMenuItemCount(popup) - 1), MF_BYPOSITION);
        s.rebuild = false;
        s.setUpEntry = false;
    }
    if (KPICreateHost(&s.host) < 0) s.host = nullptr;
    UINT count = 0;
    // A list that loads but holds no filters counts as a failure, and the popup then offers the
    // set-up entry instead. The flag keeps that entry from being added twice.
    if (s.host && listPath && *listPath && KPILoadList(s.host, listPath) == 0 && KPICountFilters(s.host, &count) >= 0 &&
        count > 0) {
        KPIAppendMenu(s.host, popup, kFilterFirst, kFilterLast);
    } else if (!s.setUpEntry) {
        s.setUpEntry = true;
        KPIFreeHost(s.host);
        s.host = nullptr;
        CString text;
        text.LoadString(kStrSetUpPlugIns);
        ::AppendMenuA(popup, MF_STRING, kSetUpPlugIns, text.str().c_str());
    }
    // Without the photo-enhancement bridge's group its entry goes.
    auto* doc = dynamic_cast<CExeDoc*>(tracked);
    // With no drawing or no UI manager the group cannot be looked up, and the entry stays.
    int row = -1;
    if (doc && doc->m_pUIManager && FAILED(doc->m_pUIManager->FindGroup(kPhotoBridgeGroup, &row)))
        ::DeleteMenu(popup, kPhotoEnhanceCommand, MF_BYCOMMAND);
}

void PlugInPreferencesClosed()
{
    PlugInMenuState& s = state();
    s.rebuild = true;
    // The popup is not at hand here, so only the host goes now; clearing the handle is what lets
    // the next opening past the early return.
    if (s.host) KPIFreeHost(s.host);
    s.host = nullptr;
}

} // namespace kdraw

void CMainFrame::OnInitMenuPopup(HMENU hPopup, UINT nIndex, BOOL bSysMenu)
{
    if (!bSysMenu && hPopup) {
        char list[1024] = "";
        // If the application is of another class the path stays empty, which the filling treats as
        // no list.
        if (auto* app = dynamic_cast<CExeApp*>(AfxGetApp())) app->GetUserDataPath(USERDATA_PLUGINS, list, sizeof list);
        kdraw::FillBitmapsPopup(hPopup, list, TrackedDocument());
        kdraw::FillEditPopup(hPopup, TrackedDocument());
        kdraw::FillToolsPopup(hPopup);
    }
    // The entries go in first because the framework updates the state of the items it finds in the
    // popup.
    CMDIFrameWnd::OnInitMenuPopup(hPopup, nIndex, bSysMenu);
}

void CMainFrame::PreferencesClosed()
{
    kdraw::PlugInPreferencesClosed();
}
