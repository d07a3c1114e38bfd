// The Transformations page.
#include "galleries/transformation_page.h"

#include "galleries/gallery_host.h"

#include "kmf/geometry/matrix2d.h"
#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/runtime/reg_settings.h"
#include "mfc/app.h"
#include "win/user.h"

#include <cmath>
#include <cstdlib>

// Scales, skews, rotates and moves the drawing's selection by values entered on a page, either in
// place or on a duplicate. UpdateValues loads the fields from the selection's bounds and the
// picked reference point, the change handlers keep lengths and percentages in step, and
// ApplyTransformation turns the fields into one matrix. Ratios and offsets are taken against the
// size and position that UpdateValues last stored, so it has to run when the selection changes.
// m_bUpdating is raised while code writes fields, so that the change messages this causes do not
// re-enter the handlers.
IMPLEMENT_DYNCREATE(CTransformationGalleryPage, CPropertyPage)

namespace {

enum : UINT {
    kApply = 1735,
    kApplyToCopy = 1736,
    kPicker = 1737,
    kWidth = 1738,
    kWidthPercent = 1739,
    kHeight = 1740,
    kHeightPercent = 1741,
    kProportional = 1743,
    kRelative = 1744,
    kRotation = 1746,
    kHorzSkew = 1747,
    kVertSkew = 1749,
    kX = 1752,
    kY = 1753,
};

// The duplicate mode item of the document command group.
constexpr int kDuplicateModeItem = 108;
// Used for the skew angles only; the rotation goes to its matrix function in degrees.
constexpr double kRadiansPerDegree = 0.017453292519943295;

struct IconDef {
    UINT control, bitmap;
};
// The position in this table is also the index into m_Icons, both when the controls are bound and
// when their images are loaded.
constexpr IconDef kFieldIcons[5] = {{1745, 1093}, {1748, 1094}, {1750, 1095}, {1751, 1096}, {1742, 1092}};

// Gives an empty string for a control without a window, and cuts longer text at 255 characters.
std::string textOf(CWnd& w)
{
    char text[256] = {};
    if (w.m_hWnd) ::GetWindowTextA(w.m_hWnd, text, sizeof text);
    return text;
}

// The selection of document and its info record; false when there is none.
bool selectionOf(IUnknown* document, IMorSelection** selection, tagMORSELECTIONINFO** info)
{
    *selection = nullptr;
    *info = nullptr;
    IMorDocument* doc = nullptr;
    if (!document || FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) || !doc)
        return false;
    // The document interface is needed only to reach the selection, which has its own reference.
    // On true the caller must release the selection; on false it is null and nothing is owed.
    const bool ok = SUCCEEDED(doc->GetSelection(selection)) && *selection;
    doc->Release();
    if (!ok) return false;
    // Compared with S_OK rather than tested with SUCCEEDED, so a success code such as S_FALSE also
    // counts as having no info.
    if ((*selection)->GetInfo(info) != S_OK || !*info) {
        (*selection)->Release();
        *selection = nullptr;
        return false;
    }
    return true;
}

// The origin of the active drawing view's mapper, (0, 0) without one.
POINT viewOrigin()
{
    POINT origin{0, 0};
    CGalleryAppHost* host = GalleryAppHost();
    IMorView* view = host ? host->ActiveCoreView() : nullptr;
    IMorMapper* mapper = nullptr;
    if (view && SUCCEEDED(view->GetDefaultMapper(&mapper)) && mapper) {
        mapper->GetOrigin(&origin);
        mapper->Release();
    }
    return origin;
}

// Reads the state of a command item to learn whether the mode is on. If the manager or the group
// cannot be found, state stays 0 and the answer is false.
bool duplicateMode(IUnknown* document)
{
    IMorDocument* doc = nullptr;
    if (FAILED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) || !doc) return false;
    IMorUIManager* ui = nullptr;
    DWORD state = 0;
    int row = -1;
    if (SUCCEEDED(doc->GetUIManager(&ui)) && ui) {
        if (SUCCEEDED(ui->FindGroup(GUID_DocumentSettingsGroup, &row)) && row >= 0)
            ui->GetItemState(row, kDuplicateModeItem, &state);
        ui->Release();
    }
    doc->Release();
    // The low two bits must be exactly 1: a state of 5 counts as on, 3 does not.
    return (state & 3) == 1;
}

// size × ratio, rounded as the fields take it.
int scaled(int size, double ratio)
{
    // The cast cuts off the fraction, so adding 0.5 first rounds sizes, which are not negative, to
    // the nearest: 1001 at 0.5 gives 500.5, then 501.
    return int(size * ratio + 0.5);
}

double ratioOf(int field, int size)
{
    // A selection with no extent in this direction has no ratio; 1.0 stands for unchanged and
    // avoids a division by zero.
    return size ? double(float(field) / float(size)) : 1.0;
}

} // namespace

CTransformationGalleryPage::CTransformationGalleryPage(UINT templateId)
    : CPropertyPage(templateId), m_strSection("Galleries\\Transformations")
{}

CTransformationGalleryPage::~CTransformationGalleryPage()
{
    // The flags are saved as the last data exchange left them.
    SaveRegBOOL(m_strSection, "proportional", m_bProportional, 0);
    SaveRegBOOL(m_strSection, "relative", m_bRelative, 0);
}

void CTransformationGalleryPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    // UpdateData comes through here often, but controls are bound only once. The one check box
    // stands for the whole group, so a new control belongs in the same block.
    if (!m_RelativeCheck.m_hWnd) {
        DDX_Control(pDX, kRelative, m_RelativeCheck);
        DDX_Control(pDX, kProportional, m_ProportionalCheck);
        DDX_Control(pDX, kApplyToCopy, m_ApplyToCopy);
        DDX_Control(pDX, kApply, m_Apply);
        DDX_Control(pDX, kHorzSkew, m_HorzSkew);
        DDX_Control(pDX, kVertSkew, m_VertSkew);
        DDX_Control(pDX, kRotation, m_Rotation);
        for (int i = 0; i < 5; ++i) DDX_Control(pDX, int(kFieldIcons[i].control), m_Icons[i]);
        DDX_Control(pDX, kHeightPercent, m_HeightPercent);
        DDX_Control(pDX, kWidthPercent, m_WidthPercent);
        DDX_Control(pDX, kHeight, m_Height);
        DDX_Control(pDX, kWidth, m_Width);
        DDX_Control(pDX, kY, m_Y);
        DDX_Control(pDX, kX, m_X);
    }
    DDX_Check(pDX, kProportional, m_bProportional);
    DDX_Check(pDX, kRelative, m_bRelative);
}

BOOL CTransformationGalleryPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Loaded after the base call, whose data exchange binds the controls used below. The
    // UpdateData(FALSE) at the end brings the loaded flags into the check boxes.
    m_bProportional = LoadRegBOOL(m_strSection, "proportional", 0, 0) ? TRUE : FALSE;
    m_bRelative = LoadRegBOOL(m_strSection, "relative", 0, 0) ? TRUE : FALSE;
    m_bUpdating = TRUE;
    if (!m_RefPoint.m_hWnd) m_RefPoint.SubclassDlgItem(kPicker, this);
    m_RefPoint.SetPoint(m_nRefPoint);
    // The units must be set before the first write, because write records the text as the field
    // shows it.
    for (CUnitEdit* e : {&m_X, &m_Y}) e->SetUnitType(UNITTYPE_POSITION, TRUE);
    for (CUnitEdit* e : {&m_Width, &m_Height}) e->SetUnitType(UNITTYPE_SIZE, TRUE);
    for (CUnitEdit* e : {&m_X, &m_Y, &m_Width, &m_Height}) write(*e, 0);
    for (CSpinEdit* e : {&m_WidthPercent, &m_HeightPercent}) {
        e->SetSpinRange(0.1f, 999.9f, 1, 0, TRUE);
        e->SetFormat("%3.1f");
        e->SetPos(100);
    }
    m_Rotation.SetSpinRange(-360, 360, 1, 0, TRUE);
    m_Rotation.SetFormat("%3.1f°");
    m_Rotation.SetPos(0);
    for (CSpinEdit* e : {&m_HorzSkew, &m_VertSkew}) {
        e->SetSpinRange(-90, 90, 1, 0, TRUE);
        e->SetFormat("%2.1f°");
        e->SetPos(0);
    }
    for (int i = 0; i < 5; ++i) m_Icons[i].CreateImageList(kFieldIcons[i].bitmap, 13, RGB(192, 192, 192));
    m_Apply.LoadBitmaps(1006, RGB(192, 192, 192));
    m_ApplyToCopy.LoadBitmaps(1007, RGB(192, 192, 192));
    m_bUpdating = FALSE;
    UpdateData(FALSE);
    return TRUE;
}

BOOL CTransformationGalleryPage::OnSetActive()
{
    UpdateBarTitle(this);
    return CPropertyPage::OnSetActive();
}

// Enter applies the values; the base is not called, so the page does not go through its usual OK
// handling.
void CTransformationGalleryPage::OnOK()
{
    OnApply();
}

// Only size and percentage fields react while being edited. Position and angles have no partner
// field to update and are read when applied or, for the position, when the relative mode changes.
BOOL CTransformationGalleryPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case kPicker: OnSelectCorner(); return TRUE;
        case kApply: OnApply(); return TRUE;
        case kApplyToCopy: OnApplyToCopy(); return TRUE;
        case kProportional: OnProportional(); return TRUE;
        case kRelative: OnRelativePosition(); return TRUE;
        default: break;
        }
    } else if (code == EN_CHANGE) {
        switch (id) {
        case kWidth: OnChangeWidth(); return TRUE;
        case kHeight: OnChangeHeight(); return TRUE;
        case kWidthPercent: OnChangeWidthPercent(); return TRUE;
        case kHeightPercent: OnChangeHeightPercent(); return TRUE;
        default: break;
        }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// ---- fields ----

CTransformationGalleryPage::Written& CTransformationGalleryPage::writtenOf(CUnitEdit& edit)
{
    // The edit is recognised by its address. Anything other than X, Y or width lands in the
    // height's slot, so only those four fields may be passed.
    if (&edit == &m_X) return m_written[0];
    if (&edit == &m_Y) return m_written[1];
    if (&edit == &m_Width) return m_written[2];
    return m_written[3];
}

void CTransformationGalleryPage::write(CUnitEdit& edit, int value)
{
    edit.SetValue(value);
    Written& w = writtenOf(edit);
    w.value = value;
    // What the field shows after rounding is recorded next to the exact value. With both, read can
    // tell an untouched field from an edited one.
    w.shown = edit.m_hWnd ? edit.GetPos() : 0;
    w.text = textOf(edit);
}

// Returns the exact length last written unless the user has really changed the field. If 12345
// were shown as 1.23 cm, reading it back would give 12300, a ratio of about 0.9964, and Apply
// would shrink an object nobody meant to scale.
int CTransformationGalleryPage::read(CUnitEdit& edit)
{
    const Written& w = writtenOf(edit);
    // The shown text is rounded to the unit's digits: read back, it would be
    // a slightly different length, and Apply would scale or move a little.
    if (textOf(edit) == w.text) return w.value;
    // Catches text that differs but means the same, such as 5 typed over 5.00: within half a step
    // of the shown number the exact value still holds.
    if (std::fabs(edit.GetPos() - w.shown) <= edit.GetHalfStep()) return w.value;
    return edit.GetValue();
}

// Covers the entry fields and the two check boxes; the Apply buttons and the point picker are not
// touched.
void CTransformationGalleryPage::enableFields(BOOL enable)
{
    for (CSpinEdit* e :
         {static_cast<CSpinEdit*>(&m_X), static_cast<CSpinEdit*>(&m_Y), static_cast<CSpinEdit*>(&m_Width),
          static_cast<CSpinEdit*>(&m_Height), &m_WidthPercent, &m_HeightPercent, &m_Rotation, &m_HorzSkew, &m_VertSkew})
        if (e->m_hWnd) e->EnableWindow(enable);
    for (CButton* b : {&m_RelativeCheck, &m_ProportionalCheck})
        if (b->m_hWnd) ::EnableWindow(b->m_hWnd, enable);
}

void CTransformationGalleryPage::focusMain()
{
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) ::SetFocus(main->m_hWnd);
}

// ---- document ----

void CTransformationGalleryPage::SetDocument(IUnknown* document)
{
    m_pDocument = document;
    UpdateValues();
}

void CTransformationGalleryPage::ClearDocument()
{
    // Cleared before the update, which then takes its branch for no selection and resets the
    // fields.
    m_pDocument = nullptr;
    UpdateValues();
}

void CTransformationGalleryPage::UpdateValues()
{
    if (!m_hWnd) return;
    IMorSelection* selection = nullptr;
    tagMORSELECTIONINFO* info = nullptr;
    const bool found = m_pDocument && selectionOf(m_pDocument, &selection, &info);
    // A selection object that holds nothing is treated like no selection at all.
    if (found && info->nCount > 0) {
        if (m_bDisabled) {
            enableFields(TRUE);
            m_bDisabled = FALSE;
        }
        const POINT origin = viewOrigin();
        const RECT& b = info->rcBounds;
        const POINT p = GetReferencePoint(b);
        m_nSelWidth = std::abs(b.right - b.left);
        m_nSelHeight = std::abs(b.bottom - b.top);
        // Stored relative to the view's origin, as the absolute X and Y fields show it.
        // ApplyTransformation subtracts these from the fields, so both sides use the same origin.
        m_nRefX = p.x - origin.x;
        m_nRefY = p.y - origin.y;
        m_bUpdating = TRUE;
        // In relative mode the fields hold an offset from the present place, so a fresh selection
        // starts at 0.
        write(m_X, m_bRelative ? 0 : m_nRefX);
        write(m_Y, m_bRelative ? 0 : m_nRefY);
        write(m_Width, m_nSelWidth);
        write(m_Height, m_nSelHeight);
        m_WidthPercent.SetPos(100);
        m_HeightPercent.SetPos(100);
        // A one-time exception: making a copy clears the flag, so the next update keeps the angles
        // for a further copy and raises the flag again for later ones.
        if (m_bResetAngles) {
            m_Rotation.SetPos(0);
            m_HorzSkew.SetPos(0);
            m_VertSkew.SetPos(0);
        }
        m_bResetAngles = TRUE;
        m_bUpdating = FALSE;
    } else if (!m_bDisabled) {
        enableFields(FALSE);
        m_bUpdating = TRUE;
        write(m_Width, 0);
        write(m_Height, 0);
        m_WidthPercent.SetPos(100);
        m_HeightPercent.SetPos(100);
        write(m_X, 0);
        write(m_Y, 0);
        m_HorzSkew.SetPos(0);
        m_VertSkew.SetPos(0);
        m_Rotation.SetPos(0);
        m_bUpdating = FALSE;
        m_bDisabled = TRUE;
    }
    // selectionOf leaves null on failure, so this releases exactly what was obtained, including a
    // selection with a count of 0.
    if (selection) selection->Release();
}

// Points are numbered row by row from the top left: 0 to 2 along the top, 3 to 5 through the
// middle, 6 to 8 along the bottom. Midpoints round down for odd extents: from 100 to 301 gives 100
// + 100 = 200.
POINT CTransformationGalleryPage::GetReferencePoint(const RECT& r) const
{
    const LONG mx = r.left + std::abs(r.right - r.left) / 2;
    const LONG my = r.top + std::abs(r.bottom - r.top) / 2;
    switch (m_nRefPoint) {
    case 0: return POINT{r.left, r.top};
    case 1: return POINT{mx, r.top};
    case 2: return POINT{r.right, r.top};
    case 3: return POINT{r.left, my};
    case 4: return POINT{mx, my};
    case 5: return POINT{r.right, my};
    case 6: return POINT{r.left, r.bottom};
    case 7: return POINT{mx, r.bottom};
    case 8: return POINT{r.right, r.bottom};
    default: return POINT{0, 0};
    }
}

void CTransformationGalleryPage::ApplyTransformation(BOOL copy)
{
    if (!m_pDocument) {
        focusMain();
        return;
    }
    // With duplicate mode on in the document, plain Apply makes a copy as well, and the angles are
    // kept as for Apply to copy.
    if (duplicateMode(m_pDocument)) {
        m_bResetAngles = FALSE;
        copy = TRUE;
    }
    IMorSelection* selection = nullptr;
    tagMORSELECTIONINFO* info = nullptr;
    if (!selectionOf(m_pDocument, &selection, &info)) {
        focusMain();
        return;
    }
    // The pivot stays in document coordinates, without subtracting the view origin, because the
    // matrices act on the objects themselves.
    const POINT p = GetReferencePoint(info->rcBounds);
    // A width of 20000 with 30000 in the field gives 1.5. The percentage fields are not read here;
    // their handlers have already put the result into width and height.
    const double sx = m_nSelWidth ? double(read(m_Width)) / m_nSelWidth : 1.0;
    const double sy = m_nSelHeight ? double(read(m_Height)) / m_nSelHeight : 1.0;
    const double hskew = m_HorzSkew.GetPos(), vskew = m_VertSkew.GetPos(), rotation = m_Rotation.GetPos();
    const int x = read(m_X), y = read(m_Y);
    // A relative field is the offset itself. An absolute one is compared with the stored position:
    // 52000 against 50000 moves by 2000.
    const int dx = m_bRelative ? x : x - m_nRefX, dy = m_bRelative ? y : y - m_nRefY;
    // The tolerance keeps tiny differences from counting as scaling: 20001 against 20000 is a
    // ratio of 1.00005 and is ignored.
    const bool scale = std::fabs(sx - 1) > 0.0001 || std::fabs(sy - 1) > 0.0001;
    const bool skew = hskew != 0 || vskew != 0;
    const bool rotate = rotation != 0;
    const bool move = dx != 0 || dy != 0;
    tagTRANSFORMMATRIX2D m, step;
    // The steps are combined in a fixed order: scale, skew, rotate, move. The first three use p as
    // their fixed point, so it stays put until the offset. Moving earlier would take the object
    // away from the point it is meant to turn about.
    mtMakeIdentityMatrix(&m);
    if (scale) {
        mtMakeScaleMatrix(&step, nullptr, p.x, p.y, sx, sy);
        mtCombineTransformMatrix2D(&m, &m, &step);
    }
    if (skew) {
        mtMakeSkewMatrix(&step, nullptr, hskew * kRadiansPerDegree, vskew * kRadiansPerDegree, p.x, p.y);
        mtCombineTransformMatrix2D(&m, &m, &step);
    }
    if (rotate) {
        mtMakeRotationMatrix(&step, nullptr, p.x, p.y, rotation);
        mtCombineTransformMatrix2D(&m, &m, &step);
    }
    if (move) {
        mtMakeOffsetMatrix(&step, nullptr, dx, dy);
        mtCombineTransformMatrix2D(&m, &m, &step);
    }
    // With nothing to change neither call is made, so Apply to copy with untouched fields creates
    // no duplicate.
    if (scale || skew || rotate || move) {
        if (copy)
            selection->Duplicate(&m);
        else
            selection->Transform(&m);
    }
    selection->Release();
    focusMain();
}

// ---- handlers ----

void CTransformationGalleryPage::OnSelectCorner()
{
    const int point = m_RefPoint.GetPoint();
    // Picking the same point again leaves typed values alone; a different one reloads the fields
    // and drops pending entries.
    if (point != m_nRefPoint) {
        m_nRefPoint = point;
        UpdateValues();
    }
    focusMain();
}

BOOL CTransformationGalleryPage::OnApply()
{
    ApplyTransformation(FALSE);
    return TRUE;
}

void CTransformationGalleryPage::OnApplyToCopy()
{
    // Cleared before the transformation, so that an update caused by the new copy already finds
    // it.
    m_bResetAngles = FALSE;
    ApplyTransformation(TRUE);
}

void CTransformationGalleryPage::OnProportional()
{
    if (m_bUpdating) return;
    // Fetches the new state of the check box; until then m_bProportional still holds the old one.
    UpdateData(TRUE);
    m_bUpdating = TRUE;
    if (m_bProportional) {
        const double a = ratioOf(read(m_Width), m_nSelWidth), b = ratioOf(read(m_Height), m_nSelHeight);
        if (a != b) {
            // The side further from 100 percent wins and the other follows. With width at 150 and
            // height at 80 percent, 0.5 exceeds 0.2, so the height becomes 150 percent. On a tie
            // the width decides.
            if (std::fabs(b - 1) > std::fabs(a - 1)) {
                m_WidthPercent.SetPos(float(b * 100));
                write(m_Width, scaled(m_nSelWidth, b));
            } else {
                m_HeightPercent.SetPos(float(a * 100));
                write(m_Height, scaled(m_nSelHeight, a));
            }
        }
    }
    m_bUpdating = FALSE;
    focusMain();
}

void CTransformationGalleryPage::OnRelativePosition()
{
    if (m_bUpdating) return;
    UpdateData(TRUE);
    m_bUpdating = TRUE;
    // m_bRelative already has the new state while the fields still hold values of the old kind.
    // With a reference of 50000, an absolute 52000 becomes an offset of 2000, and switching back
    // adds the 50000 again, so the intended target stays the same.
    const int x = read(m_X), y = read(m_Y);
    if (m_bRelative) {
        write(m_X, x - m_nRefX);
        write(m_Y, y - m_nRefY);
    } else {
        write(m_X, x + m_nRefX);
        write(m_Y, y + m_nRefY);
    }
    m_bUpdating = FALSE;
    focusMain();
}

// Works out the percentage from the typed width and, if proportional, carries the ratio over to
// the height. For a selection of 20000 by 10000, typing 25000 gives 125 percent and a height of
// 12500. The focus is left in the field, as the user may still be typing.
void CTransformationGalleryPage::OnChangeWidth()
{
    if (m_bUpdating) return;
    UpdateData(TRUE);
    m_bUpdating = TRUE;
    const double r = ratioOf(read(m_Width), m_nSelWidth);
    m_WidthPercent.SetPos(float(r * 100));
    if (m_bProportional) {
        m_HeightPercent.SetPos(float(r * 100));
        write(m_Height, scaled(m_nSelHeight, r));
    }
    m_bUpdating = FALSE;
}

// Mirrors OnChangeWidth with the height leading, so a change to one belongs in the other too.
void CTransformationGalleryPage::OnChangeHeight()
{
    if (m_bUpdating) return;
    UpdateData(TRUE);
    m_bUpdating = TRUE;
    const double r = ratioOf(read(m_Height), m_nSelHeight);
    m_HeightPercent.SetPos(float(r * 100));
    if (m_bProportional) {
        m_WidthPercent.SetPos(float(r * 100));
        write(m_Width, scaled(m_nSelWidth, r));
    }
    m_bUpdating = FALSE;
}

void CTransformationGalleryPage::OnChangeWidthPercent()
{
    if (m_bUpdating) return;
    UpdateData(TRUE);
    m_bUpdating = TRUE;
    const float percent = m_WidthPercent.GetPos();
    const double r = percent / 100.0;
    // The length is always computed from the stored selection size, not from the field, so
    // successive keystrokes do not build on each other: at 20000, typing 5 and then 50 gives 1000
    // and then 10000.
    write(m_Width, scaled(m_nSelWidth, r));
    if (m_bProportional) {
        m_HeightPercent.SetPos(percent);
        write(m_Height, scaled(m_nSelHeight, r));
    }
    m_bUpdating = FALSE;
}

void CTransformationGalleryPage::OnChangeHeightPercent()
{
    if (m_bUpdating) return;
    UpdateData(TRUE);
    m_bUpdating = TRUE;
    const float percent = m_HeightPercent.GetPos();
    const double r = percent / 100.0;
    write(m_Height, scaled(m_nSelHeight, r));
    // The same percentage goes to the width, but each length is scaled from its own stored size,
    // so rounding in one does not carry into the other.
    if (m_bProportional) {
        m_WidthPercent.SetPos(percent);
        write(m_Width, scaled(m_nSelWidth, r));
    }
    m_bUpdating = FALSE;
}
