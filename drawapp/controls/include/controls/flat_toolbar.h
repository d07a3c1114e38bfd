// The drawing application's toolbars: buttons painted flat (a frame only
// under the pointer, pressed or checked), custom-draw notices to the parent,
// and up to three flyout buttons whose held press opens a strip of images,
// one per tool of a family; the chosen image becomes the button's.
#pragma once

#include "mfc/bars.h"
#include "mfc/gdiobj.h"

#include <cstdint>
#include <vector>

class CToolBarEx;

// The pop-up strip of a flyout button's images.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
class CFlyoutWnd : public CWnd {
public:
    CFlyoutWnd() = default;
    ~CFlyoutWnd() override;
    BOOL Create(int x, int y, int firstImage, int lastImage, CToolBarEx* owner);
    int FirstImage() const { return m_nFirst; }
    int LastImage() const { return m_nLast; }
    // The cell of image first + i, in client coordinates.
    static CRect CellRect(int i);
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    static int HotImage();

private:
    void paint();
    int cellAt(CPoint point) const;
    CToolBarEx* m_pOwner = nullptr;
    int m_nFirst = 0, m_nLast = -1;
};
#pragma GCC diagnostic pop

struct FlyoutSlot {
    UINT nTimer = 0;
    int nPressed = -1;
    int nButton = -1;
    int nFirst = 0, nLast = -1;
    int nChoice = 0;
};

class CToolBarEx : public CToolBar {
    DECLARE_DYNAMIC(CToolBarEx)
public:
    CToolBarEx();
    ~CToolBarEx() override;
    // The parent given here is the target of the custom-draw notices.
    BOOL Create(CWnd* pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP, UINT nID = AFX_IDW_TOOLBAR);
    BOOL CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                  DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, CRect rcBorders = CRect(),
                  UINT nID = AFX_IDW_TOOLBAR);

    BOOL SetFlyoutButton1(int button, int firstImage, int lastImage)
    {
        return SetFlyoutButton(0, button, firstImage, lastImage);
    }
    BOOL SetFlyoutButton2(int button, int firstImage, int lastImage)
    {
        return SetFlyoutButton(1, button, firstImage, lastImage);
    }
    BOOL SetFlyoutButton3(int button, int firstImage, int lastImage)
    {
        return SetFlyoutButton(2, button, firstImage, lastImage);
    }
    void SetFlyoutImage1(int offset) { SetFlyoutImage(0, offset); }
    void SetFlyoutImage2(int offset) { SetFlyoutImage(1, offset); }
    void SetFlyoutImage3(int offset) { SetFlyoutImage(2, offset); }
    // The image offset a flyout button shows: the sub-tool last chosen there.
    int GetFlyoutImage1() const { return GetFlyoutImage(0); }
    int GetFlyoutImage2() const { return GetFlyoutImage(1); }
    int GetFlyoutImage3() const { return GetFlyoutImage(2); }
    void ShowFlyout1(int button) { ShowFlyout(0, button); }
    void ShowFlyout2(int button) { ShowFlyout(1, button); }
    void ShowFlyout3(int button) { ShowFlyout(2, button); }
    void OnFlyoutChoice(int offset);

    void OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The buttons' size plus the non-client room (NonClientRoom).
    CSize CalcDynamicLayout(int nLength, DWORD dwMode) override;
    // What WM_NCCALCSIZE moves the client by: 4 right (6 down when
    // vertical), and the gripper's room when docked.
    CSize NonClientRoom(BOOL bHorz) const;
    static constexpr int kGripperRoom = 8;

    // The toolbar's image list, or a temporary one made from its bitmap
    // (then TempImageList() is set and the caller destroys it).
    HIMAGELIST GetImageList();
    BOOL TempImageList() const { return m_bTempImages; }
    void DrawDisabledImage(HDC dc, const CRect& rect);
    void DrawSeparator(HDC dc, const CRect& rect);

    const FlyoutSlot& Slot(int i) const { return m_Slots[i]; }
    CFlyoutWnd* Flyout(int i) const { return m_pFlyouts[i]; }
    int OpenFlyout() const { return m_nOpenFlyout; }
    int HotButton() const { return m_nHot; }
    COLORREF LightColor() const { return m_clrLight; }
    BOOL IsHorizontal() const;

    BOOL m_bFlat = TRUE;
    BOOL m_bGripper = TRUE;
    FlyoutSlot m_Slots[3];

protected:
    BOOL SetFlyoutButton(int slot, int button, int firstImage, int lastImage);
    void SetFlyoutImage(int slot, int offset);
    int GetFlyoutImage(int slot) const { return m_Slots[slot].nChoice; }
    void ShowFlyout(int slot, int button);
    void HideFlyouts();
    void ReadColors();
    void ComputeOffsets();
    void PaintFlat();
    void HotTrack(CPoint point);
    void OnHoldTimer(int slot);
    LRESULT CustomDraw(DWORD stage, HDC dc, const RECT& rc, DWORD_PTR item, UINT state);
    void DrawGripper(HDC dc);

private:
    int m_nOffsetX = 0, m_nOffsetY = 0;
    COLORREF m_clrFace = 0, m_clrHighlight = 0, m_clrShadow = 0, m_clrLight = 0;
    int m_nHot = -1;
    UINT m_nHoverTimer = 0;
    std::vector<UINT> m_SavedStyles;
    HWND m_hCustomDraw = nullptr;
    BOOL m_bTempImages = FALSE;
    CFont m_Font;
    int m_nOpenFlyout = -1;
    CFlyoutWnd* m_pFlyouts[3] = {nullptr, nullptr, nullptr};
    // The disabled images' scratch pixels, kept from paint to paint.
    bool disabledScratch(int w, int h);
    void freeDisabledScratch();
    HDC m_disabledDc = nullptr;
    HBITMAP m_disabledBitmap = nullptr;
    HGDIOBJ m_disabledOld = nullptr;
    uint32_t* m_disabledBits = nullptr;
    CSize m_disabledSize{0, 0};
    std::vector<unsigned char> m_imageMask;
};

// The main frame's toolbars: one that may be held at a fixed size, and the
// menu of the application's toolbars on a right click.
class CMainToolBar : public CToolBarEx {
public:
    CMainToolBar() = default;
    ~CMainToolBar() override = default;
    void SetFixedSize(int cx, int cy);
    BOOL HasFixedSize() const { return m_bFixedSize; }
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
    CSize CalcDynamicLayout(int nLength, DWORD dwMode) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    CSize m_FixedSize{0, 0};
    BOOL m_bFixedSize = FALSE;
};
