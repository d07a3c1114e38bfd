// Text styles list and the style sheet.
#include "dialogs/text_styles_dlg.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/interfaces/font_style.h"
#include "kmf/interfaces/styles.h"
#include "kmf/runtime/library.h"
#include "win/arith.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Lists the named text styles of the active document and lets the user create, edit or delete
// them. Creating and editing open a property sheet whose pages write each choice straight into a
// working style: a newly made one, or a copy of the style being edited. The pages borrow that
// style from the list dialog, which holds the reference until the sheet closes. On OK a new style
// stays in the table, while an edited copy is written back to its original; otherwise the working
// style is released. The list is refilled after each of these operations.
constexpr UINT kStrEditCaption = 2182, kStrNewCaption = 2183, kStrNewName = 2379, kStrNoParent = 2380,
               kStrRegular = 2381, kStrItalic = 2382, kStrBold = 2383, kStrBoldItalic = 2384;
constexpr int kIdFont = 1712, kIdSample = 1714, kIdSize = 1715, kIdStyle = 1716, kIdListText = 1718, kIdEdit = 1719,
              kIdList = 1720, kIdNew = 1721, kIdDelete = 1722, kIdWithout = 1723, kIdParent = 1724, kIdStyleText = 1725,
              kIdName = 1726, kIdWith = 1728;
// The font differs from the parent's; bold and italic differ from it.
constexpr DWORD kOwnFont = 0x84000000u, kOwnBoldItalic = 0x80300000u;
// This size is also an entry of the font page's size list, so a new style opens with that entry
// selected.
constexpr float kNewStyleSize = 36.0f;

// The local static is built on first use, so a describer can be installed at any point of
// start-up.
TextStyleDescriber& describer()
{
    static TextStyleDescriber d;
    return d;
}

// Gives an empty text when no describer is installed or there is no style, so callers need no
// check of their own.
CString describe(IMorFontStyle* style)
{
    return describer() && style ? describer()(style) : CString();
}

// The callers release the returned service after use and must allow for null.
IMorFontService* fontService()
{
    return static_cast<IMorFontService*>(KmfGetStockClassObject(CLSID_CFontService, IID_IMorFontService));
}

CString loaded(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

// Null stands for both a missing table and a failed lookup. Otherwise the caller owns the
// reference and has to release it.
IMorFontStyle* fontStyleOf(IMorStyleTable* table, LONG id)
{
    void* out = nullptr;
    if (!table || FAILED(table->GetStyle(id, &out, IID_IMorFontStyle))) return nullptr;
    return static_cast<IMorFontStyle*>(out);
}

IMorStyle* styleOf(IMorStyleTable* table, LONG id)
{
    void* out = nullptr;
    if (!table || FAILED(table->GetStyle(id, &out, IID_IMorStyle))) return nullptr;
    return static_cast<IMorStyle*>(out);
}

// QueryInterface adds a reference, so the result is released separately from the font style it
// came from.
IMorStyle* asStyle(IMorFontStyle* font)
{
    void* out = nullptr;
    if (!font || FAILED(font->QueryInterface(IID_IMorStyle, &out))) return nullptr;
    return static_cast<IMorStyle*>(out);
}

// The style table that owns a style object.
IMorStyleTable* tableOf(IMorFontStyle* font)
{
    IMorStyleTable* table = nullptr;
    if (IMorStyle* style = asStyle(font)) {
        // The table comes with its own reference, so the style can be released at once; the caller
        // releases the table.
        style->GetStyleTable(&table);
        style->Release();
    }
    return table;
}

// Every named text style of the table, in its order.
template <class F>
void forNamedStyles(IMorStyleTable* table, F&& each)
{
    // The enumeration state belongs to the table and is given back through FreeEnum once the loop
    // ends. Any result other than S_OK ends the loop, and entries without a name are passed over.
    tagMORSTYLEENUM* state = nullptr;
    if (!table || FAILED(table->CreateEnum(&state)) || !state) return;
    const char* name = nullptr;
    LONG id = -1;
    while (table->NextNamedStyle(state, &CLSID_CFontStyle, nullptr, &name, &id, nullptr) == S_OK)
        if (name) each(name, id);
    table->FreeEnum(state);
}

} // namespace

void SetTextStyleDescriber(TextStyleDescriber d)
{
    describer() = std::move(d);
}

IMorStyleTable* ActiveTextStyleTable()
{
    IMorDocument* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument)) || !document)
        return nullptr;
    IMorStyleTable* table = nullptr;
    // A failed call must not leave a pointer behind, because callers take any non-null table as
    // theirs to release.
    if (FAILED(document->GetStyleTable(&table))) table = nullptr;
    document->Release();
    return table;
}

// ---- style page -----------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTextStyleStylePage, CPropertyPage)

BEGIN_MESSAGE_MAP(CTextStyleStylePage, CPropertyPage)
ON_BN_CLICKED(kIdWith, OnWithParagraph)
ON_BN_CLICKED(kIdWithout, OnWithoutParagraph)
ON_CBN_SELCHANGE(kIdParent, OnParentChange)
END_MESSAGE_MAP()

CTextStyleStylePage::CTextStyleStylePage() : CPropertyPage(IDD) {}

void CTextStyleStylePage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kIdParent, m_Parent);
    DDX_Radio(pDX, kIdWith, m_nParagraph);
    DDX_Text(pDX, kIdName, m_strName);
    DDX_Text(pDX, kIdStyleText, m_strDescription);
}

BOOL CTextStyleStylePage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    IMorStyleTable* table = tableOf(m_pStyle);
    // Neither the style itself nor one based on it may become its parent.
    forNamedStyles(table, [&](const char* name, LONG id) {
        // m_nStyleId is the id in the table, which during an edit is the original's and not the
        // working copy's. The styles based on the original are therefore found and left out.
        if (table->IsStyleUsedBy(m_nStyleId, id) == 1) return;
        const int item = m_Parent.AddString(name);
        if (item >= 0) m_Parent.SetItemData(item, DWORD_PTR(id));
    });
    if (table) table->Release();
    // Inserted last but at position 0, so it leads the list and the styles start at row 1. Its
    // data of -1 is the same value that GetParentStyle gives for no parent.
    m_Parent.InsertString(0, loaded(kStrNoParent));
    m_Parent.SetItemData(0, DWORD_PTR(-1));
    const LONG parent = m_pStyle ? m_pStyle->GetParentStyle() : -1;
    // Row 0 stays selected when the parent is -1 or is not among the listed styles.
    int select = 0;
    for (int i = 1; i < m_Parent.GetCount(); ++i)
        if (LONG(m_Parent.GetItemData(i)) == parent) select = i;
    m_Parent.SetCurSel(select);
    // Selects the first radio button, which agrees with the paragraph page that both callers of
    // Setup ask for.
    m_nParagraph = 0;
    UpdateData(FALSE);
    describe();
    return TRUE;
}

BOOL CTextStyleStylePage::OnSetActive()
{
    // The font page may have changed the style since this page was last shown, so the description
    // is built again.
    describe();
    return CPropertyPage::OnSetActive();
}

void CTextStyleStylePage::describe()
{
    m_strDescription = ::describe(m_pStyle);
    // Only this control is written. UpdateData(FALSE) would also put the old m_strName over a name
    // the user has just typed.
    SetDlgItemText(kIdStyleText, m_strDescription);
}

void CTextStyleStylePage::OnWithParagraph()
{
    if (m_pSheet) m_pSheet->ShowParagraphPage(TRUE);
}

void CTextStyleStylePage::OnWithoutParagraph()
{
    if (m_pSheet) m_pSheet->ShowParagraphPage(FALSE);
}

void CTextStyleStylePage::OnParentChange()
{
    if (!m_pStyle) return;
    const int sel = m_Parent.GetCurSel();
    // Both the leading row and a missing selection detach the style from its parent.
    if (sel <= 0) {
        m_pStyle->SetParentStyle(-1);
    } else {
        const LONG id = LONG(m_Parent.GetItemData(sel));
        IMorStyleTable* table = tableOf(m_pStyle);
        // A parent that descends from this style would close a loop.
        if (!table || table->IsStyleUsedBy(m_nStyleId, id) == 1)
            m_Parent.SetCurSel(0);
        else
            m_pStyle->SetParentStyle(id);
        if (table) table->Release();
    }
    describe();
}

void CTextStyleStylePage::OnOK()
{
    // A page that was never shown has no window; m_strName then still holds the name given to
    // Setup.
    if (m_hWnd) UpdateData(TRUE);
    // The working style (new, or the copy being edited) takes the name; a
    // new one is published into the table's named styles.
    if (IMorStyle* style = asStyle(m_pStyle)) {
        style->SetName(m_strName);
        if (m_bNewStyle) style->SetPrivate(FALSE);
        style->Release();
    }
    CPropertyPage::OnOK();
}

// ---- font page ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTextStyleFontPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CTextStyleFontPage, CPropertyPage)
ON_CBN_SELCHANGE(kIdFont, OnFontChange)
ON_CBN_SELCHANGE(kIdStyle, OnStyleChange)
ON_CBN_SELCHANGE(kIdSize, OnSizeChange)
END_MESSAGE_MAP()

CTextStyleFontPage::CTextStyleFontPage() : CPropertyPage(IDD) {}

void CTextStyleFontPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, kIdSize, m_Size);
    DDX_Control(pDX, kIdStyle, m_Style);
    DDX_Control(pDX, kIdFont, m_Font);
}

BOOL CTextStyleFontPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_Sample.SubclassDlgItem(kIdSample, this);
    for (const char* size :
         {"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26", "28", "36", "48", "72"})
        m_Size.AddString(size);
    m_Font.FillFontList();
    const char* face = m_pStyle ? m_pStyle->GetFaceName() : nullptr;
    m_Font.SetCurSel(face ? m_Font.FindStringExact(-1, face) : -1);
    // Five characters leave room for sizes such as 100.5.
    m_Size.SendMessage(CB_LIMITTEXT, 5);
    const float size = m_pStyle ? m_pStyle->GetSize() : 0.0f;
    char text[32];
    int item = -1;
    // Whole sizes are looked up in the list, and what is not found is shown as text with one
    // decimal. So 12 selects its entry, 10.5 appears as "10.5", and 13, which is not listed,
    // appears as "13.0".
    if (size == std::floor(size)) {
        std::snprintf(text, sizeof text, "%i", int(size));
        item = m_Size.FindStringExact(-1, text);
    }
    m_Size.SetCurSel(item);
    if (item < 0) {
        std::snprintf(text, sizeof text, "%3.1f", double(size));
        m_Size.SetWindowText(text);
    }
    // Fills the style list and draws the sample for the first time, by the same path as a choice
    // made by the user.
    OnFontChange();
    return TRUE;
}

// The index of the font service is kept as item data, so it does not depend on the row. It is -1
// when no font is selected.
int CTextStyleFontPage::fontIndex() const
{
    const int sel = m_Font.GetCurSel();
    return sel < 0 ? -1 : int(m_Font.GetItemData(sel));
}

void CTextStyleFontPage::OnFontChange()
{
    const int index = fontIndex();
    if (m_pStyle && index >= 0) {
        m_pStyle->SetFaceByIndex(index);
        // Only a style with a parent needs the mark that its font is its own; without a parent
        // there is nothing to differ from.
        if (m_pStyle->GetParentStyle() != -1) m_pStyle->SetFlags(m_pStyle->GetFlags() | kOwnFont);
    }
    fillStyles();
    refreshSample();
}

void CTextStyleFontPage::fillStyles()
{
    m_Style.ResetContent();
    // Entries in the order regular, italic, bold, bold italic; their data
    // are the style bits.
    const DWORD bits[4] = {0, FONTSTYLE_ITALIC, FONTSTYLE_BOLD, FONTSTYLE_BOLD | FONTSTYLE_ITALIC};
    // The general names are the fallback; a name reported by the font for the same bits replaces
    // them. A font that calls its bold style "Heavy" shows "Heavy" in the third entry.
    CString names[4] = {loaded(kStrRegular), loaded(kStrItalic), loaded(kStrBold), loaded(kStrBoldItalic)};
    const int index = fontIndex();
    if (IMorFontService* service = index >= 0 ? fontService() : nullptr) {
        const int count = service->GetStyleCount(index);
        for (int n = 0; n < count; ++n) {
            // The zeroed buffer has one extra byte, so the name stays terminated even at full
            // length.
            char name[FONTSTYLE_NAME_SIZE + 1] = {};
            int attributes = 0;
            if (FAILED(service->GetStyleInfo(index, n, name, &attributes)) || !name[0]) continue;
            // Other attribute bits are ignored. If two of the font's styles share the same bold
            // and italic bits, the later one gives the name.
            const DWORD b = DWORD(attributes) & (FONTSTYLE_BOLD | FONTSTYLE_ITALIC);
            for (int e = 0; e < 4; ++e)
                if (bits[e] == b) names[e] = name;
        }
        service->Release();
    }
    for (int e = 0; e < 4; ++e) {
        const int item = m_Style.AddString(names[e]);
        // The bits are stored at the row AddString returned, so OnStyleChange reads the right ones
        // wherever the entry landed.
        if (item >= 0) m_Style.SetItemData(item, bits[e]);
    }
    m_Style.SetCurSel(0);
}

void CTextStyleFontPage::OnStyleChange()
{
    const int sel = m_Style.GetCurSel();
    if (m_pStyle && sel >= 0) {
        DWORD flags = m_pStyle->GetFlags();
        if (m_pStyle->GetParentStyle() != -1) flags |= kOwnBoldItalic;
        // Both bits are cleared before the new ones go in; otherwise going from bold italic to
        // italic would leave bold set.
        flags = (flags & ~DWORD(FONTSTYLE_BOLD | FONTSTYLE_ITALIC)) | DWORD(m_Style.GetItemData(sel));
        m_pStyle->SetFlags(flags);
    }
    refreshSample();
}

void CTextStyleFontPage::OnSizeChange()
{
    const int sel = m_Size.GetCurSel();
    if (m_pStyle && sel >= 0) {
        CString text;
        // The text is taken from the list entry because the combo's edit field still shows the old
        // value while CBN_SELCHANGE is handled.
        m_Size.GetLBText(sel, text);
        m_pStyle->SetSize(float(std::atof(text)));
    }
    refreshSample();
}

void CTextStyleFontPage::refreshSample()
{
    const int index = fontIndex();
    // Without a style, a chosen font or an attached sample window there is nothing to draw, and
    // the sample keeps its last look.
    if (!m_pStyle || index < 0 || !m_Sample.m_hWnd) return;
    IMorFontService* service = fontService();
    if (!service) return;
    const float size = m_pStyle->GetSize();
    const BYTE charset = KmfGetUserDefaultCharSet();
    LOGFONTA lf{};
    // Only the bold and italic bits are passed on; the marks for differences from the parent share
    // the same flags and are masked out.
    if (SUCCEEDED(service->GetLogFont(index, nullptr, int(m_pStyle->GetFlags() & (FONTSTYLE_BOLD | FONTSTYLE_ITALIC)),
                                      size, charset, -1, &lf))) {
        HDC dc = ::GetDC(m_hWnd);
        const int dpi = dc ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc) ::ReleaseDC(m_hWnd, dc);
        // The size is taken in tenths of a point, hence 720 and not 72, so fractions survive. At
        // 96 dpi, 10.5 points give 105 * 96 / 720 = 14 and a height of -14; the minus sign asks
        // for character height without internal leading.
        lf.lfHeight = -::MulDiv(int(std::lround(size * 10.0f)), dpi, 720);
        m_Sample.SetLogFont(lf);
        m_Sample.Invalidate();
        m_Sample.UpdateWindow();
    }
    service->Release();
}

// ---- paragraph page and sheet ---------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTextStyleParPage, CPropertyPage)

CTextStyleParPage::CTextStyleParPage() : CPropertyPage(IDD) {}

IMPLEMENT_DYNAMIC(CTextStyleNewSheet, CPropertySheet)

CTextStyleNewSheet::CTextStyleNewSheet(UINT captionId, CWnd* parent, UINT firstPage)
    : CPropertySheet(nullptr, parent, firstPage)
{
    m_strCaption.LoadString(captionId);
}

// Has to run once before DoModal, since it adds the pages. The style pointer is stored without a
// new reference, so the caller must keep the style alive until the sheet has closed. While
// editing, style is the copy but id is the original's.
void CTextStyleNewSheet::Setup(BOOL newStyle, BOOL paragraph, IMorFontStyle* style, LONG id, const char* name)
{
    m_StylePage.m_bNewStyle = newStyle;
    m_StylePage.m_pStyle = style;
    m_StylePage.m_nStyleId = id;
    m_StylePage.m_strName = name ? name : "";
    m_StylePage.m_pSheet = this;
    m_FontPage.m_nStyleId = id;
    m_FontPage.m_pStyle = style;
    m_bParagraph = paragraph;
    AddPage(&m_StylePage);
    AddPage(&m_FontPage);
    if (paragraph) AddPage(&m_ParPage);
}

void CTextStyleNewSheet::ShowParagraphPage(BOOL on)
{
    // The values are compared as bool because any nonzero BOOL means on. Clicking the radio button
    // already chosen then neither adds the page twice nor removes an absent one.
    if (bool(on) == bool(m_bParagraph)) return;
    m_bParagraph = on;
    if (on)
        AddPage(&m_ParPage);
    else
        RemovePage(&m_ParPage);
}

// ---- list dialog ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CTextStylesDlg, CDialog)
ON_BN_CLICKED(kIdNew, OnNew)
ON_BN_CLICKED(kIdEdit, OnEdit)
ON_LBN_DBLCLK(kIdList, OnEdit)
ON_BN_CLICKED(kIdDelete, OnDelete)
ON_LBN_SELCHANGE(kIdList, OnSelChange)
END_MESSAGE_MAP()

CTextStylesDlg::CTextStylesDlg(CWnd* parent) : CDialog(IDD, parent) {}

void CTextStylesDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kIdEdit, m_Edit);
    DDX_Control(pDX, kIdDelete, m_Delete);
    DDX_Control(pDX, kIdList, m_List);
    DDX_Text(pDX, kIdListText, m_strDescription);
}

BOOL CTextStylesDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    FillList();
    return TRUE;
}

void CTextStylesDlg::FillList()
{
    m_List.ResetContent();
    IMorStyleTable* table = ActiveTextStyleTable();
    forNamedStyles(table, [&](const char* name, LONG id) {
        const int item = m_List.AddString(name);
        // The style id travels with the row, and the other handlers find the style through it and
        // not by its name.
        if (item >= 0) m_List.SetItemData(item, DWORD_PTR(id));
    });
    if (table) table->Release();
    const BOOL any = m_List.GetCount() > 0;
    m_Edit.EnableWindow(any);
    m_Delete.EnableWindow(any);
    // In an empty list this selects nothing, and describe() then clears the text.
    m_List.SetCurSel(0);
    describe();
}

void CTextStylesDlg::describe()
{
    m_strDescription.Empty();
    const int sel = m_List.GetCurSel();
    // The table is fetched only for a real selection; with a null table fontStyleOf gives null and
    // the description stays empty.
    IMorStyleTable* table = sel >= 0 ? ActiveTextStyleTable() : nullptr;
    if (IMorFontStyle* style = fontStyleOf(table, LONG(m_List.GetItemData(sel)))) {
        m_strDescription = ::describe(style);
        style->Release();
    }
    if (table) table->Release();
    SetDlgItemText(kIdListText, m_strDescription);
}

void CTextStylesDlg::OnSelChange()
{
    describe();
}

void CTextStylesDlg::OnNew()
{
    IMorStyleTable* table = ActiveTextStyleTable();
    IMorFontService* service = table ? fontService() : nullptr;
    LONG id = -1;
    IMorStyle* made = nullptr;
    // The working style exists while the sheet shows, so the pages edit it;
    // OK names it, Cancel lets it go.
    if (service && service->GetFontCount() > 0 &&
        SUCCEEDED(service->CreateFontStyle(0, table, nullptr, 0, kNewStyleSize, KmfGetUserDefaultCharSet(), -1, &id,
                                           &made)) &&
        made) {
        IMorFontStyle* style = fontStyleOf(table, id);
        CTextStyleNewSheet sheet(kStrNewCaption, this);
        sheet.Setup(TRUE, TRUE, style, id, loaded(kStrNewName));
        // If the font interface could not be had, the sheet is not shown and the new style is
        // dropped as after Cancel.
        const bool ok = style && sheet.DoModal() == IDOK;
        if (style) style->Release();
        made->Release();
        // The interface pointers are released first, then the table's hold on the id. After OK
        // that hold is kept, which leaves the new style in the table.
        if (!ok) table->ReleaseStyle(id);
    }
    if (service) service->Release();
    if (table) table->Release();
    FillList();
}

void CTextStylesDlg::OnEdit()
{
    const int sel = m_List.GetCurSel();
    IMorStyleTable* table = sel >= 0 ? ActiveTextStyleTable() : nullptr;
    if (!table) return;
    const LONG id = LONG(m_List.GetItemData(sel));
    LONG copyId = -1;
    IMorStyle* copy = nullptr;
    IMorStyle* edited = styleOf(table, id);
    // The sheet works on a copy, so Cancel leaves the original and the styles based on it
    // untouched.
    if (edited && SUCCEEDED(table->CopyStyle(nullptr, id, TRUE, &copyId, &copy)) && copy) {
        IMorFontStyle* working = fontStyleOf(table, copyId);
        const char* name = nullptr;
        edited->GetName(&name);
        CTextStyleNewSheet sheet(kStrEditCaption, this);
        // The original's id goes with the copy on purpose: the parent list has to leave out the
        // original and its descendants, and those are not based on the copy.
        sheet.Setup(FALSE, TRUE, working, id, name);
        if (working && sheet.DoModal() == IDOK) {
            tagMORSTYLEDESC* description = nullptr;
            if (SUCCEEDED(copy->GetDescription(&description)) && description) {
                // The original object is refilled and keeps its id, so whatever refers to it by
                // that id sees the new settings.
                edited->InitFromDescription(description, nullptr);
                // The styles based on it follow.
                table->ResolveStyles(&CLSID_CFontStyle, nullptr);
            }
        }
        if (working) working->Release();
    }
    if (copy) copy->Release();
    if (edited) edited->Release();
    // The copy is given up after OK and Cancel alike. An id of -1 means that no copy was made.
    if (copyId != -1) table->ReleaseStyle(copyId);
    table->Release();
    FillList();
}

void CTextStylesDlg::OnDelete()
{
    const int sel = m_List.GetCurSel();
    IMorStyleTable* table = sel >= 0 ? ActiveTextStyleTable() : nullptr;
    if (!table) return;
    const LONG id = LONG(m_List.GetItemData(sel));
    if (IMorStyle* style = styleOf(table, id)) {
        // Objects that still use it keep it, unnamed.
        if (style->GetUseCount() > 1) style->SetName(nullptr);
        style->Release();
        // Gives up the table's hold on the id, after the interface pointer obtained above has been
        // released.
        table->ReleaseStyle(id);
    }
    table->Release();
    FillList();
}
