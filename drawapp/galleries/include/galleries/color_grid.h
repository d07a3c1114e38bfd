// The colour grid: the colours of one palette of the active document as
// square swatches, clicks reported to the parent (1144 left, 1145 right,
// wParam a COLORREF* or null for the no-colour cell), colours dragged out
// and dropped in (a drag inside the grid moves its entry).
#pragma once

#include "galleries/gallery_list.h"
#include "galleries/style_drag.h"

class CKWDoc;
class CKWPalette;
class CColorsGalleryView;

// Where the grid finds the active document and tells that palette entries
// changed (the main frame's palette bar); kdraw installs them at start-up.
struct ColorGridServices {
    CKWDoc* (*activeDocument)() = nullptr;
    void (*paletteChanged)() = nullptr;
};
void SetColorGridServices(const ColorGridServices* services); // null: none
const ColorGridServices& ColorGridServicesOf();

class CColorGridDropTarget : public CStyleDropTarget {
public:
    explicit CColorGridDropTarget(CColorsGalleryView* owner) : m_pOwner(owner) {}
    STDMETHODIMP DragLeave() override;
    DWORD GetDropEffect(POINTL* point, DWORD keys) override;
    int OnDropColor(CColor* colour, int* noColor, POINTL* point, const char* name) override;
    CColorsGalleryView* m_pOwner;
};

class CColorsGalleryView : public CGalleryListWnd {
public:
    static constexpr UINT kLeftClick = WM_USER + 120;
    static constexpr UINT kRightClick = WM_USER + 121;

    CColorsGalleryView();
    ~CColorsGalleryView() override;

    // Palette n of the active document; n must exist.
    void SetPalette(int n);
    void ShowDocumentPalette();
    void ClearPalette();
    void SetCurSel(int n);
    void SelectCell(int n);
    int GetCurSel() const { return m_nSelected; }
    COLORREF GetItemColor(int n) const;
    void SetSelectedColor(CColor* colour);
    BOOL IsColorCellAt(int x, int y) const;
    void TrackDropFeedback(int x, int y);
    void InvertCellFrame(int n);
    void InsertDroppedColor(CColor* colour, BOOL noColor, CPoint client);

    void DrawItem(HDC dc, int index, BOOL selected, BOOL erase) override;
    std::string GetItemText(int index) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    CColorGridDropTarget m_dropTarget;
    CKWPalette* m_pPalette = nullptr;
    int m_bNoColorCell = 1;
    int m_bShift = 0;
    int m_bSelectOnClick = 0;
    int m_nPalette = 0;
    int m_bLeftPending = 0;
    int m_bRightPending = 0;
    int m_bDraggingOwn = 0;
    int m_bDragColors = 1;
    int m_nPressed = -1;
    int m_nDropHover = -1;

private:
    CColor* entryOf(int cell) const;
    void report(UINT message, int cell);
};
