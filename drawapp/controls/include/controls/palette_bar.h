// The colour strip docked at the main frame's bottom: the colours of one
// palette of the active document as small cells after a no-colour swatch,
// two scroll buttons and an options button with the palette menu. A click
// applies a colour to the selection, a double click opens the colour mixer,
// colours are dragged out and dropped in (a drag within the bar moves one).
#pragma once

#include "controls/image_controls.h"
#include "controls/repeat_button.h"
#include "controls/style_drops.h"
#include "mfc/dock.h"

class CKWPalette;
class CKWDoc;

// What the bar asks of the program above it; the program installs these at
// its start. Until then a click applies nothing and the menu switches nothing.
struct PaletteBarServices {
    // A colour for the selection (null: none); leftButton 1 or 0.
    void (*applyColor)(const COLORREF* colour, BOOL leftButton);
    // Palette n of the active document becomes its active one (and is shown).
    void (*setActivePalette)(int n);
    // The palette's entries changed here: the Colors page shows them again.
    void (*paletteEdited)();
    // The colour mixer on palette n, colour c selected; without it the
    // bar's "&Colors..." is greyed and a double click does nothing.
    void (*showColorMixer)(int palette, int colour);
};
void SetPaletteBarServices(const PaletteBarServices* services); // null: none

class CPaletteBar : public CDialogBar {
public:
    static constexpr UINT kTemplate = 1818;
    static constexpr UINT kBarId = 59444;
    static constexpr UINT kScrollLeftId = 2098, kScrollRightId = 2100, kOptionsId = 45305;
    static constexpr UINT kColorsCommand = 20232;
    static constexpr UINT kFirstPaletteCommand = 1324, kLastPaletteCommand = 1423;
    static constexpr int kHeight = 23;

    CPaletteBar();
    ~CPaletteBar() override;
    CPaletteBar(const CPaletteBar&) = delete;
    CPaletteBar& operator=(const CPaletteBar&) = delete;

    // The dialog bar of template 1818 with its buttons and its drop target.
    BOOL Create(CWnd* parent, UINT style, UINT id = kBarId);
    void SetPalette(int nPalette);
    void ShowActivePalette();
    void Clear();

    // Always the dock site's width by 23.
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    // The buttons are never enabled or disabled by command routing.
    void OnUpdateCmdUI(CFrameWnd*, BOOL) override {}

    // The palette index under a client point, or -1.
    int HitTest(CPoint point) const;
    // Cell k's rectangle (k counted from the first visible cell).
    static CRect CellRect(int k) { return CRect(26 + 12 * k, 2, 39 + 12 * k, 15); }
    static CRect SwatchRect() { return CRect(14, 2, 27, 15); }
    CRect StripRect() const { return CRect(26, 2, 12 * m_nVisible + 27, 15); }
    // One step (page FALSE) or half the visible cells of scroll button id.
    void Scroll(UINT buttonId, BOOL page);
    // The options button's menu (the caller destroys it), or null without a
    // document or without the menu resource.
    HMENU CreatePaletteMenu() const;
    // Moves the drop highlight to palette index cell (-1: none).
    void SetDropHighlight(int cell);

    CKWPalette* Palette() const { return m_pPalette; }
    int PaletteIndex() const { return m_nPalette; }
    int FirstVisible() const { return m_nFirst; }
    int VisibleCells() const { return m_nVisible; }
    int ColorCount() const { return m_nCount; }
    int DropHighlight() const { return m_nDropHighlight; }
    CRepeatBitmapButton& ScrollLeftButton() { return m_scrollLeft; }
    CRepeatBitmapButton& ScrollRightButton() { return m_scrollRight; }
    CBitmapButtonEx& OptionsButton() { return m_options; }

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

private:
    // The drop side: the drag-over answer, the leave and the colour drop.
    class DropReceiver : public CControlStyleDrop {
    public:
        explicit DropReceiver(CPaletteBar* bar) : m_bar(bar) {}
        DWORD OnDragOver(POINT screen, DWORD standard) override;
        void OnDragLeave() override;
        void OnDropColorAt(const CColor& colour, BOOL noColor, POINT screen) override;

    private:
        CPaletteBar* m_bar;
    };

    int onCreate();
    void layout();
    void paint(HDC dc);
    void eraseBackground(HDC dc);
    void drawHighlight(int cell);
    void onLButtonDown(CPoint point);
    void onMouseMove(CPoint point);
    void onLButtonUp(CPoint point);
    void onRButtonUp(CPoint point);
    void onOptions();
    void dropColor(const CColor& colour, BOOL noColor, CPoint client);
    void showMixer(int colour) const;

    DropReceiver m_dropReceiver{this};
    void* m_dropRegistration = nullptr;
    CKWPalette* m_pPalette = nullptr;
    int m_nPalette = 0;
    CRepeatBitmapButton m_scrollLeft;
    CRepeatBitmapButton m_scrollRight;
    CBitmapButtonEx m_options;
    RECT m_rcSwatch{14, 2, 27, 15};
    int m_nFirst = 0;
    int m_nVisible = 0;
    int m_nCount = 0;
    int m_bCellPressed = 0;
    int m_bSwatchPressed = 0;
    int m_bOwnDrag = 0;
    int m_nPressed = 0;
    int m_nDropHighlight = -1;
};

// The core's active document as a drawing, or null.
CKWDoc* ActiveDrawingDocument();
