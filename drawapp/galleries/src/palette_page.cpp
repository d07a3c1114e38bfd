// The mixer's palette part and the palette dialogs (see palette_page.h).
#include "galleries/palette_page.h"

#include "controls/palette_bar.h"
#include "shell/draw_helpers.h"

#include "kmf/document/kw_doc.h"
#include "kmf/runtime/color.h"
#include "kmf/runtime/file_dialogs.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/runtime/kw_palette.h"
#include "mfc/app.h"
#include "win/user.h"

#include <cstring>
#include <string>

namespace {

constexpr int kNew = 1437, kLoad = 1436, kSave = 1443, kDelete = 1440, kRename = 1442, kAddColor = 1434,
              kDeleteColor = 1441, kList = 1439, kFrame = 1435;
constexpr int kNewNameEdit = 1444, kDeriveList = 1282, kRgb = 1601, kCmyk = 1598, kHsb = 1599, kHsl = 1600;
constexpr int kRenameEdit = 1438;
constexpr UINT kStrNameExists = 2048, kStrCannotAdd = 2049, kStrLoad = 2051, kStrDeleteColor = 2052,
               kStrDeleteColorCaption = 2053, kStrDeletePalette = 2054, kStrDeletePaletteCaption = 2055,
               kStrSave = 2056, kStrEmpty = 2060, kStrRenameExists = 2101;
constexpr DWORD kPaletteFileFlags = 96;
constexpr const char* kFileKey = "OpenSaveDlgs\\PaletteCopyPaste";

// The 16 basic colours of a palette made from "Empty".
constexpr COLORREF kBasicColours[16] = {0x000000, 0xFFFFFF, 0xC0C0C0, 0x808080, 0x0000FF, 0x000080, 0x00FFFF, 0x008080,
                                        0x00FF00, 0x008000, 0xFFFF00, 0x808000, 0xFF0000, 0x800000, 0xFF00FF, 0x800080};

CString text(UINT id)
{
    CString s;
    s.LoadString(id);
    return s;
}

// The core exports the drawing's members but not its type information, which
// the sanitizer's dynamic type check of a member call would need.
__attribute__((no_sanitize("vptr"))) int paletteCount(CKWDoc* doc)
{
    return doc ? doc->GetNumPalettes() : 0;
}

__attribute__((no_sanitize("vptr"))) CKWPalette* paletteOf(CKWDoc* doc, int n)
{
    return doc ? doc->GetPalette(n) : nullptr;
}

// Returns a copy, so the text no longer depends on the palette. A null palette gives an empty
// name.
std::string nameOf(CKWPalette* palette)
{
    return palette ? std::string(static_cast<const char*>(palette->GetName())) : std::string();
}

// Adds each palette's name to the combo, in list order, under a read lock.
__attribute__((no_sanitize("vptr"))) void AddPaletteNameToList(CKWDoc* doc, CComboBox& list)
{
    CStdServer* server = doc ? doc->GetPaletteServer() : nullptr;
    if (!server) return;
    KDBELockForRead(server);
    // Combo position i has to stay equal to document palette i, because the page's handlers pass
    // GetCurSel straight to paletteOf, deletePalette and addColor. A combo that sorted its entries
    // would make them act on the wrong palette.
    for (int i = 0, n = doc->GetNumPalettes(); i < n; ++i) list.AddString(nameOf(doc->GetPalette(i)).c_str());
    KDBEUnlock(server);
}

// Whether a palette of the document has exactly this name.
__attribute__((no_sanitize("vptr"))) bool IsPaletteNamed(CKWDoc* doc, const char* name)
{
    CStdServer* server = doc ? doc->GetPaletteServer() : nullptr;
    if (!server) return false;
    KDBELockForWrite(server);
    bool found = false;
    // The search stops at the first match. The comparison is exact, so "Sky" and "sky" count as
    // different names.
    for (int i = 0, n = doc->GetNumPalettes(); i < n && !found; ++i) found = nameOf(doc->GetPalette(i)) == name;
    KDBEUnlock(server);
    return found;
}

__attribute__((no_sanitize("vptr"))) CStdServer* paletteServerOf(CKWDoc* doc)
{
    return doc ? doc->GetPaletteServer() : nullptr;
}

__attribute__((no_sanitize("vptr"))) int insertPalette(CKWDoc* doc, CKWPalette* palette)
{
    // The callers add the new name at the end of the combo, so -1 has to put the palette at the
    // end of the document's list too.
    return doc->InsertPalette(palette, -1);
}

__attribute__((no_sanitize("vptr"))) void deletePalette(CKWDoc* doc, int n)
{
    doc->DeletePalette(n);
}

__attribute__((no_sanitize("vptr"))) void addColor(CKWDoc* doc, int palette, int after, CColor* colour)
{
    doc->AddColorToPalette(palette, after, colour);
}

__attribute__((no_sanitize("vptr"))) void deleteColor(CKWDoc* doc, int palette, int position)
{
    doc->DeleteColorFromPalette(palette, position);
}

} // namespace

// Turns a name such as "Sky/Sea: 2" into "Sky_Sea_ 2". The test for a zero character matters
// because strchr also finds the terminator of its search string and would report a match. An empty
// result means there is no usable proposal.
std::string PaletteFileProposal(const std::string& paletteName)
{
    // A document's palette name becomes a proposed file name: no folders, no
    // parent steps, within the path buffer.
    std::string proposal = paletteName;
    // What a file name may not hold becomes '_'.
    for (char& c : proposal)
        if (c && std::strchr("\\/:*?\"<>|", c)) c = '_';
    // The search starts again from the front after each replacement, so no ".." can survive:
    // "a...b" becomes "a_.b". It ends because every replacement shortens the text by one
    // character.
    for (std::string::size_type at; (at = proposal.find("..")) != std::string::npos;) proposal.replace(at, 2, "_");
    // 259 characters plus the terminating zero fill the 260-byte path buffer in OnSavePalette.
    if (proposal.size() > 259) proposal.resize(259);
    // This check comes last because it judges the text as it will be proposed, after replacement
    // and shortening.
    if (!IsValidFileName(CString(proposal.c_str()))) proposal.clear();
    return proposal;
}

// ---- New Palette ---------------------------------------------------------------------------

CNewPaletteDlg::CNewPaletteDlg(CWnd* parent, tagNEWPALETTE* record) : CDialog(IDD, parent), m_pRecord(record) {}

// Entry 0 of the derive list is the "Empty" choice and the document's palettes follow, so document
// palette n stands at entry n + 1. OnDeriveFromChange, OnOK and OnNewPalette all depend on that
// shift, so "Empty" must be added first.
BOOL CNewPaletteDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_Name.SubclassDlgItem(kNewNameEdit, this);
    m_DeriveFrom.SubclassDlgItem(kDeriveList, this);
    m_Rgb.SubclassDlgItem(kRgb, this);
    m_Cmyk.SubclassDlgItem(kCmyk, this);
    m_Hsb.SubclassDlgItem(kHsb, this);
    m_Hsl.SubclassDlgItem(kHsl, this);
    m_Rgb.SetCheck(1);
    m_DeriveFrom.AddString(text(kStrEmpty));
    AddPaletteNameToList(ActiveDrawingDocument(), m_DeriveFrom);
    // Selecting an entry from code sends no CBN_SELCHANGE, so OnDeriveFromChange does not run
    // here.
    m_DeriveFrom.SetCurSel(0);
    m_Name.SetFocus();
    return FALSE;
}

void CNewPaletteDlg::OnDeriveFromChange()
{
    // The colour type can be chosen only while "Empty" is selected; picking an existing palette
    // greys out all four buttons.
    const BOOL empty = m_DeriveFrom.GetCurSel() == 0;
    for (CButton* b : {&m_Rgb, &m_Cmyk, &m_Hsb, &m_Hsl}) b->EnableWindow(empty);
}

void CNewPaletteDlg::OnTypeClicked()
{
    // Choosing a type implies starting from "Empty", so the derive list goes back to entry 0.
    m_DeriveFrom.SetCurSel(0);
}

void CNewPaletteDlg::OnOK()
{
    // The record belongs to the caller and is filled while the controls still exist. Cancelling
    // never gets here, so the record then stays as it was.
    if (m_pRecord) {
        CString name;
        m_Name.GetWindowText(name);
        m_pRecord->name = name;
        m_pRecord->deriveFrom = m_DeriveFrom.GetCurSel();
        // The types are 0 for RGB, 1 for CMYK, 2 for HSB and 3 for HSL; HSL is what remains when
        // none of the other three is checked.
        m_pRecord->type = m_Rgb.GetCheck() ? 0 : m_Cmyk.GetCheck() ? 1 : m_Hsb.GetCheck() ? 2 : 3;
    }
    EndDialog(IDOK);
}

BOOL CNewPaletteDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == kDeriveList && code == CBN_SELCHANGE) {
            OnDeriveFromChange();
            *pResult = 0;
            return TRUE;
        }
        if ((id == kRgb || id == kCmyk || id == kHsb || id == kHsl) && code == BN_CLICKED) {
            OnTypeClicked();
            // The radio button's own handling goes on.
        }
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// ---- Rename Palette ------------------------------------------------------------------------

CRenamePaletteDlg::CRenamePaletteDlg(CWnd* parent) : CDialog(IDD, parent) {}

// CDialog::OnInitDialog triggers this exchange, which attaches m_Edit and shows m_strName. The
// caller must therefore set m_strName before DoModal, and m_Edit is usable only after the base
// call.
void CRenamePaletteDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kRenameEdit, m_Edit);
    DDX_Text(pDX, kRenameEdit, m_strName);
}

BOOL CRenamePaletteDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_Edit.SetSel(0, -1);
    m_Edit.SendMessage(EM_SCROLLCARET, 0, 0);
    m_Edit.SetFocus();
    return FALSE;
}

// ---- the palette part ----------------------------------------------------------------------

CPalettePage::CPalettePage() : CMixerPalettePart(IDD) {}

// The windows are destroyed here, while the page and its members are still whole. The grid goes
// first because it is a child of the page's window.
CPalettePage::~CPalettePage()
{
    if (m_grid.m_hWnd) m_grid.DestroyWindow();
    if (m_hWnd) DestroyWindow();
}

// The page is only constructed at this point; it has no window until CreatePart is called.
CMixerPalettePart* MakePalettePage()
{
    return new CPalettePage;
}

CKWDoc* CPalettePage::document() const
{
    return ActiveDrawingDocument();
}

BOOL CPalettePage::CreatePart(CMixColor* sheet)
{
    // The sheet must be stored before Create, because Create runs OnInitDialog before it returns,
    // and that reads the start palette and start colour from m_pSheet.
    m_pSheet = sheet;
    return CDialog::Create(IDD, sheet);
}

BOOL CPalettePage::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_DeleteColor.SubclassDlgItem(kDeleteColor, this);
    m_Delete.SubclassDlgItem(kDelete, this);
    m_AddColor.SubclassDlgItem(kAddColor, this);
    m_PaletteList.SubclassDlgItem(kList, this);
    RECT frame{};
    // The kFrame control marks where the grid goes. Its rectangle comes in screen coordinates,
    // while a child window is placed in its parent's client coordinates, so both corners are
    // converted.
    if (HWND f = ::GetDlgItem(m_hWnd, kFrame)) {
        ::GetWindowRect(f, &frame);
        POINT tl{frame.left, frame.top}, br{frame.right, frame.bottom};
        ::ScreenToClient(m_hWnd, &tl);
        ::ScreenToClient(m_hWnd, &br);
        frame = RECT{tl.x, tl.y, br.x, br.y};
    }
    m_grid.m_bNoColorCell = 0;
    m_grid.m_bSelectOnClick = 1;
    if (!m_grid.Create(nullptr, "ColorsGalleryView", WS_CHILD | WS_VISIBLE | WS_BORDER, frame, this, 0xFFFF)) return -1;
    CKWDoc* doc = document();
    AddPaletteNameToList(doc, m_PaletteList);
    const int start = m_pSheet ? m_pSheet->StartPalette() : 0;
    m_PaletteList.SetCurSel(start);
    const int count = m_PaletteList.GetCount();
    // Delete needs at least two palettes, so that one remains afterwards.
    m_Delete.EnableWindow(count >= 2);
    if (count == 0) m_PaletteList.EnableWindow(FALSE);
    if (count > 0) {
        // GetCurSel gives -1 when the start index lies outside the list; the grid then shows
        // palette 0.
        m_grid.SetPalette(m_PaletteList.GetCurSel() >= 0 ? m_PaletteList.GetCurSel() : 0);
        updateDeleteColor();
        const int cell = m_pSheet ? m_pSheet->StartColor() : 0;
        m_grid.SetCurSel(cell);
        mixFromCell(cell);
    } else {
        m_DeleteColor.EnableWindow(FALSE);
    }
    return TRUE;
}

void CPalettePage::updateDeleteColor()
{
    // The palette shown here, which need not be the document's active one.
    CKWPalette* shown = paletteOf(document(), m_PaletteList.GetCurSel());
    // Deleting a colour is offered only from two entries up, so the shown palette keeps at least
    // one.
    m_DeleteColor.EnableWindow(shown && shown->GetCount() >= 2);
}

// Loads the mixer from a grid cell without a click, as when the page opens or another palette is
// shown. With no palette or a cell out of range the current mix stays. The name is added
// separately because a COLORREF holds only the colour value.
void CPalettePage::mixFromCell(int cell)
{
    CKWPalette* shown = m_grid.m_pPalette;
    if (!shown || cell < 0 || cell >= int(shown->GetCount())) return;
    CColor colour(m_grid.GetItemColor(cell));
    nameAfterCell(colour, cell);
    SetMixFromGrid(&colour);
}

void CPalettePage::nameAfterCell(CColor& colour, int cell) const
{
    // The picked colour carries its entry's name, which Apply gives back to
    // the entry it replaces.
    CKWPalette* shown = m_grid.m_pPalette;
    // OnGridColor passes the grid's selection unchecked, so the range is tested here; a cell
    // outside it leaves the colour's name alone.
    if (!shown || cell < 0 || cell >= int(shown->GetCount())) return;
    if (CColor* entry = shown->GetColor(LONG(cell))) colour.SetName(entry->GetName());
}

// A click on the grid (left 0x478, right 0x479); wParam points to the cell's
// colour, null for none.
LRESULT CPalettePage::OnGridColor(WPARAM wParam, LPARAM)
{
    if (!wParam) return 0;
    CColor colour(*reinterpret_cast<COLORREF*>(wParam));
    // The message brings a colour but no cell number, so the name is taken from the grid's current
    // selection.
    nameAfterCell(colour, m_grid.GetCurSel());
    SetMixFromGrid(&colour);
    return 0;
}

void CPalettePage::SetMixFromGrid(CColor* colour)
{
    // The callers pass the address of a local variable, so the sheet must copy the colour and not
    // keep the pointer.
    if (m_pSheet && colour) m_pSheet->SetMixColor(colour, m_grid.m_bShift ? 1 : 0);
}

void CPalettePage::ReplaceSelectedColor(CColor* colour)
{
    m_grid.SetSelectedColor(colour);
    MixerRefreshPalette(m_PaletteList.GetCurSel());
}

// Brings the combo, the grid and the mixer's palette to the same index. It sends no CBN_SELCHANGE,
// so OnPaletteSelChange does not follow; callers choose the cell and update the buttons
// themselves.
void CPalettePage::showPalette(int n)
{
    m_PaletteList.SetCurSel(n);
    m_grid.SetPalette(n);
    MixerRefreshPalette(n);
}

void CPalettePage::OnPaletteSelChange()
{
    const int n = m_PaletteList.GetCurSel();
    // The user has already moved the combo, so only the grid and the mixer's palette have to
    // follow. The current mix is not reloaded from the new palette.
    m_grid.SetPalette(n);
    MixerRefreshPalette(n);
    m_grid.SetCurSel(0);
    updateDeleteColor();
    if (m_pSheet) m_pSheet->OnPaletteSelChanged();
}

void CPalettePage::OnNewPalette()
{
    tagNEWPALETTE record;
    CNewPaletteDlg dialog(this, &record);
    if (dialog.DoModal() != IDOK) return;
    CKWDoc* doc = document();
    if (!doc) return;
    // The name is checked before the palette is allocated, so a refusal leaves nothing to clean
    // up.
    if (IsPaletteNamed(doc, record.name)) {
        ::MessageBoxA(m_hWnd, text(kStrNameExists), text(kStrCannotAdd), MB_OK);
        return;
    }
    auto* palette = new CKWPalette;
    palette->Create(CKString(static_cast<const char*>(record.name)), BYTE(record.type), 1);
    // Entry 0 was "Empty", so entry 2, for example, stands for document palette 1. The read lock
    // is held while that palette's colours are read.
    if (record.deriveFrom >= 1) {
        CStdServer* server = paletteServerOf(doc);
        if (server) KDBELockForRead(server);
        if (CKWPalette* from = paletteOf(doc, record.deriveFrom - 1))
            for (unsigned i = 0; i < from->GetCount(); ++i) palette->AddColor(from->GetColor(LONG(i)));
        if (server) KDBEUnlock(server);
    } else {
        for (COLORREF c : kBasicColours) {
            CColor colour(c);
            palette->AddColor(&colour);
        }
    }
    // The palette is filled before it joins the document. The pointer is still used below, so the
    // document has to keep this very object.
    insertPalette(doc, palette);
    m_PaletteList.AddString(nameOf(palette).c_str());
    // The name was just added at the end, so the last combo position is also the new palette's
    // index in the document.
    const int last = m_PaletteList.GetCount() - 1;
    showPalette(last);
    m_grid.SetCurSel(0);
    m_Delete.EnableWindow(TRUE);
    // OnInitDialog disables the list when the document has no palettes; now there is one to
    // choose.
    m_PaletteList.EnableWindow(TRUE);
    m_DeleteColor.EnableWindow(palette->GetCount() >= 2);
    mixFromCell(0);
}

void CPalettePage::OnLoadPalette()
{
    char path[260] = {};
    DWORD result = 0;
    // Any result but 1 ends the command before a palette is created.
    if (FileDlgDoOpenDialog(kPaletteFileFlags, kFileKey, m_hWnd, text(kStrLoad), nullptr, path, &result) != 1) return;
    CKWDoc* doc = document();
    if (!doc) return;
    auto* palette = new CKWPalette;
    palette->LoadFromFile(CKString(path));
    insertPalette(doc, palette);
    m_PaletteList.EnableWindow(TRUE);
    // The name comes from the loaded palette, so this must follow LoadFromFile.
    m_PaletteList.AddString(nameOf(palette).c_str());
    showPalette(m_PaletteList.GetCount() - 1);
    m_grid.SetCurSel(0);
    m_Delete.EnableWindow(TRUE);
    m_DeleteColor.EnableWindow(palette->GetCount() >= 2);
    mixFromCell(0);
}

void CPalettePage::OnSavePalette()
{
    CKWPalette* palette = paletteOf(document(), m_PaletteList.GetCurSel());
    if (!palette) return;
    char path[260] = {};
    // string::copy writes no terminator. The zeroed buffer and the limit of 259 characters supply
    // it, and an empty proposal leaves the path empty.
    PaletteFileProposal(nameOf(palette)).copy(path, sizeof path - 1);
    DWORD result = 0;
    // The same buffer carries the proposed name in and the chosen path out.
    if (FileDlgDoSaveDialog(kPaletteFileFlags, kFileKey, m_hWnd, text(kStrSave), nullptr, nullptr, path, &result) != 1)
        return;
    palette->SaveToFile(CKString(path));
}

void CPalettePage::OnDeletePalette()
{
    if (::MessageBoxA(m_hWnd, text(kStrDeletePalette), text(kStrDeletePaletteCaption), MB_YESNO) != IDYES) return;
    CKWDoc* doc = document();
    if (!doc) return;
    const int i = m_PaletteList.GetCurSel();
    int n = m_PaletteList.GetCount();
    deletePalette(doc, i);
    // The same index is removed from the document and from the combo, which keeps their positions
    // matched.
    m_PaletteList.DeleteString(UINT(i));
    n -= 1;
    if (n >= 2) {
        // The palette that moves into the gap is shown, or the new last one. Deleting index 2 of 3
        // leaves n = 2 and shows min(2, 1) = 1; deleting index 0 shows 0 again.
        showPalette(std::min(i, n - 1));
    } else {
        // With fewer than two palettes left, Delete is switched off, as in OnInitDialog.
        m_Delete.EnableWindow(FALSE);
        showPalette(0);
    }
    m_grid.SetCurSel(0);
    updateDeleteColor();
    if (m_pSheet) m_pSheet->OnPaletteSelChanged();
    mixFromCell(0);
}

void CPalettePage::OnRenamePalette()
{
    CKWDoc* doc = document();
    const int i = m_PaletteList.GetCurSel();
    CKWPalette* palette = paletteOf(doc, i);
    if (!palette) return;
    CRenamePaletteDlg dialog(this);
    dialog.m_strName = nameOf(palette).c_str();
    if (dialog.DoModal() != IDOK) return;
    if (IsPaletteNamed(doc, dialog.m_strName)) {
        ::MessageBoxA(m_hWnd, text(kStrRenameExists), "", MB_OK);
        return;
    }
    palette->SetName(CKString(static_cast<const char*>(dialog.m_strName)));
    // A combo box cannot change an entry's text in place, so the entry is removed and inserted
    // again at the same position. That drops the selection, which is why it is set again
    // afterwards.
    m_PaletteList.DeleteString(UINT(i));
    m_PaletteList.InsertString(i, dialog.m_strName);
    m_PaletteList.SetCurSel(i);
}

void CPalettePage::OnAddColor()
{
    CKWDoc* doc = document();
    // Without a document, a sheet or a mixed colour there is nothing to add.
    if (!doc || !m_pSheet || !m_pSheet->GetColor()) return;
    const int i = m_PaletteList.GetCurSel();
    const int p = m_grid.GetCurSel();
    auto* colour = new CColor(*m_pSheet->GetColor());
    // The document keeps the colour.
    addColor(doc, i, p, colour);
    // The grid is given the palette again after the document changes, and only then is a cell
    // chosen, since the new cell must exist first.
    m_grid.SetPalette(i);
    MixerRefreshPalette(i);
    // The colour goes in after the selected cell: with cell 3 selected, the new one is cell 4.
    m_grid.SetCurSel(p + 1);
    m_DeleteColor.EnableWindow(TRUE);
    // A local copy is passed so that SetMixColor does not receive a pointer to the sheet's own
    // colour while it is setting it.
    CColor added(*m_pSheet->GetColor());
    m_pSheet->SetMixColor(&added, 1);
}

void CPalettePage::OnDeleteColor()
{
    if (::MessageBoxA(m_hWnd, text(kStrDeleteColor), text(kStrDeleteColorCaption), MB_YESNO) != IDYES) return;
    CKWDoc* doc = document();
    if (!doc) return;
    const int i = m_PaletteList.GetCurSel(), p = m_grid.GetCurSel();
    // A negative selection means no cell is chosen, so nothing is deleted.
    if (p < 0) return;
    deleteColor(doc, i, p);
    m_grid.SetPalette(i);
    MixerRefreshPalette(i);
    // The count of the palette shown here.
    CKWPalette* shown = paletteOf(doc, i);
    const int c = shown ? int(shown->GetCount()) : 0;
    // The selection stays at the same position unless the last colour was removed. Deleting cell 4
    // of 5 leaves c = 4 and selects 3; deleting cell 1 keeps 1. An empty palette gives -1, which
    // is no cell.
    m_grid.SetCurSel(p < c - 1 ? p : c - 1);
    m_DeleteColor.EnableWindow(c >= 2);
}

// The page is modeless, made with Create, so CDialog's own OnOK, which calls EndDialog, would not
// suit it. The request goes to the sheet, which ends the whole mixer.
void CPalettePage::OnOK()
{
    if (m_pSheet) m_pSheet->EndMixer(1);
}

void CPalettePage::OnCancel()
{
    if (m_pSheet) m_pSheet->EndMixer(1);
}

BOOL CPalettePage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    *pResult = 0;
    // The grid is created with this page as its parent and reports clicks through these two
    // messages.
    if (message == CColorsGalleryView::kLeftClick || message == CColorsGalleryView::kRightClick) {
        *pResult = OnGridColor(wParam, lParam);
        return TRUE;
    }
    if (message == WM_COMMAND) {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == kList) {
            if (code == CBN_SELCHANGE) OnPaletteSelChange();
            // Other notifications from the list, such as its opening or closing, go on to the base
            // class.
            return code == CBN_SELCHANGE ? TRUE : CMixerPalettePart::OnWndMsg(message, wParam, lParam, pResult);
        }
        if (code == BN_CLICKED) switch (id) {
            case kNew: OnNewPalette(); return TRUE;
            case kLoad: OnLoadPalette(); return TRUE;
            case kSave: OnSavePalette(); return TRUE;
            case kDelete: OnDeletePalette(); return TRUE;
            case kRename: OnRenamePalette(); return TRUE;
            case kAddColor: OnAddColor(); return TRUE;
            case kDeleteColor: OnDeleteColor(); return TRUE;
            // Buttons not listed here, OK and Cancel among them, fall through to the base class.
            default: break;
            }
    }
    return CMixerPalettePart::OnWndMsg(message, wParam, lParam, pResult);
}
