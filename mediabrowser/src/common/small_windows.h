// The browser's small windows: the view class of the document template, the
// split icon button of the toolbar, the picture window, the multi-line tool
// tip, the drop window and its drop target, the key edit, and their drawing
// helpers.
#pragma once

#include "mfc/controls.h"
#include "mfc/doc.h"
#include "mfc/oledata.h"

#include <functional>
#include <string>
#include <vector>

namespace kme {

// The view class of the document template; it draws nothing. The file table,
// file view and filter panes are of this class until their own come.
class CKViewerView : public CView {
    DECLARE_DYNCREATE(CKViewerView)
public:
    void OnDraw(HDC hdc) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// An opaque fill in one colour.
void FillSolid(HDC dc, const RECT& rect, COLORREF colour);
// A one-pixel frame: top and left in one colour, bottom and right in another.
void Draw3dFrame(HDC dc, const RECT& rect, COLORREF topLeft, COLORREF bottomRight);
// A disabled icon: a highlight pass one pixel down and right, then a shadow pass.
void DrawEmbossedIcon(HDC dc, int x, int y, HICON icon);

// The split icon button: a left part with one icon and a right (menu) part
// with a second one, starting at the first icon's width + 7. The part under
// the pointer is raised; a click on the menu part opens sub-menu 0 of the
// button's menu, filled by the owner's callback.
class CKDropDownButton : public CButton {
    DECLARE_DYNAMIC(CKDropDownButton)
public:
    using MenuFiller = std::function<void(HMENU menu)>;
    CKDropDownButton(UINT icon, UINT menuIcon, UINT menuResource, MenuFiller filler);
    ~CKDropDownButton() override;
    BOOL CreateButton(CWnd* parent, UINT id, const RECT& rect);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // 0 outside, 1 the icon part, 2 the menu part.
    int PartAt(POINT client) const;
    int HoverPart() const { return m_hover; }
    // Opens the menu (as a click on the menu part does); the chosen command
    // goes to the owner frame.
    void OpenMenu();

private:
    HICON m_icon = nullptr;
    HICON m_menuIcon = nullptr;
    UINT m_menuResource;
    MenuFiller m_filler;
    int m_hover = 0;
    int m_pressed = 0;
    int menuLeft() const;
    void draw(const DRAWITEMSTRUCT& d);
};

// A picture of the bitmap library stretched over the client area (the AND
// raster operation on request); button face without a picture. A key or a
// click closes the parent when closeOnClick is set.
class CPictureWnd : public CWnd {
    DECLARE_DYNAMIC(CPictureWnd)
public:
    ~CPictureWnd() override;
    BOOL CreatePicture(CWnd* parent, const RECT& rect, UINT id);
    // Takes the picture (deleting the previous one) and repaints.
    void SetImage(short image);
    short Image() const { return m_image; }
    BOOL m_andMode = FALSE;
    BOOL m_closeOnClick = FALSE;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    short m_image = 0;
};

// A tool tip that draws its text's lines itself, one below the other, the
// box just large enough for them. It answers the tool-tip messages its
// tools use: TTM_ADDTOOLA, TTM_DELTOOLA, TTM_GETTOOLCOUNT, TTM_ACTIVATE,
// TTM_RELAYEVENT (the tools relay their mouse messages), TTM_POP,
// TTM_GETTEXTA and the colours; the text is asked with TTN_GETDISPINFOA.
class CKMultiLineTip : public CWnd {
    DECLARE_DYNAMIC(CKMultiLineTip)
public:
    ~CKMultiLineTip() override;
    BOOL CreateTip(CWnd* owner);
    // The box of the lines as drawn with the default GUI font: the widest
    // line plus 6 by the lines' heights plus 6.
    static SIZE BoxSize(HDC dc, const std::string& text);
    // Shows the current tool's tip at once (the show delay's end).
    void ShowNow();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    struct Tool {
        HWND hwnd;
        UINT_PTR id;
        RECT rect;
    };
    std::vector<Tool> m_tools;
    std::string m_text;
    int m_current = -1;
    bool m_active = true;
    bool m_shown = false;
    DWORD m_shownAt = 0;
    bool pointerOnTool() const;
    int toolAt(HWND hwnd, POINT client) const;
    void relay(const MSG& m);
    void pop();
    void paint(HDC dc);
};

// A child window that offers a view's drag-and-drop operations, for windows
// that are not views. Without overrides it refuses every drop.
class CDropWnd : public CWnd {
    DECLARE_DYNAMIC(CDropWnd)
public:
    // What OnDragOver answers for the same arguments.
    virtual DWORD OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual DWORD OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
    virtual DWORD OnDragScroll(DWORD dwKeyState, CPoint point);
    virtual BOOL OnDrop(COleDataObject* pDataObject, DWORD dropEffect, CPoint point);
    virtual void OnDragLeave();
    // (DWORD)-1: not handled, so that OnDrop follows.
    virtual DWORD OnDropEx(COleDataObject* pDataObject, DWORD dropDefault, DWORD dropList, CPoint point);
};

// The drop target of a drop window: each notification goes to the window's
// own operation with the same arguments.
class CKDropTarget : public COleDropTarget {
public:
    DWORD OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DWORD OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) override;
    DWORD OnDragScroll(CWnd* pWnd, DWORD dwKeyState, CPoint point) override;
    BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropEffect, CPoint point) override;
    void OnDragLeave(CWnd* pWnd) override;
    DWORD OnDropEx(CWnd* pWnd, COleDataObject* pDataObject, DWORD dropDefault, DWORD dropList, CPoint point) override;
};

// An edit with keys of its own, taken before they are dispatched: Enter
// gives the focus to the parent, Escape posts 1128 to it, Delete deletes
// the selection or the character after the caret.
class CKeyEdit : public CEdit {
    DECLARE_DYNAMIC(CKeyEdit)
public:
    static constexpr UINT kCancelMessage = WM_USER + 104;
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

} // namespace kme
