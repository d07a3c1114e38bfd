// The View Manager page (the navigator) and the Views page: the active
// document's named views as a list after two fixed items (the page and the
// pasteboard); views are applied, added, renamed, changed, deleted and
// reordered by dragging there, and reached from the main window's commands
// and the navigator's menu.
#pragma once

#include "galleries/gallery_bars.h"
#include "galleries/gallery_list.h"

#include "controls/navigator.h"
#include "mfc/propsheet.h"

#include <string>

struct IMorNamedViews;

// The most named views a document takes: the command ids 1224 to 1323.
constexpr int kNamedViewLimit = 100;

class CViewsGalleryView : public CGalleryListWnd {
public:
    CViewsGalleryView();
    ~CViewsGalleryView() override;

    void ReloadViews();
    void ClearViews();
    void ApplyView(int n);
    void OnAddView();
    void OnRenameView();
    void OnDeleteView();
    void OnModifyView();
    void EraseDropMark();
    // The shortcut item index shows ("Alt+1" to "Alt+0" for the first ten
    // named views), empty for the others.
    std::string ShortcutText(int index) const;
    // The list's popup as a right click at (x, y) shows it (the caller
    // destroys the returned menu; its first submenu is the popup).
    HMENU BuildPopupMenu(int x, int y, HMENU* popup);

    void BeginDrag(int index) override;
    void DrawItem(HDC dc, int index, BOOL selected, BOOL erase) override;
    std::string GetItemText(int index) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    HIMAGELIST m_hIcons = nullptr;
    int m_nPressed = -1;
    int m_nTarget = -1;
    BOOL m_bDragging = FALSE;
    int m_nDropPos = -1;
    BOOL m_bDropAfter = FALSE;
    BOOL m_bPressedState = FALSE;

private:
    void relayout();
    void onPress(int x, int y);
    void onMove(int x, int y);
    void onRelease(int x, int y);
    void onRightPress(int x, int y);
    void redraw(int index);
};

class CViewManagerPage : public CPropertyPage {
    DECLARE_DYNCREATE(CViewManagerPage)
public:
    explicit CViewManagerPage(UINT templateId = 1796);
    afx_msg int OnCreate(LPCREATESTRUCTA lpcs);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    CNavigatorCtrl m_navigator;
};

class CViewsPage : public CPropertyPage, public CGalleryPageEvents {
    DECLARE_DYNCREATE(CViewsPage)
public:
    explicit CViewsPage(UINT templateId = 1797);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnDocumentActivated(IUnknown*) override { m_list.ReloadViews(); }
    void OnGalleryLastDocumentClosing() override { m_list.ClearViews(); }
    CViewsGalleryView m_list;
};

// The Views page's list, or null while the bars are not made.
CViewsGalleryView* ViewsGalleryList();
// The main window's named-view commands: 20319 to 20328 (Alt+1 to Alt+0),
// 1224 to 1323 and 20329 (Add View); FALSE for other ids.
BOOL OnNamedViewCommand(UINT id);
// A drawing view's Ctrl or Shift key going down (not a repeat) or up,
// told to the navigator.
void ForwardNavigatorKey(UINT message, WPARAM key, LPARAM flags);
// The named views of the active document (referenced), or null.
IMorNamedViews* ActiveNamedViews();
