// What the object-style pages share: the dialogs seam, the type and level
// conversions, Apply and Use from Object through the document command group,
// and the routing of picks and applied colours to the pages.
#include "galleries/style_pages.h"

#include "kmf/interfaces/document.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"

#include <memory>

namespace {

// Carries commands from the gallery pages to the active document and values from the document back
// to the pages. Apply and Use from Object fetch the document's UI manager and group row through
// documentGroup, invoke items there and hand the focus to the main window. In the other direction
// a pick or an applied colour looks up a page by number and sets its value if that page exists.
// Those numbers are the ones RegisterStylePageClasses ties to the page classes.
GalleryPageDialogs g_dialogs;

// {D0A0A0F3-9672-11D2-ACE1-004F4E01A52F}
const GUID kDocumentGroup = {0xD0A0A0F3, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
constexpr int kPickTargetItem = 131;
constexpr int kStartPickItem = 130;

// The combo's order: None, Solid, Linear, Conical, Radial, Rectangular,
// Cross-shaped, Flexible, Bitmap.
constexpr int kTypeOfIndex[9] = {0, 1, 2, 4, 3, 6, 5, 7, 8};

// The active document's UI manager and the document group's row; null without a document.
IMorUIManager* documentGroup(int* row, HRESULT* failure)
{
    IMorDocument* document = nullptr;
    const HRESULT hr = KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument);
    // A call that succeeds without giving a document counts as E_FAIL; failure reports on fetching
    // the document, not on the steps below.
    if (failure) *failure = FAILED(hr) ? hr : (document ? S_OK : E_FAIL);
    if (FAILED(hr) || !document) return nullptr;
    IMorUIManager* ui = nullptr;
    document->GetUIManager(&ui);
    document->Release();
    if (!ui) return nullptr;
    *row = -1;
    if (FAILED(ui->FindGroup(kDocumentGroup, row)) || *row < 0) {
        ui->Release();
        return nullptr;
    }
    // The caller owns this reference and must release it.
    return ui;
}

template <class Page>
Page* pageOf(UINT n)
{
    // Null when the window is missing or is of another page class, so callers test the result.
    return dynamic_cast<Page*>(GetGalleryWindow(n));
}

template <class Page>
std::unique_ptr<CPropertyPage> make(UINT, UINT)
{
    return std::make_unique<Page>();
}

} // namespace

void SetGalleryPageDialogs(const GalleryPageDialogs* dialogs)
{
    g_dialogs = dialogs ? *dialogs : GalleryPageDialogs{};
}

const GalleryPageDialogs& GalleryDialogs()
{
    return g_dialogs;
}

int FillTypeOfComboIndex(int index)
{
    // Index 4 (Radial) gives type 3; index 0 and anything outside 1 to 8 give 0.
    return index >= 1 && index <= 8 ? kTypeOfIndex[index] : 0;
}

int ComboIndexOfFillType(int type)
{
    for (int i = 0; i < 9; ++i)
        if (kTypeOfIndex[i] == type) return i;
    return 0;
}

// The single-precision 2.55 (2.5499999523...), the arithmetic in double, so
// that 50 % gives 127 and the grey 127 gives 50 %.
constexpr double kLevelFactor = double(2.55f);

int GreyOfTransparencyLevel(int level)
{
    // Level 50 is 127.4999976, plus 0.5 is 127.9999976, cut to 127; an exact 2.55 would reach 128.
    return int(double(level) * kLevelFactor + 0.5);
}

int TransparencyLevelOfGrey(int grey)
{
    return int(double(grey) / kLevelFactor + 0.5);
}

CStylePageBase::CStylePageBase(UINT templateId, int applyItem, int pickKind)
    : CPropertyPage(templateId), m_nApplyItem(applyItem), m_nPickKind(pickKind)
{}

BOOL CStylePageBase::OnSetActive()
{
    UpdateBarTitle(this);
    return CPropertyPage::OnSetActive();
}

void CStylePageBase::FocusMain()
{
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) ::SetFocus(main->m_hWnd);
}

HRESULT CStylePageBase::ApplyToSelection()
{
    int row = -1;
    HRESULT failure = S_OK;
    IMorUIManager* ui = documentGroup(&row, &failure);
    if (!ui) return failure;
    ui->InvokeItem(row, m_nApplyItem);
    ui->Release();
    return 0;
}

BOOL CStylePageBase::OnApply()
{
    ApplyToSelection();
    FocusMain();
    return TRUE;
}

void CStylePageBase::OnUseFromObject()
{
    int row = -1;
    IMorUIManager* ui = documentGroup(&row, nullptr);
    if (!ui) return;
    // The kind of pick is handed over before the pick starts.
    ui->ExecuteItem(row, kPickTargetItem, m_nPickKind, 0);
    ui->InvokeItem(row, kStartPickItem);
    ui->Release();
    FocusMain();
}

void RegisterStylePageClasses()
{
    // These numbers must agree with kPageOfKind and with the pages ShowAppliedColor asks for.
    SetGalleryPageClass(0, make<CFillStylePage>);
    SetGalleryPageClass(1, make<CPenStylePage>);
    SetGalleryPageClass(2, make<CTransparencyPage>);
    SetGalleryPageClass(3, make<CShadowPage>);
}

void SetPageStyleFromPick(int kind, int styleId, IUnknown* document)
{
    // Kinds run from 1 to 4, so entry 0 is filler; kinds 3 and 4 cross over to pages 3 (shadow)
    // and 2 (transparency).
    static constexpr UINT kPageOfKind[5] = {16, 0, 1, 3, 2};
    if (kind < 1 || kind > 4) return;
    if (auto* page = pageOf<CStylePageBase>(kPageOfKind[kind])) page->SetFromStyle(styleId, document);
}

void ShowAppliedColor(const COLORREF* colour, BOOL pen)
{
    if (pen) {
        auto* page = pageOf<CPenStylePage>(1);
        if (!page) return;
        // Starts from the page's current pen so that its other attributes survive the colour
        // change.
        CLineValue value(page->Pen());
        value.m_bNoPen = colour ? 0 : 1;
        if (colour) value.m_Color = CColor(*colour);
        page->SetPenColor(&value);
        return;
    }
    auto* page = pageOf<CFillStylePage>(0);
    if (!page) return;
    CFillValue value;
    value.m_nType = colour ? FILL_SOLID : FILL_NONE;
    if (colour) value.m_Color = CColor(*colour);
    page->SetFill(&value);
}
