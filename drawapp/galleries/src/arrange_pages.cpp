// The Align, Distribute, Unify and Object Operations pages.
#include "galleries/arrange_pages.h"

#include "galleries/gallery_host.h"

#include "kmf/guids.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/runtime/library.h"
#include "mfc/app.h"
#include "win/user.h"

// Drives four property pages whose buttons arrange or combine the objects of the active document.
// The first three share a base: a static table ties each button to a flag word and a bitmap, a
// click looks the control up there and passes its flags to Press, and Request hands flags, mode
// and reference to the selection's AlignObjects. The operations page instead posts command ids to
// the main frame or the active view, and greys its buttons from the states that the document's and
// the view's UI managers report.
IMPLEMENT_DYNCREATE(CAlignPage, CPropertyPage)
IMPLEMENT_DYNCREATE(CDistributePage, CPropertyPage)
IMPLEMENT_DYNCREATE(CSizePage, CPropertyPage)
IMPLEMENT_DYNCREATE(COperationsPage, CPropertyPage)

namespace {

constexpr COLORREF kButtonMask = RGB(0, 255, 0);

// Each row holds the control id, the flag word and the bitmap id. With {1285, 4, 1003}, control
// 1285 shows bitmap 1003 and a click on it calls Press(4). The number of rows must match the count
// that the page's constructor passes on, here 6, because the loops rely on that count.
constexpr CArrangePage::Button kAlignButtons[] = {{1283, 1, 1002},  {1284, 2, 1001},  {1285, 4, 1003},
                                                  {1286, 16, 1004}, {1287, 32, 1005}, {1288, 64, 1000}};
constexpr CArrangePage::Button kDistributeButtons[] = {{1300, 1, 1015},  {1301, 2, 1013},  {1302, 4, 1016},
                                                       {1303, 8, 1014},  {1304, 16, 1017}, {1305, 32, 1018},
                                                       {1306, 64, 1012}, {1307, 128, 1019}};
constexpr CArrangePage::Button kUnifyButtons[] = {{1375, 512, 1063},  {1376, 1024, 1064},  {1377, 256, 1065},
                                                  {1378, 8192, 1066}, {1379, 16384, 1067}, {1380, 4096, 1068}};

// The view command group of the drawing views.
const GUID kViewGroup = {0xD0A0A0F2, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};

enum : UINT {
    kCombine = 1336,
    kIntersect = 1337,
    kLeaveOriginal = 1338,
    kTrim = 1339,
    kMarkCutter = 1340,
    kUncombine = 1341,
    kWeld = 1342,
};

void focusMainWindow()
{
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) ::SetFocus(main->m_hWnd);
}

void enable(CWnd& button, bool on)
{
    if (button.m_hWnd) ::EnableWindow(button.m_hWnd, on ? TRUE : FALSE);
}

// Whether item of the group in ui has the enabled value 4.
bool itemEnabled(IMorUIManager* ui, const GUID& group, int item)
{
    // The row must be found first, since GetItemState takes the group's row and not its GUID. Any
    // failure counts as disabled. A state of 5 has bit 4 set and gives true, 3 gives false.
    int row = -1;
    DWORD state = 0;
    if (!ui || FAILED(ui->FindGroup(group, &row)) || row < 0) return false;
    if (FAILED(ui->GetItemState(row, item, &state))) return false;
    return (state & 4) != 0;
}

} // namespace

// Turns the index of the chosen reference radio button into AlignObjects' reference value. With no
// button chosen the index is -1, which falls to the default and acts like the first button.
int ArrangeReference(int row)
{
    switch (row) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 3;
    default: return 2;
    }
}

// ---- the arranging pages ----

CArrangePage::CArrangePage(UINT templateId, const Button* buttons, int count, const char* caption)
    : CPropertyPage(templateId), m_pButtons(buttons), m_nButtons(count), m_pCaption(caption)
{}

void CArrangePage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    // Each UpdateData call comes through here, so a button that already has a window is passed
    // over; it is attached only the first time.
    for (int i = 0; i < m_nButtons; ++i)
        if (!m_Buttons[i].m_hWnd) DDX_Control(pDX, int(m_pButtons[i].control), m_Buttons[i]);
}

BOOL CArrangePage::OnInitDialog()
{
    // The base call runs the first data exchange, which attaches the buttons, so LoadBitmaps has
    // to come after it.
    CPropertyPage::OnInitDialog();
    for (int i = 0; i < m_nButtons; ++i) m_Buttons[i].LoadBitmaps(m_pButtons[i].bitmap, kButtonMask);
    if (m_pCaption) ::SetWindowTextA(m_hWnd, m_pCaption);
    return TRUE;
}

BOOL CArrangePage::OnSetActive()
{
    UpdateBarTitle(this);
    return CPropertyPage::OnSetActive();
}

BOOL CArrangePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED)
        for (int i = 0; i < m_nButtons; ++i)
            if (m_pButtons[i].control == LOWORD(wParam)) {
                Press(m_pButtons[i].flags);
                return TRUE;
            }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// The mode is 0 for aligning, 1 for unifying and 2 or 3 for distributing. Without an active
// document this returns early and leaves the focus where it was.
void CArrangePage::Request(int mode, DWORD flags, int reference)
{
    IMorDocument* document = nullptr;
    if (KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument) != 0 || !document) return;
    IMorSelection* selection = nullptr;
    if (FAILED(document->GetSelection(&selection))) selection = nullptr;
    // The selection carries a reference of its own, so the document can be released before the
    // selection is used.
    document->Release();
    if (selection) {
        // Too few objects give 1 (nothing done): nothing to report.
        selection->AlignObjects(mode, flags, reference);
        selection->Release();
    }
    focusMainWindow();
}

CAlignPage::CAlignPage(UINT templateId) : CArrangePage(templateId, kAlignButtons, 6, nullptr) {}

void CAlignPage::DoDataExchange(CDataExchange* pDX)
{
    CArrangePage::DoDataExchange(pDX);
    DDX_Radio(pDX, 1290, m_nReference);
}

void CAlignPage::Align(DWORD flags)
{
    // Reads the radio buttons into the members first; without a window the members' present values
    // are used.
    if (m_hWnd) UpdateData(TRUE);
    Request(0, flags, ArrangeReference(m_nReference));
}

CDistributePage::CDistributePage(UINT templateId) : CArrangePage(templateId, kDistributeButtons, 8, nullptr) {}

void CDistributePage::DoDataExchange(CDataExchange* pDX)
{
    CArrangePage::DoDataExchange(pDX);
    DDX_Radio(pDX, 1309, m_nReference);
    DDX_Radio(pDX, 1312, m_nOrder);
}

void CDistributePage::Distribute(DWORD flags)
{
    if (m_hWnd) UpdateData(TRUE);
    // An m_nOrder of 0 selects mode 2, any other value mode 3.
    Request(m_nOrder ? 3 : 2, flags, ArrangeReference(m_nReference));
}

CSizePage::CSizePage(UINT templateId) : CArrangePage(templateId, kUnifyButtons, 6, "Unify Objects") {}

void CSizePage::Unify(DWORD flags)
{
    Request(1, flags, 0);
}

// ---- the operations page ----

COperationsPage::COperationsPage(UINT templateId) : CPropertyPage(templateId)
{
    if (CGalleryAppHost* host = GalleryAppHost()) m_bLeaveOriginal = host->LeaveOriginal() ? TRUE : FALSE;
}

void COperationsPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    // m_Combine stands for all six buttons: they are attached together, so one test keeps later
    // exchanges from attaching them again.
    if (!m_Combine.m_hWnd) {
        DDX_Control(pDX, kUncombine, m_Uncombine);
        DDX_Control(pDX, kCombine, m_Combine);
        DDX_Control(pDX, kMarkCutter, m_MarkCutter);
        DDX_Control(pDX, kIntersect, m_Intersect);
        DDX_Control(pDX, kTrim, m_Trim);
        DDX_Control(pDX, kWeld, m_Weld);
    }
    DDX_Check(pDX, kLeaveOriginal, m_bLeaveOriginal);
}

BOOL COperationsPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_Weld.LoadBitmaps(1030, kButtonMask);
    m_Intersect.LoadBitmaps(1027, kButtonMask);
    m_MarkCutter.LoadBitmaps(1029, kButtonMask);
    m_Trim.LoadBitmaps(1028, kButtonMask);
    // Nothing is known of the commands' states until the first refresh.
    for (CWnd* b : {static_cast<CWnd*>(&m_Weld), static_cast<CWnd*>(&m_Intersect), static_cast<CWnd*>(&m_MarkCutter),
                    static_cast<CWnd*>(&m_Trim), static_cast<CWnd*>(&m_Combine), static_cast<CWnd*>(&m_Uncombine)})
        enable(*b, false);
    return TRUE;
}

BOOL COperationsPage::OnSetActive()
{
    UpdateBarTitle(this);
    return CPropertyPage::OnSetActive();
}

BOOL COperationsPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) != BN_CLICKED) return CPropertyPage::OnCommand(wParam, lParam);
    CGalleryAppHost* host = GalleryAppHost();
    HWND view = host ? host->ActiveViewWindow() : nullptr;
    CWnd* main = AfxGetMainWnd();
    HWND frame = main ? main->m_hWnd : nullptr;
    UINT command = 0;
    HWND target = frame;
    switch (LOWORD(wParam)) {
    case kCombine: command = 20030, target = view; break;
    case kUncombine: command = 20316, target = view; break;
    case kWeld: command = 20021; break;
    case kIntersect: command = 20016; break;
    case kMarkCutter: command = 20019; break;
    case kTrim: command = 20020; break;
    case kLeaveOriginal:
        OnLeaveOriginal();
        focusMainWindow();
        return TRUE;
    default: return CPropertyPage::OnCommand(wParam, lParam);
    }
    // Posting lets this click handler finish and the focus move before the command runs. A null
    // target is skipped because PostMessage with a null window would put the message in the
    // thread's own queue.
    if (target) ::PostMessageA(target, WM_COMMAND, command, 0);
    focusMainWindow();
    return TRUE;
}

void COperationsPage::documentStates(bool markCutterOnly)
{
    IMorDocument* document = nullptr;
    IMorUIManager* ui = nullptr;
    if (KmfGetActiveDocument2(reinterpret_cast<void**>(&document), IID_IMorDocument) == 0 && document) {
        if (FAILED(document->GetUIManager(&ui))) ui = nullptr;
        document->Release();
    }
    struct {
        CWnd* button;
        int item;
    } items[] = {{&m_MarkCutter, 126}, {&m_Weld, 124}, {&m_Intersect, 125}, {&m_Trim, 128}};
    // m_MarkCutter has to stay first in the array, since markCutterOnly stops after one round.
    // With no document ui is null, itemEnabled gives false and the buttons are greyed.
    for (const auto& i : items) {
        enable(*i.button, itemEnabled(ui, GUID_DocumentSettingsGroup, i.item));
        if (markCutterOnly) break;
    }
    if (ui) ui->Release();
}

void COperationsPage::UpdateCommandStates(IUnknown*)
{
    if (!m_hWnd) return;
    documentStates(false);
    CGalleryAppHost* host = GalleryAppHost();
    IMorUIManager* viewUi = host && host->HasActiveView() ? host->ActiveViewUIManager() : nullptr;
    enable(m_Combine, itemEnabled(viewUi, kViewGroup, 29));
    enable(m_Uncombine, itemEnabled(viewUi, kViewGroup, 30));
}

void COperationsPage::UpdateButtonState()
{
    if (m_hWnd) documentStates(true);
}

// Brings the host's setting into the check box; OnLeaveOriginal carries the user's click the other
// way.
void COperationsPage::SyncLeaveOriginal()
{
    if (CGalleryAppHost* host = GalleryAppHost()) m_bLeaveOriginal = host->LeaveOriginal() ? TRUE : FALSE;
    if (m_hWnd) UpdateData(FALSE);
}

void COperationsPage::OnLeaveOriginal()
{
    if (m_hWnd) UpdateData(TRUE);
    if (CGalleryAppHost* host = GalleryAppHost()) host->SetLeaveOriginal(m_bLeaveOriginal);
}
