// The owner-drawn scrolling list the gallery item windows build on: a grid
// of equal cells or one row per item, its own vertical scroll bar, selection
// by mouse, one tool tip per visible item, and hooks for drawing, releasing
// cached item data and starting a drag. It owns no item data.
#pragma once

#include "mfc/controls.h"
#include "mfc/wnd.h"

#include <string>

class CGalleryListWnd : public CWnd {
public:
    CGalleryListWnd();
    ~CGalleryListWnd() override;
    CGalleryListWnd(const CGalleryListWnd&) = delete;
    CGalleryListWnd& operator=(const CGalleryListWnd&) = delete;

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    virtual void BeginDrag(int) {}
    virtual void OnBeforePaint() {}
    virtual void OnAfterPaint() {}
    virtual void DrawItem(HDC, int, BOOL, BOOL) {}
    virtual void ReleaseItem(int) {}
    virtual std::string GetItemText(int) { return std::string(); }

    RECT GetItemRect(int n) const;
    int HitTest(int x, int y) const;
    BOOL CalcGrid(int left, int top, int right, int bottom);
    void UpdateLayout();
    void RebuildTooltips();
    void Refresh();
    void ReleaseHiddenItems();
    void DrawInsertMark(int y);
    // The last item of the visible range plus one.
    int visibleEnd() const;

    static constexpr int kScrollWidth = 14;

    CToolTipCtrl m_tips;
    int m_nCount = 100;
    int m_nHGap = 3;
    int m_nVGap = 3;
    int m_nItemWidth = 50;
    int m_nItemHeight = 50;
    int m_nSelected = -1;
    BOOL m_bGrid = TRUE;
    CScrollBar* m_pScrollBar;
    int m_nTop = 0;
    int m_nVisibleRows = 0;
    int m_nColumns = 1;
    int m_nTotalRows = 1;
    BOOL m_bButtonDown = FALSE;
    BOOL m_bTipsPending = TRUE;
    BOOL m_bScrollShown = FALSE;

protected:
    void onPaint();
    void onVScroll(UINT code, int pos);
    void select(int hit);
    int usableWidth() const;
    void addTools();
};

// Shortens the text with "..." until it is narrower than width in dc; empty
// when not even "..." fits.
void FitTextWithEllipsis(HDC dc, CString& text, int width);
