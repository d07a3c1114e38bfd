// The Fill page and the Transparency page: one fill value edited in the type
// combo, the centre, angle and steps edits, the colour buttons and the
// preview; the transparency page holds greys that stand for levels.
#include "galleries/style_pages.h"

#include "galleries/colors_page.h"
#include "galleries/style_values.h"

#include "controls/control_messages.h"
#include "kbl32c.h"
#include "kmf/runtime/file_dialogs.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"

#include "style_page_parts.h"

#include <string>
#include <utility>

// Edits one CFillValue per page and hands it out as a style. Control notifications arrive in
// OnCommand and OnWndMsg, change the value behind m_pFill, then repaint the preview and, on the
// fill page, the sample on the colours page. Values from outside travel the other way: SetFill and
// the preview's drop handler lead to showValue, which fills the value first and refreshes the
// controls from it. CTransparencyPage reuses this with its own template and ids, m_bFillMode off
// and colour handlers that ask for a level. While m_bUpdating is set, changes in the number edits
// are not stored.
IMPLEMENT_DYNCREATE(CFillStylePage, CPropertyPage)
IMPLEMENT_DYNCREATE(CTransparencyPage, CFillStylePage)

namespace {

constexpr UINT kFillTemplate = 1786;
constexpr UINT kTransparencyTemplate = 1795;
constexpr UINT kOpenBitmapTitle = 1909;
constexpr UINT kNoClipboardBitmap = 1915;
constexpr DWORD kOpenFlags = 72;
// The type texts in combo order; the transparency page's "None" is its own string.
constexpr UINT kTypeTexts[9] = {1976, 1979, 1975, 1972, 1977, 1978, 1973, 1974, 1971};
constexpr UINT kTransparencyNone = 2201;

// Both tables are positional, so the numbers must stay in the member order of FillPageIds; two
// swapped ids would still compile and attach the wrong controls.
const FillPageIds kFillIds{
    1315, 1320, 1322, 1319, 1323,  1334, 1331, 1321, 1313, 1325, 1318, 1324, {1330, 1329, 1328, 1327, 1326},
    1314, 1333, 1332, 1317, 45248, 1074};
const FillPageIds kTransparencyIds{
    1315, 1320, 1322, 1387, 1389,  1400, 1397, 1388, 1383, 1391, 1386, 1390, {1396, 1395, 1394, 1393, 1392},
    1384, 1399, 1398, 1385, 45250, 1073};

// Leaves two stops, white at 0 and black at 100, so the first and the last are different entries
// and each gradient button has one of its own.
void resetStops(CFillValue& fill)
{
    fill.ClearStops();
    fill.InsertStop(CColor(RGB(255, 255, 255)), 0, FALSE);
    fill.InsertStop(CColor(RGB(0, 0, 0)), 100, FALSE);
}

// The fill starts solid but gets stops, centre, angle and steps as well, so a later switch to a
// gradient type finds usable data. The numbers lie inside the ranges OnInitDialog sets: 50 in 0 to
// 100, 0 in 0 to 360, 50 in 3 to 500.
void initialFill(CFillValue& fill, COLORREF colour)
{
    fill.m_nType = FILL_SOLID;
    fill.m_Color = CColor(colour);
    resetStops(fill);
    fill.m_nCenterX = fill.m_nCenterY = 50;
    fill.m_nAngle = 0;
    fill.m_nSteps = 50;
}

} // namespace

// ---- the fill page ----

CFillStylePage::CFillStylePage() : CFillStylePage(kFillTemplate, kFillIds, TRUE) {}

// The value exists from here on, before the page has a window, so SetFill can come early; the
// steps of showValue that touch controls therefore test for a window handle first. The page owns
// the value and deletes it in the destructor.
CFillStylePage::CFillStylePage(UINT templateId, const FillPageIds& ids, BOOL fillMode)
    : CStylePageBase(templateId, fillMode ? 114 : 117, fillMode ? 1 : 4), m_Ids(ids), m_bFillMode(fillMode),
      m_pFill(new CFillValue)
{
    initialFill(*m_pFill, fillMode ? RGB(255, 255, 255) : RGB(127, 127, 127));
}

CFillStylePage::~CFillStylePage()
{
    delete m_pFill;
}

void CFillStylePage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, int(m_Ids.clipboard), m_ClipboardButton);
    DDX_Control(pDX, int(m_Ids.fractal), m_FractalButton);
    DDX_Control(pDX, int(m_Ids.file), m_FileButton);
    DDX_Control(pDX, int(m_Ids.typePlaceholder), m_TypePlaceholder);
    DDX_Control(pDX, int(m_Ids.preview), m_Preview);
    DDX_Control(pDX, int(m_Ids.centerY), m_CenterYEdit);
    DDX_Control(pDX, int(m_Ids.steps), m_StepsEdit);
    DDX_Control(pDX, int(m_Ids.centerX), m_CenterXEdit);
    DDX_Control(pDX, int(m_Ids.angle), m_AngleEdit);
    DDX_Control(pDX, int(m_Ids.color1), m_Color1);
    DDX_Control(pDX, int(m_Ids.color2), m_Color2);
    DDX_Control(pDX, int(m_Ids.solid), m_Solid);
    DDX_Control(pDX, int(m_Ids.labels[0]), m_Labels[0]);
    DDX_Control(pDX, int(m_Ids.labels[1]), m_Labels[1]);
    DDX_Control(pDX, int(m_Ids.labels[2]), m_Labels[2]);
    // The fourth label id goes to m_CenterGroup, so the fifth lands in m_Labels[3]. From here the
    // two indexes differ by one, and UpdateControls counts by m_Labels.
    DDX_Control(pDX, int(m_Ids.labels[3]), m_CenterGroup);
    DDX_Control(pDX, int(m_Ids.labels[4]), m_Labels[3]);
    DDX_Control(pDX, int(m_Ids.apply), m_ApplyButton);
    DDX_Control(pDX, int(m_Ids.use), m_UseButton);
    DDX_Control(pDX, int(m_Ids.swap), m_SwapButton);
}

BOOL CFillStylePage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    EnableToolTips(TRUE);
    m_TypePlaceholder.ShowWindow(SW_HIDE);
    CRect box = stylepage::placeOf(this, m_TypePlaceholder.GetDlgCtrlID());
    // The height given to a drop-down combo at creation includes its list, so the bottom is pushed
    // down to leave the list room.
    box.bottom = 500;
    m_TypeCombo.Create(stylepage::kTypeComboStyle, box, this, m_Ids.typeCombo);
    m_TypeCombo.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(::GetStockObject(DEFAULT_GUI_FONT)), TRUE);
    // The position of a text is its meaning: FillTypeOfComboIndex and ComboIndexOfFillType
    // translate between this index and the fill type, so a new order here needs both changed with
    // it.
    for (int i = 0; i < 9; ++i) {
        CString text;
        text.LoadString(i == 0 && !m_bFillMode ? kTransparencyNone : kTypeTexts[i]);
        m_TypeCombo.AddString(text);
    }
    m_TypeCombo.SetCurSel(1);

    // The SetPos calls below change the edits' text and so can raise EN_CHANGE. With this flag up
    // spinValue turns those away, and the starting numbers are not taken for input.
    m_bUpdating = TRUE;
    m_Preview.SetFill(m_pFill, &m_AngleEdit, &m_CenterXEdit, &m_CenterYEdit, m_bFillMode);
    m_Preview.SetDropHandler([this](const CFillValue& fill) { showValue(&fill); });
    // One row for each edit. In printf terms %3.0f%% pads to three places, so a centre of 50 reads
    // as a blank, then 50%.
    const struct {
        CSpinEdit* edit;
        float minimum, maximum;
        const char* format;
        int value;
    } edits[] = {{&m_CenterXEdit, 0, 100, "%3.0f%%", m_pFill->m_nCenterX},
                 {&m_CenterYEdit, 0, 100, "%3.0f%%", m_pFill->m_nCenterY},
                 {&m_AngleEdit, 0, 360, "%3.0f°", m_pFill->m_nAngle},
                 {&m_StepsEdit, 3, 500, "%3.0f", m_pFill->m_nSteps}};
    for (const auto& e : edits) {
        e.edit->SetSpinRange(e.minimum, e.maximum, 1, 0, TRUE);
        e.edit->SetAttachSpin(FALSE);
        e.edit->SetFormat(e.format);
        e.edit->SetPos(float(e.value));
    }
    m_bUpdating = FALSE;

    for (CColorButton* b : {&m_Color1, &m_Color2, &m_Solid}) b->m_bDropDown = m_bFillMode;
    m_Color1.SetColor(CColor(RGB(255, 255, 255)), !m_bFillMode);
    m_Color2.SetColor(CColor(RGB(0, 0, 0)), !m_bFillMode);
    m_Solid.SetColor(m_pFill->m_Color, !m_bFillMode);

    m_ApplyButton.LoadBitmaps(stylepage::kApplyBitmap, stylepage::kBitmapMask);
    m_UseButton.LoadBitmaps(stylepage::kUseBitmap, stylepage::kBitmapMask);
    m_SwapButton.LoadBitmaps(m_Ids.swapBitmap, stylepage::kBitmapMask);
    UpdateControls();
    return TRUE;
}

BOOL CFillStylePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == CBN_SELCHANGE && id == m_Ids.typeCombo) {
        OnTypeChanged();
        return TRUE;
    }
    if (code == EN_CHANGE) {
        void (CFillStylePage::*changed)() = id == m_Ids.centerX   ? &CFillStylePage::OnCenterXChanged
                                            : id == m_Ids.centerY ? &CFillStylePage::OnCenterYChanged
                                            : id == m_Ids.steps   ? &CFillStylePage::OnStepsChanged
                                            : id == m_Ids.angle   ? &CFillStylePage::OnAngleChanged
                                                                  : nullptr;
        if (changed) {
            (this->*changed)();
            return TRUE;
        }
    }
    if (code == BN_CLICKED && id == m_Ids.apply) {
        OnApply();
        return TRUE;
    }
    if (code == BN_CLICKED) {
        // Calls through these pointers reach CTransparencyPage's own colour handlers only as long
        // as those members are virtual.
        const std::pair<UINT, void (CFillStylePage::*)()> clicks[] = {
            {m_Ids.swap, &CFillStylePage::OnSwapColors},
            {m_Ids.color1, &CFillStylePage::OnColor1},
            {m_Ids.color2, &CFillStylePage::OnColor2},
            {m_Ids.solid, &CFillStylePage::OnSolidColor},
            {m_Ids.edit, &CFillStylePage::OnEdit},
            {m_Ids.use, &CFillStylePage::OnUseFromObject},
            {m_Ids.file, &CFillStylePage::OnBitmapFromFile},
            {m_Ids.fractal, &CFillStylePage::OnFractal},
            {m_Ids.clipboard, &CFillStylePage::OnBitmapFromClipboard},
        };
        for (const auto& [button, clicked] : clicks)
            if (id == button) {
                (this->*clicked)();
                return TRUE;
            }
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// The colour buttons report a change by a message of their own and not by WM_COMMAND, so it is
// caught here, ahead of the base class.
BOOL CFillStylePage::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COLORBUTTON_CHANGED) {
        OnColorButtonChanged(wParam, lParam);
        if (pResult) *pResult = 0;
        return TRUE;
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, pResult);
}

// A colour dropped on a button or picked from the drawing with it.
void CFillStylePage::OnColorButtonChanged(WPARAM changed, LPARAM id)
{
    if (changed != 1) return;
    CColorButton* button = colorButton(UINT(id));
    if (!button) return;
    CColor colour = button->GetColor();
    // Going to a level and back leaves a grey that the level scale can produce. The mask takes the
    // low byte, red in a COLORREF, so RGB(200, 10, 10) counts as 200. The button is set again
    // because it still holds the dropped colour.
    if (!m_bFillMode) {
        // A transparency takes the grey of the colour's level.
        const int grey = GreyOfTransparencyLevel(TransparencyLevelOfGrey(int(colour.GetRGB(1) & 0xFF)));
        colour = CColor(RGB(grey, grey, grey));
        button->SetColor(colour, TRUE);
        button->Invalidate();
    }
    takeButtonColor(UINT(id), colour);
}

void CFillStylePage::OnOK()
{
    OnApply();
}

// Gives null for an id that is none of the three buttons. pickButtonColor relies on being called
// with one of them.
CColorButton* CFillStylePage::colorButton(UINT id)
{
    if (id == m_Ids.color1) return &m_Color1;
    if (id == m_Ids.color2) return &m_Color2;
    if (id == m_Ids.solid) return &m_Solid;
    return nullptr;
}

// Invalidate(FALSE) leaves out the background erase, which would flicker under quick changes. With
// now set, UpdateWindow paints before this returns; otherwise the preview waits for its turn in
// the message queue.
void CFillStylePage::repaintPreview(BOOL now)
{
    if (!m_Preview.m_hWnd) return;
    m_Preview.Invalidate(FALSE);
    if (now) m_Preview.UpdateWindow();
}

void CFillStylePage::updateColorsSample()
{
    if (!m_bFillMode) return;
    if (CFillLinePreview* sample = ColorsPageSample()) sample->SetFill(*m_pFill);
}

// Changes the type alone. Stops, colour, centre, angle and steps stay in the value, so going from
// a gradient to solid and back brings the same gradient again.
void CFillStylePage::OnTypeChanged()
{
    m_pFill->m_nType = FillTypeOfComboIndex(m_TypeCombo.GetCurSel());
    UpdateControls();
    repaintPreview(FALSE);
    updateColorsSample();
    FocusMain();
}

// Works in two passes: the first shows or hides whole groups, the second refines that for types 1
// to 8. For a solid fill gradientGroup is true, so the first pass shows both gradient buttons and
// the second hides them in favour of the solid one. Centre, steps and angle then stay visible but
// disabled.
void CFillStylePage::UpdateControls()
{
    if (!m_hWnd) return;
    const int type = m_pFill->m_nType;
    const BOOL gradientGroup = type != FILL_NONE && type != FILL_BITMAP;
    for (CStatic& l : m_Labels) stylepage::show(l, gradientGroup);
    stylepage::show(m_CenterGroup, gradientGroup);
    for (CWnd* w : std::initializer_list<CWnd*>{&m_CenterXEdit, &m_CenterYEdit, &m_AngleEdit, &m_StepsEdit, &m_Color1,
                                                &m_Color2, &m_Solid, &m_SwapButton})
        stylepage::show(*w, gradientGroup);
    for (CButton* b : {&m_FileButton, &m_FractalButton, &m_ClipboardButton}) stylepage::show(*b, type == FILL_BITMAP);
    if (type < 1 || type > 8) return;
    if (type == FILL_BITMAP) {
        stylepage::show(m_Color1, FALSE);
        stylepage::show(m_Color2, FALSE);
        stylepage::show(m_SwapButton, FALSE);
        stylepage::show(m_Solid, FALSE);
        return;
    }
    const BOOL solid = type == FILL_SOLID;
    stylepage::show(m_Color1, !solid);
    stylepage::show(m_SwapButton, !solid);
    stylepage::show(m_Color2, !solid);
    stylepage::show(m_Solid, solid);
    // Radial (3) and flexible (7) have a centre but no angle; linear an angle but no centre.
    const BOOL centre = !solid && type != FILL_LINEAR;
    const BOOL angle = !solid && type != 3 && type != 7;
    stylepage::enable(m_CenterGroup, centre);
    stylepage::enable(m_Labels[0], centre); // Vert.:
    stylepage::enable(m_Labels[2], centre); // Hor.:
    m_CenterXEdit.EnableWindow(centre);
    m_CenterYEdit.EnableWindow(centre);
    stylepage::enable(m_Labels[1], !solid); // Steps:
    m_StepsEdit.EnableWindow(!solid);
    stylepage::enable(m_Labels[3], angle); // Angle:
    m_AngleEdit.EnableWindow(angle);
}

// Decides for the four number edits whether a change is to be stored, and fetches the number if
// so. In the run drag, drag, release, the drags return TRUE and the release FALSE. The position is
// a float, and the cast cuts off any fraction.
BOOL CFillStylePage::spinValue(CSpinEdit& edit, int* value)
{
    if (m_bUpdating || !m_pFill) return FALSE;
    const int reason = edit.GetChangeReason();
    // The spin gave its values while it moved; its release brings nothing new.
    if (reason == SPINREASON_RELEASE && (m_nLastReason == SPINREASON_DRAG || m_nLastReason == SPINREASON_STEP))
        return FALSE;
    m_nLastReason = reason;
    *value = int(edit.GetPos());
    return TRUE;
}

// m_bFillMode doubles as the now argument: the fill page repaints its preview at once and so
// follows a moving spin, while the transparency page waits for the next paint message.
void CFillStylePage::OnCenterXChanged()
{
    int value = 0;
    if (!spinValue(m_CenterXEdit, &value)) return;
    m_pFill->m_nCenterX = value;
    repaintPreview(m_bFillMode);
    updateColorsSample();
}

void CFillStylePage::OnCenterYChanged()
{
    int value = 0;
    if (!spinValue(m_CenterYEdit, &value)) return;
    m_pFill->m_nCenterY = value;
    repaintPreview(m_bFillMode);
    updateColorsSample();
}

// The steps change the preview's banding only: it repaints when it next can.
void CFillStylePage::OnStepsChanged()
{
    int value = 0;
    if (!spinValue(m_StepsEdit, &value)) return;
    m_pFill->m_nSteps = value;
    repaintPreview(FALSE);
    updateColorsSample();
}

void CFillStylePage::OnAngleChanged()
{
    int value = 0;
    if (!spinValue(m_AngleEdit, &value)) return;
    m_pFill->m_nAngle = value;
    repaintPreview(m_bFillMode);
    updateColorsSample();
}

// Stores the colour in the first stop for color1, the last for color2 and m_Color for solid. With
// five stops that means indexes 0 and 4, and the three between keep their colours. Without stops
// the gradient buttons change nothing. Callers update the button themselves.
void CFillStylePage::takeButtonColor(UINT id, CColor color)
{
    FillValueStop* stops = m_pFill->GetStops();
    const unsigned count = m_pFill->GetStopCount();
    if (id == m_Ids.color1 && count)
        stops[0].color = color;
    else if (id == m_Ids.color2 && count)
        stops[count - 1].color = color;
    else if (id == m_Ids.solid)
        m_pFill->m_Color = color;
    repaintPreview(FALSE);
    updateColorsSample();
}

void CFillStylePage::OnColor1()
{
    pickButtonColor(m_Ids.color1);
}

void CFillStylePage::OnColor2()
{
    pickButtonColor(m_Ids.color2);
}

void CFillStylePage::OnSolidColor()
{
    pickButtonColor(m_Ids.solid);
}

// Select Color for a colour button, with an active document only.
void CFillStylePage::pickButtonColor(UINT id)
{
    // The document is fetched just to learn that there is one, so its reference is given back at
    // once.
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown)) || !document) return;
    document->Release();
    COLORREF chosen = 0;
    if (GalleryDialogs().selectColor && GalleryDialogs().selectColor(this, &chosen)) {
        CColorButton* button = colorButton(id);
        const CColor colour(chosen);
        button->SetColor(colour, FALSE);
        button->Invalidate();
        takeButtonColor(id, colour);
    }
    FocusMain();
}

void CFillStylePage::OnSwapColors()
{
    // The stop list itself is reversed, so stops in between change places too; the buttons are
    // then read back from it.
    m_pFill->ReverseStops();
    repaintPreview(FALSE);
    UpdateColorButtons();
    updateColorsSample();
    FocusMain();
}

void CFillStylePage::UpdateColorButtons()
{
    if (!m_hWnd) return;
    const int type = m_pFill->m_nType;
    if (type == FILL_NONE || type == FILL_BITMAP) return;
    const BOOL transparency = !m_bFillMode;
    if (type == FILL_SOLID) {
        m_Solid.SetColor(m_pFill->m_Color, transparency);
        m_Solid.Invalidate();
        return;
    }
    const unsigned count = m_pFill->GetStopCount();
    if (!count) return;
    m_Color1.SetColor(m_pFill->GetStops()[0].color, transparency);
    m_Color2.SetColor(m_pFill->GetStops()[count - 1].color, transparency);
    m_Color1.Invalidate();
    m_Color2.Invalidate();
}

// Selecting from code sends no CBN_SELCHANGE, so this cannot lead back into OnTypeChanged.
void CFillStylePage::SyncTypeCombo()
{
    if (!m_TypeCombo.m_hWnd) return;
    const int index = ComboIndexOfFillType(m_pFill->m_nType);
    if (m_TypeCombo.GetCurSel() != index) m_TypeCombo.SetCurSel(index);
}

void CFillStylePage::OnEdit()
{
    IUnknown* document = nullptr;
    if (FAILED(KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IUnknown)) || !document) return;
    document->Release();
    if (!GalleryDialogs().editFill) return;
    // The dialog works on a copy, so cancelling it leaves the page's value untouched.
    CFillValue copy(*m_pFill);
    if (GalleryDialogs().editFill(AfxGetMainWnd(), &copy, m_bFillMode)) {
        *m_pFill = copy;
        SyncTypeCombo();
        UpdateControls();
        UpdateColorButtons();
        if (m_hWnd) {
            m_CenterXEdit.SetPos(float(m_pFill->m_nCenterX));
            m_CenterYEdit.SetPos(float(m_pFill->m_nCenterY));
            m_AngleEdit.SetPos(float(m_pFill->m_nAngle));
            m_StepsEdit.SetPos(float(m_pFill->m_nSteps));
        }
        repaintPreview(FALSE);
        updateColorsSample();
    }
    FocusMain();
}

// The callers neither use nor delete the image handle after this call.
void CFillStylePage::setBitmap(short image)
{
    m_pFill->SetBitmap(image);
    repaintPreview(FALSE);
    updateColorsSample();
}

void CFillStylePage::OnBitmapFromFile()
{
    CWnd* main = AfxGetMainWnd();
    char path[1024] = {};
    if (FileDlgDoOpenDialog(kOpenFlags, "OpenSaveDlgs\\BitmapPaste", main ? main->m_hWnd : nullptr,
                            MAKEINTRESOURCEA(kOpenBitmapTitle), nullptr, path, nullptr) != 1)
        return;
    path[sizeof path - 1] = '\0';
    const std::string file(path);
    HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    short image = KBLLoadImage(nullptr, file.c_str(), nullptr);
    if (image && !m_bFillMode) {
        // A transparency is a grey picture.
        const short grey = KBLColorConvert(image, 8, 0, 0, TRUE, 0, nullptr);
        // The conversion yields a second image, so the coloured one is deleted whether it worked
        // or not. After a failure grey is 0 and the value stays as it was.
        KBLDeleteImage(image);
        image = grey;
    }
    ::SetCursor(old);
    if (image) setBitmap(image);
}

// The bitmap handle belongs to the clipboard: it must not be deleted and is good only until
// CloseClipboard, so the KBL image is made from it before that call. Both branches have to reach
// the close, or other programs stay locked out.
void CFillStylePage::OnBitmapFromClipboard()
{
    if (!::OpenClipboard(m_hWnd)) return;
    if (::IsClipboardFormatAvailable(CF_BITMAP)) {
        HCURSOR old = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        const short image = KBLCreateImageFromBitmap(static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP)));
        ::SetCursor(old);
        if (image) setBitmap(image);
    } else {
        AfxMessageBox(kNoClipboardBitmap, MB_OK);
    }
    ::CloseClipboard();
}

void CFillStylePage::OnFractal()
{
    if (!GalleryDialogs().fractal) return;
    if (const short image = GalleryDialogs().fractal(this, m_pFill)) setBitmap(image);
}

// Takes over a fill from outside. None, or null, changes the type alone and solid the type and
// colour, so the page's gradient is still there when the user switches back. Other types replace
// the whole value.
void CFillStylePage::showValue(const CFillValue* fill)
{
    if (!fill || fill->m_nType == FILL_NONE) {
        m_pFill->m_nType = FILL_NONE;
    } else if (fill->m_nType == FILL_SOLID) {
        m_pFill->m_nType = FILL_SOLID;
        m_pFill->m_Color = fill->m_Color;
        if (m_Solid.m_hWnd) m_Solid.SetColor(fill->m_Color, !m_bFillMode);
    } else {
        *m_pFill = *fill;
        if (m_hWnd) {
            m_CenterXEdit.SetPos(float(m_pFill->m_nCenterX));
            m_CenterYEdit.SetPos(float(m_pFill->m_nCenterY));
            m_AngleEdit.SetPos(float(m_pFill->m_nAngle));
            m_StepsEdit.SetPos(float(m_pFill->m_nSteps));
            // The edits' handlers took the shown values; the value itself stands.
            m_pFill->m_nCenterX = fill->m_nCenterX;
            m_pFill->m_nCenterY = fill->m_nCenterY;
            m_pFill->m_nAngle = fill->m_nAngle;
            m_pFill->m_nSteps = fill->m_nSteps;
        }
    }
    // Fewer than two stops would leave the gradient buttons sharing one stop or having none.
    if (m_pFill->GetStopCount() < 2) resetStops(*m_pFill);
    SyncTypeCombo();
    UpdateControls();
    UpdateColorButtons();
    updateColorsSample();
    repaintPreview(FALSE);
}

void CFillStylePage::SetFill(const CFillValue* fill)
{
    showValue(fill);
}

void CFillStylePage::SetFillFromStyle(int styleId, IUnknown* document)
{
    if (styleId == -1) SetFill(nullptr);
    StyleValue value{};
    if (LoadDocumentStyle(document, styleId, &value) == 1) {
        // The page copies what it takes into its own value, so the loaded object can be freed
        // right after. A style of another kind is freed without being shown.
        if (value.kind == STYLEVALUE_FILL) SetFill(static_cast<CFillValue*>(value.object));
        FreeStyleValue(&value);
    }
    updateColorsSample();
}

// Passes the value out as kind 10 for a fill or 11 for a transparency. The id starts at -1, which
// is what result gets if the transport sets none. The flags are a number carried in a pointer,
// hence the cast through uintptr_t.
int CFillStylePage::ExportFillStyle(void* sender, void* transfer, void* flags, int* result)
{
    LONG id = -1;
    const HRESULT hr =
        m_pFill->CreateStyleTransport(static_cast<IUnknown*>(sender), transfer,
                                      DWORD(reinterpret_cast<uintptr_t>(flags)), &id, m_bFillMode ? 10 : 11);
    if (result) *result = int(id);
    return int(hr);
}

// For another kind this returns 0 and does not write result, so the caller has to preset it, as
// RouteGalleryNotification does with -1.
int CFillStylePage::ExportGalleryStyle(int kind, void* sender, void* transfer, void* flags, int* result)
{
    return kind == 10 ? ExportFillStyle(sender, transfer, flags, result) : 0;
}

// ---- the transparency page ----

CTransparencyPage::CTransparencyPage() : CFillStylePage(kTransparencyTemplate, kTransparencyIds, FALSE) {}

void CTransparencyPage::OnColor1()
{
    PickLevel(m_Ids.color1);
}

void CTransparencyPage::OnColor2()
{
    PickLevel(m_Ids.color2);
}

void CTransparencyPage::OnSolidColor()
{
    PickLevel(m_Ids.solid);
}

// Turns the present grey into a level, lets the dialog change it and turns the answer back into a
// grey. The solid button starts from m_Color, the others from the first or last stop, or from
// black if there are no stops.
void CTransparencyPage::PickLevel(UINT id)
{
    CColorButton* button = colorButton(id);
    if (!button) return;
    const FillValueStop* stops = m_pFill->GetStops();
    const unsigned count = m_pFill->GetStopCount();
    CColor current = id == m_Ids.solid    ? m_pFill->m_Color
                     : !count             ? CColor(RGB(0, 0, 0))
                     : id == m_Ids.color1 ? stops[0].color
                                          : stops[count - 1].color;
    int level = TransparencyLevelOfGrey(int(current.GetRGB(1) & 0xFF));
    if (GalleryDialogs().transparencyLevel && GalleryDialogs().transparencyLevel(this, &level)) {
        const int grey = GreyOfTransparencyLevel(level);
        const CColor colour(RGB(grey, grey, grey));
        button->SetColor(colour, TRUE);
        button->Invalidate();
        if (id == m_Ids.solid) m_pFill->m_nType = FILL_SOLID;
        takeButtonColor(id, colour);
    }
    FocusMain();
}

void CTransparencyPage::SetTransparencyFromStyle(int styleId, IUnknown* document)
{
    if (styleId == -1) SetTransparency(nullptr);
    StyleValue value{};
    if (LoadDocumentStyle(document, styleId, &value) == 1) {
        if (value.kind == STYLEVALUE_TRANSPARENCY) SetTransparency(static_cast<CFillValue*>(value.object));
        FreeStyleValue(&value);
    }
}

int CTransparencyPage::ExportTransparencyStyle(void* sender, void* transfer, void* flags, int* result)
{
    return ExportFillStyle(sender, transfer, flags, result);
}

// Accepts kind 11 where the fill page accepts 10; both end in ExportFillStyle, where m_bFillMode
// picks the kind.
int CTransparencyPage::ExportGalleryStyle(int kind, void* sender, void* transfer, void* flags, int* result)
{
    return kind == 11 ? ExportTransparencyStyle(sender, transfer, flags, result) : 0;
}
