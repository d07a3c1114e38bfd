// Four small pages of the Transformations bar that arrange the active
// document's selection: align, distribute and unify send one request to
// the selection per button; the operations page offers the combination and
// Boolean commands as buttons that follow their commands' states, and the
// "Leave Original Objects" preference.
#pragma once

#include "galleries/gallery_bars.h"

#include "controls/image_controls.h"
#include "mfc/propsheet.h"

struct IUnknown;

// What the three arranging pages share: picture buttons, each one flag.
class CArrangePage : public CPropertyPage {
public:
    struct Button {
        UINT control;
        DWORD flags;
        UINT bitmap;
    };
    CArrangePage(UINT templateId, const Button* buttons, int count, const char* caption);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
    // The request of one button.
    virtual void Press(DWORD flags) = 0;

protected:
    // AlignObjects(mode, flags, reference) on the active document's
    // selection; nothing (and the focus left alone) without one.
    void Request(int mode, DWORD flags, int reference);

    const Button* m_pButtons;
    int m_nButtons;
    const char* m_pCaption;
    CBitmapButtonEx m_Buttons[8];
};

class CAlignPage : public CArrangePage {
    DECLARE_DYNCREATE(CAlignPage)
public:
    explicit CAlignPage(UINT templateId = 1781);
    void Align(DWORD flags);
    void Press(DWORD flags) override { Align(flags); }
    void DoDataExchange(CDataExchange* pDX) override;
    int m_nReference = 0;
};

class CDistributePage : public CArrangePage {
    DECLARE_DYNCREATE(CDistributePage)
public:
    explicit CDistributePage(UINT templateId = 1785);
    void Distribute(DWORD flags);
    void Press(DWORD flags) override { Distribute(flags); }
    void DoDataExchange(CDataExchange* pDX) override;
    int m_nReference = 0;
    int m_nOrder = 0;
};

class CSizePage : public CArrangePage {
    DECLARE_DYNCREATE(CSizePage)
public:
    explicit CSizePage(UINT templateId = 1792);
    void Unify(DWORD flags);
    void Press(DWORD flags) override { Unify(flags); }
};

// The reference argument of a radio row: the selection's extent, the first
// selected object, the page.
int ArrangeReference(int row);

class COperationsPage : public CPropertyPage, public CGalleryPageEvents {
    DECLARE_DYNCREATE(COperationsPage)
public:
    explicit COperationsPage(UINT templateId = 1788);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnGallerySelectionChanged(IUnknown* document) override { UpdateCommandStates(document); }

    void UpdateCommandStates(IUnknown* document);
    void UpdateButtonState();
    void SyncLeaveOriginal();
    void OnLeaveOriginal();

    CButton m_Uncombine;
    CButton m_Combine;
    CBitmapButtonEx m_MarkCutter;
    CBitmapButtonEx m_Intersect;
    CBitmapButtonEx m_Trim;
    CBitmapButtonEx m_Weld;
    BOOL m_bLeaveOriginal = FALSE;

private:
    void documentStates(bool markCutterOnly);
};
