// The Edit Pen dialog (template 1819).
#include "dialogs/edit_pen_dlg.h"

#include "dialogs/edit_arrow_dlg.h"
#include "dialogs/edit_line_type_dlg.h"
#include "dialogs/select_color_dlg.h"
#include "galleries/gallery_bars.h"
#include "galleries/style_pages.h"
#include "owner_drawn_combo.h"
#include "shell/app_lists.h"

#include "kmf/geometry/mega_ppline.h"
#include "kmf/render/bitmap_helpers.h"
#include "mfc/app.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The cap and the corner buttons must each have consecutive ids: DDX_Radio, the command ranges and
// the picture loops count from the first one.
constexpr int kPenAngleEdit = 1525, kPenStartList = 1526, kPenEndList = 1527, kPenRestoreDefaults = 1534,
              kPenCapFirst = 1535, kPenCapLast = 1538, kPenColorButton = 1539, kPenEditLineType = 1540,
              kPenCornerFirst = 1541, kPenCornerLast = 1543, kPenMiterEdit = 1544, kPenMiterLabel = 1545,
              kPenStartOptions = 1546, kPenEndOptions = 1547, kPenPreview = 1548, kPenStretchEdit = 1549,
              kPenLineTypeList = 1550, kPenSwapButton = 1551, kPenTransformCheck = 1552, kPenWidthEdit = 1553;
constexpr UINT kPenOptionsMenu = 1875;
constexpr UINT kPenEditArrowCommand = 20189, kPenCopyArrowCommand = 20187, kPenDeleteArrowCommand = 20188;
constexpr UINT kPenSwapBitmap = 1073;
constexpr UINT kPenCapBitmaps[4] = {1036, 1037, 1038, 1039};
constexpr UINT kPenCornerBitmaps[3] = {1042, 1041, 1040}; // bevel, round, miter
constexpr int kPenArrowFieldHeight = 25;
constexpr int kPenPenWidthType = 3;

// The Pen gallery page, when gallery window 1 is that page and shows.
CPenStylePage* penPage()
{
    auto* page = dynamic_cast<CPenStylePage*>(GetGalleryWindow(1));
    return page && page->m_hWnd ? page : nullptr;
}

void penSpin(CSpinEdit& edit, float minimum, float maximum, const char* format, float value)
{
    edit.SetSpinRange(minimum, maximum, 1, 0, FALSE);
    edit.SetFormat(format);
    edit.SetPos(value);
}

} // namespace

// Checks the counts, pointers and total size of a curve from a document before it is duplicated. A
// curve with no lines passes; a null one, a negative count or a count without its array does not.
bool IsSoundArrowCurve(const tagFMEGAPPLINE* curve)
{
    if (!curve || curve->nLines < 0 || (curve->nLines > 0 && !curve->lpLines)) return false;
    // Summed in 64 bits, so that a total past INT_MAX is noticed instead of wrapping. Two lines of
    // 3 and 5 points give 16 + 32 + 96 = 144.
    std::int64_t size = 16 + 16 * std::int64_t(curve->nLines);
    for (int i = 0; i < curve->nLines; ++i) {
        const tagFMEGAPLINE& l = curve->lpLines[i];
        if (l.nPoints < 0 || (l.nPoints > 0 && (!l.lpPoints || !l.lpTypes))) return false;
        size += 12 * std::int64_t(l.nPoints);
        if (size > INT_MAX) return false;
    }
    return true;
}

BEGIN_MESSAGE_MAP(CEditPenDlg, CDialog)
ON_CBN_SELCHANGE(kPenLineTypeList, OnLineType)
ON_BN_CLICKED(kPenEditLineType, OnEditLineType)
ON_EN_CHANGE(kPenWidthEdit, OnWidth)
ON_EN_CHANGE(kPenStretchEdit, OnStretch)
ON_EN_CHANGE(kPenAngleEdit, OnAngle)
ON_COMMAND_RANGE(kPenCornerFirst, kPenCornerLast, OnCorner)
ON_COMMAND_RANGE(kPenCapFirst, kPenCapLast, OnCap)
ON_BN_CLICKED(kPenColorButton, OnColor)
ON_BN_CLICKED(kPenRestoreDefaults, OnRestoreDefaults)
ON_CBN_SELCHANGE(kPenStartList, OnArrow)
ON_CBN_SELCHANGE(kPenEndList, OnArrow)
ON_BN_CLICKED(kPenSwapButton, OnSwap)
ON_BN_CLICKED(kPenStartOptions, OnStartOptions)
ON_BN_CLICKED(kPenEndOptions, OnEndOptions)
ON_COMMAND(kPenEditArrowCommand, OnEditArrow)
ON_COMMAND(kPenCopyArrowCommand, OnCopyArrow)
ON_COMMAND(kPenDeleteArrowCommand, OnDeleteArrow)
END_MESSAGE_MAP()

CEditPenDlg::CEditPenDlg(CWnd* parent, CLineValue* pen) : CDialog(IDD, parent), m_pPen(pen) {}

CEditPenDlg::~CEditPenDlg()
{
    // The buttons only show these bitmaps and do not own them, so they are deleted here. A slot
    // without a bitmap is skipped.
    for (HBITMAP& b : m_hBitmaps)
        if (b) ::DeleteObject(b);
}

void CEditPenDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, kPenPreview, m_Preview);
    DDX_Control(pDX, kPenWidthEdit, m_WidthEdit);
    DDX_Control(pDX, kPenColorButton, m_ColorButton);
    DDX_Control(pDX, kPenStartOptions, m_StartOptions);
    DDX_Control(pDX, kPenEndOptions, m_EndOptions);
    DDX_Control(pDX, kPenMiterEdit, m_MiterEdit);
    DDX_Control(pDX, kPenStretchEdit, m_StretchEdit);
    DDX_Control(pDX, kPenAngleEdit, m_AngleEdit);
    DDX_Radio(pDX, kPenCornerFirst, m_nCorner);
    DDX_Radio(pDX, kPenCapFirst, m_nCap);
    DDX_Check(pDX, kPenTransformCheck, m_bTransform);
}

// Returns the combo item for a curve: 0 for none, otherwise the index in g_Arrows plus one, so
// arrow 3 is item 4. An unlisted curve is added to the end of the shared list, which is saved, so
// opening the dialog can change that list.
int CEditPenDlg::arrowItem(const tagFMEGAPPLINE* curve, float offset, BOOL end)
{
    CArrowCombo& list = end ? m_EndArrows : m_StartArrows;
    CArrowCombo& otherList = end ? m_StartArrows : m_EndArrows;
    if (!curve) return 0;
    const int found = FindArrow(curve, offset);
    if (found >= 0) return found + 1;
    // A document's arrow the list lacks becomes the user's last arrow; a
    // damaged one is left out.
    if (!IsSoundArrowCurve(curve)) return 0;
    // The list entry needs a curve of its own, as OnEditArrow and OnDeleteArrow delete it with no
    // regard to the pen.
    tagFMEGAPPLINE* copy = mtDuplicateMegalineFF(curve);
    if (!copy) return 0;
    LinkListAppend(g_Arrows, ArrowEntry{copy, offset});
    ++g_nArrows;
    SaveArrows();
    // Both lists are refilled, and the other one's selection is put back. Its old index stays
    // right because the new arrow goes at the end; this list's own is set by the caller from the
    // result.
    const int kept = int(otherList.GetCurSel());
    m_StartArrows.FillList(0);
    m_EndArrows.FillList(1);
    otherList.SetCurSel(kept);
    (void)list;
    if (CPenStylePage* page = penPage()) page->ReloadArrowCombos();
    return g_nArrows;
}

BOOL CEditPenDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Filling the edits sends EN_CHANGE, and without this flag the handlers would write half-set
    // controls into the pen.
    m_bSuspend = TRUE;
    CLineValue& v = *m_pPen;
    MakeOwnerDrawnCombo(*this, kPenStartList, m_StartArrows);
    MakeOwnerDrawnCombo(*this, kPenEndList, m_EndArrows);
    MakeOwnerDrawnCombo(*this, kPenLineTypeList, m_LineType);
    for (CArrowCombo* list : {&m_StartArrows, &m_EndArrows})
        list->SendMessage(CB_SETITEMHEIGHT, WPARAM(-1), kPenArrowFieldHeight);
    m_StartArrows.FillList(0);
    m_EndArrows.FillList(1);
    m_StartArrows.SetCurSel(arrowItem(v.m_pStartArrow, v.m_fStartArrowWidth, FALSE));
    m_EndArrows.SetCurSel(arrowItem(v.m_pEndArrow, v.m_fEndArrowWidth, TRUE));
    enableOptions();

    m_LineType.FillList(0);
    if (v.m_bNoPen) {
        m_LineType.SetCurSel(0);
    } else {
        // Item 0 is "None", so style n is item n + 1. A pattern not listed is appended and saved:
        // with 9 styles after that, found is 8 and item 9 is selected.
        int found = FindPenStyle(v.m_dwPattern1, v.m_dwPattern2);
        if (found < 0) {
            LinkListAppend(g_PenStyles, PenStyleEntry{v.m_dwPattern1, v.m_dwPattern2});
            ++g_nPenStyles;
            SavePenStyles();
            m_LineType.FillList(0);
            found = g_nPenStyles - 1;
        }
        m_LineType.SetCurSel(found + 1);
    }
    // "None" and the first style cannot be edited, so the button works from item 2 on.
    if (CWnd* edit = GetDlgItem(kPenEditLineType)) edit->EnableWindow(m_LineType.GetCurSel() > 1);

    m_Preview.SetPen(v);
    m_ColorButton.SetColor(v.m_Color, FALSE);
    m_WidthEdit.SetUnitType(kPenPenWidthType);
    m_WidthEdit.SetValue(v.m_nWidth);
    penSpin(m_StretchEdit, 0, 100, "%3.1f %%", float(v.m_nCalligraphyStretch));
    penSpin(m_AngleEdit, 0, 360, "%3.1f °", v.m_fCalligraphyAngle);
    penSpin(m_MiterEdit, 2, 10, "%2.0f", float(v.m_nMiterLimit));
    m_bTransform = v.m_bTransformWithObject ? 1 : 0;
    // Joins run against the button order: join 0 is corner 2 and join 2 is corner 0. The clamp
    // turns a value outside 0 to 2 into the nearest button.
    m_nCorner = std::clamp(2 - v.m_nJoin, 0, 2);
    m_nCap = std::clamp(v.m_nCap, 0, 3);

    // The caps' and corners' pictures, their white standing for the face.
    auto picture = [this](int slot, UINT bitmap, int id) {
        HBITMAP b = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(bitmap));
        if (!b) return;
        ChangeBitmapColor(b, RGB(255, 255, 255), ::GetSysColor(COLOR_BTNFACE), nullptr);
        m_hBitmaps[slot] = b;
        if (CWnd* button = GetDlgItem(id)) {
            button->ModifyStyle(0, BS_BITMAP);
            button->SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b));
        }
    };
    for (int i = 0; i < 3; ++i) picture(i, kPenCornerBitmaps[i], kPenCornerFirst + i);
    for (int i = 0; i < 4; ++i) picture(3 + i, kPenCapBitmaps[i], kPenCapFirst + i);
    m_Swap.SubclassDlgItem(kPenSwapButton, this);
    m_Swap.LoadBitmaps(kPenSwapBitmap, RGB(192, 192, 192));

    m_bSuspend = FALSE;
    // Must precede updateMiter, which reads the controls back: before this the buttons do not yet
    // show the corner and cap taken from the pen.
    UpdateData(FALSE);
    updateMiter();
    return TRUE;
}

void CEditPenDlg::showPen()
{
    m_Preview.SetPen(*m_pPen);
}

void CEditPenDlg::updateMiter()
{
    UpdateData(TRUE);
    const BOOL miter = m_nCorner == 2;
    m_MiterEdit.EnableWindow(miter);
    if (CWnd* label = GetDlgItem(kPenMiterLabel)) label->EnableWindow(miter);
}

void CEditPenDlg::enableOptions()
{
    m_StartOptions.EnableWindow(m_StartArrows.GetCurSel() >= 1);
    m_EndOptions.EnableWindow(m_EndArrows.GetCurSel() >= 1);
}

void CEditPenDlg::OnLineType()
{
    const int k = int(m_LineType.GetCurSel());
    // With "None" the pattern stays in the pen, so OnColor can find the line type again when the
    // pen comes back on.
    if (k == 0) {
        m_pPen->m_bNoPen = 1;
    } else if (k > 0) {
        m_pPen->m_bNoPen = 0;
        int pair[2] = {int(m_pPen->m_dwPattern1), int(m_pPen->m_dwPattern2)};
        GetPenStyle(k - 1, pair);
        m_pPen->m_dwPattern1 = DWORD(pair[0]);
        m_pPen->m_dwPattern2 = DWORD(pair[1]);
    }
    if (CWnd* edit = GetDlgItem(kPenEditLineType)) edit->EnableWindow(k > 1);
    showPen();
}

void CEditPenDlg::OnEditLineType()
{
    CEditLineTypeDlg dlg(this, int(m_LineType.GetCurSel()));
    // The result is not looked at, because that dialog changes the shared styles directly. They
    // are saved and the list refilled even after Cancel.
    dlg.DoModal();
    SavePenStyles();
    m_LineType.FillList(0);
    m_LineType.SetCurSel(dlg.m_nIndex + 2);
    // The list shows the type chosen there: the pen takes it, so that list
    // and pen agree.
    OnLineType();
}

void CEditPenDlg::OnWidth()
{
    if (m_bSuspend) return;
    m_pPen->m_nWidth = m_WidthEdit.GetValue();
    showPen();
}

void CEditPenDlg::OnStretch()
{
    if (m_bSuspend) return;
    // The cast drops the fraction, so 37.5 is stored as 37.
    m_pPen->m_nCalligraphyStretch = int(m_StretchEdit.GetPos());
    showPen();
}

void CEditPenDlg::OnAngle()
{
    if (m_bSuspend) return;
    m_pPen->m_fCalligraphyAngle = m_AngleEdit.GetPos();
    showPen();
}

void CEditPenDlg::OnCorner(UINT id)
{
    // Same reversal as in OnInitDialog: the first button, bevel, gives join 2 and the last, miter,
    // gives 0.
    constexpr int joins[3] = {2, 1, 0};
    m_pPen->m_nJoin = joins[id - kPenCornerFirst];
    updateMiter();
    showPen();
}

void CEditPenDlg::OnCap(UINT id)
{
    m_pPen->m_nCap = int(id - kPenCapFirst);
    showPen();
}

void CEditPenDlg::OnColor()
{
    CSelectColorDlg dlg(this);
    if (dlg.DoModal() != IDOK) return;
    if (const COLORREF* colour = dlg.GetColor()) {
        m_pPen->m_bNoPen = 0;
        m_pPen->m_Color = CColor(DWORD(*colour));
        m_ColorButton.SetColor(m_pPen->m_Color, FALSE);
        m_ColorButton.Invalidate();
        // The pen is on again: the list shows its line type, not "None".
        if (m_LineType.GetCurSel() == 0) {
            const int found = FindPenStyle(m_pPen->m_dwPattern1, m_pPen->m_dwPattern2);
            if (found >= 0) m_LineType.SetCurSel(found + 1);
            if (CWnd* edit = GetDlgItem(kPenEditLineType)) edit->EnableWindow(m_LineType.GetCurSel() > 1);
        }
    } else {
        m_pPen->m_bNoPen = 1;
        m_LineType.SetCurSel(0);
        if (CWnd* edit = GetDlgItem(kPenEditLineType)) edit->EnableWindow(FALSE);
    }
    showPen();
}

void CEditPenDlg::OnRestoreDefaults()
{
    // SetPos would fire OnStretch and OnAngle. With them held back the values go into the pen
    // directly and the preview is drawn once.
    m_bSuspend = TRUE;
    m_StretchEdit.SetPos(100);
    m_AngleEdit.SetPos(0);
    m_pPen->m_nCalligraphyStretch = 100;
    m_pPen->m_fCalligraphyAngle = 0;
    m_bSuspend = FALSE;
    showPen();
}

void CEditPenDlg::applyArrows()
{
    ArrowEntry start{}, end{};
    const int s = int(m_StartArrows.GetCurSel()), e = int(m_EndArrows.GetCurSel());
    if (s > 0) GetArrow(s - 1, &start);
    if (e > 0) GetArrow(e - 1, &end);
    m_pPen->SetArrows(s > 0 ? start.curve : nullptr, start.width, e > 0 ? end.curve : nullptr, end.width);
    showPen();
}

void CEditPenDlg::OnArrow()
{
    applyArrows();
    enableOptions();
}

void CEditPenDlg::OnSwap()
{
    const int s = int(m_StartArrows.GetCurSel()), e = int(m_EndArrows.GetCurSel());
    // Both lists show the same arrows in the same order, so an index can be handed across.
    // SetCurSel sends no notification, hence the call of OnArrow.
    m_StartArrows.SetCurSel(e);
    m_EndArrows.SetCurSel(s);
    OnArrow();
}

void CEditPenDlg::options(BOOL end)
{
    // Set first, because the menu's commands arrive later as WM_COMMAND and learn from it which
    // end they work on.
    m_bOptionsEnd = end;
    // Item s is arrow s - 1, so with 10 built-in arrows items 1 to 10 can only be copied and 11 is
    // the first that can be edited or deleted.
    const int s = int(remembered().GetCurSel());
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(kPenOptionsMenu));
    if (!menu) return;
    if (HMENU popup = ::GetSubMenu(menu, 0)) {
        // "none" and the built-in arrows are copied, never changed.
        const UINT user = s > g_nBuiltInArrows ? MF_ENABLED : MF_GRAYED;
        ::EnableMenuItem(popup, kPenEditArrowCommand, MF_BYCOMMAND | user);
        ::EnableMenuItem(popup, kPenDeleteArrowCommand, MF_BYCOMMAND | user);
        ::EnableMenuItem(popup, kPenCopyArrowCommand, MF_BYCOMMAND | (s > 0 ? MF_ENABLED : MF_GRAYED));
        CRect button;
        (end ? m_EndOptions : m_StartOptions).GetWindowRect(&button);
        ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, button.left - 1, button.bottom, 0, m_hWnd, nullptr);
    }
    ::DestroyMenu(menu);
}

void CEditPenDlg::OnStartOptions()
{
    options(FALSE);
}

void CEditPenDlg::OnEndOptions()
{
    options(TRUE);
}

void CEditPenDlg::refillArrows(int start, int end)
{
    m_StartArrows.FillList(0);
    m_EndArrows.FillList(1);
    m_StartArrows.SetCurSel(start);
    m_EndArrows.SetCurSel(end);
}

void CEditPenDlg::OnEditArrow()
{
    const int s = int(remembered().GetCurSel());
    if (s <= g_nBuiltInArrows) return;
    LinkNode<ArrowEntry>* node = LinkListAt(g_Arrows, s - 1);
    if (!node) return;
    CEditArrowDlg dlg(this, node->payload);
    if (dlg.DoModal() != IDOK) return;
    // The curve belongs to the dialog's canvas, which ends with this method, so the list takes a
    // duplicate. If that fails the old arrow is left as it was.
    tagFMEGAPPLINE* copy = mtDuplicateMegalineFF(dlg.m_Canvas.Curve());
    if (!copy) return;
    CenterArrow(copy); // back into the stored orientation
    if (node->payload.curve) Delete(node->payload.curve);
    node->payload = ArrowEntry{copy, dlg.m_Canvas.LineOffset()};
    SaveArrows();
    // Count and order of the arrows are the same, so the lists need a repaint but no refill.
    m_StartArrows.Invalidate();
    m_EndArrows.Invalidate();
    applyArrows();
    if (CPenStylePage* page = penPage()) page->OnArrowEdited();
}

void CEditPenDlg::OnCopyArrow()
{
    // Both indices are read before the refill. The copy goes at the end, so the other end's index
    // t stays valid and the copy is item g_nArrows.
    const int s = int(remembered().GetCurSel()), t = int(other().GetCurSel());
    if (s <= 0) return;
    ArrowEntry entry{};
    GetArrow(s - 1, &entry);
    CEditArrowDlg dlg(this, entry);
    if (dlg.DoModal() != IDOK) return;
    tagFMEGAPPLINE* copy = mtDuplicateMegalineFF(dlg.m_Canvas.Curve());
    if (!copy) return;
    CenterArrow(copy);
    LinkListAppend(g_Arrows, ArrowEntry{copy, dlg.m_Canvas.LineOffset()});
    ++g_nArrows;
    SaveArrows();
    if (m_bOptionsEnd)
        refillArrows(t, g_nArrows);
    else
        refillArrows(g_nArrows, t);
    applyArrows();
    enableOptions();
    if (CPenStylePage* page = penPage()) page->ReloadArrowCombos();
}

void CEditPenDlg::OnDeleteArrow()
{
    const int c = int(remembered().GetCurSel()), t = int(other().GetCurSel());
    if (c <= g_nBuiltInArrows) return;
    LinkNode<ArrowEntry>* n = LinkListAt(g_Arrows, c - 1);
    if (!n) return;
    if (n->prev)
        n->prev->next = n->next;
    else
        g_Arrows.head = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else
        g_Arrows.tail = n->prev;
    if (n->payload.curve) Delete(n->payload.curve);
    delete n;
    --g_nArrows;
    SaveArrows();
    const int items = g_nArrows + 1;
    // The same index now selects the arrow that moved up, or the one before if the last was
    // deleted.
    const int kept = c < items ? c : c - 1;
    // The other list's index shifts down by one if it lay past the deleted arrow. Deleting item 12
    // of 14 turns 14 into 13, leaves 5 alone, and 12 takes the value of kept.
    const int moved = t == c ? kept : t < c ? t : t - 1;
    if (m_bOptionsEnd)
        refillArrows(moved, kept);
    else
        refillArrows(kept, moved);
    // Gives the pen the arrows now selected, since one or both of its ends may have used the
    // deleted one.
    applyArrows();
    enableOptions();
    if (CPenStylePage* page = penPage()) page->OnArrowDeleted();
}

void CEditPenDlg::OnOK()
{
    // The base call comes first because it reads the buttons and the check box into the members
    // used below. It only marks the dialog as ended, so the controls can still be read.
    CDialog::OnOK();
    CLineValue& v = *m_pPen;
    v.m_Color = m_ColorButton.GetColor();
    v.m_nWidth = m_WidthEdit.GetValue();
    v.m_nCalligraphyStretch = int(m_StretchEdit.GetPos());
    v.m_fCalligraphyAngle = m_AngleEdit.GetPos();
    // The miter limit and the transform check have no change handler, so they reach the pen only
    // here; width, stretch and angle were already written while being edited.
    v.m_nMiterLimit = int(m_MiterEdit.GetPos());
    v.m_bTransformWithObject = m_bTransform;
    constexpr int joins[3] = {2, 1, 0};
    v.m_nJoin = joins[std::clamp(m_nCorner, 0, 2)];
    v.m_nCap = std::clamp(m_nCap, 0, 3);
    // Kept in members because the controls are gone once DoModal returns.
    m_nLineTypeIndex = int(m_LineType.GetCurSel());
    m_nStartArrowIndex = int(m_StartArrows.GetCurSel());
    m_nEndArrowIndex = int(m_EndArrows.GetCurSel());
}
