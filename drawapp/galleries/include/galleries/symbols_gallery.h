// The Symbols page: the characters 33 to 255 of one font as a grid of
// glyphs, inserted into the drawing as a 3 cm text object of one character
// (converted to curves by default) at the middle of the active view, or
// where a glyph dragged from the grid is released.
#pragma once

#include "galleries/gallery_bars.h"
#include "galleries/gallery_list.h"

#include "controls/font_combo.h"
#include "kmf/runtime/kstring.h"
#include "mfc/propsheet.h"

#include <string>

struct IMorView;
struct IUnknown;

class CSymbolsGalleryView : public CGalleryListWnd {
public:
    CSymbolsGalleryView();
    ~CSymbolsGalleryView() override;

    void SetSymbolFont(int n);
    // One glyph into document through view: its box's top-left corner at
    // point (view pixels), or centred in the view without one. FALSE when
    // nothing was inserted.
    static BOOL InsertSymbol(IUnknown* document, IMorView* view, const POINT* point, int font, int code, BOOL asCurves);
    // The character a code of the shown font stands for, as the grid draws
    // it (0xFFFF for none).
    WCHAR CharacterOf(int code) const;
    // The popup as a right click at (x, y) shows it (the caller destroys the
    // returned menu; its first submenu is the popup).
    HMENU BuildPopupMenu(int x, int y, HMENU* popup);
    void SetItemSize(int size);

    void BeginDrag(int index) override;
    void DrawItem(HDC dc, int index, BOOL selected, BOOL erase) override;
    std::string GetItemText(int) override { return std::string(); }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    int m_bDraggingSymbol = 0;
    int m_nFont = -1;
    CKString m_strRegKey;
    LOGFONTA m_logFont{};
    int m_bSymbolsOnly = 1;
    int m_bInsertAsCurves = 1;
    int m_nItemSize = 2;

private:
    int glyphHeight() const;
    void applyItemSize();
    void insertAtCentre();
    bool overDrawing(POINT screen, POINT* client) const;
};

class CSymbolsPage : public CPropertyPage {
    DECLARE_DYNCREATE(CSymbolsPage)
public:
    explicit CSymbolsPage(UINT templateId = 1793);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void SetSymbolFontsOnly(BOOL only);
    void OnFontChanged();

    CFontCombo m_FontCombo;
    CSymbolsGalleryView m_Symbols;
};
