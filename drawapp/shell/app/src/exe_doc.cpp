// The drawing application's document (see exe_doc.h).
#include "exe_doc.h"
#include "ole_items.h"

#include "dialogs/doc_info_dlg.h"
#include "exe_app.h"
#include "shell/preferences.h"
#include "child_frame.h"
#include "exe_view.h"
#include "file_failures.h"
#include "frame_ids.h"
#include "in_place_frame.h"
#include "main_frame.h"

#include "kmf/document/kw_doc.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/tool_host.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/file_dialogs.h"
#include "kmf/runtime/library.h"
#include "kmf/runtime/reg_settings.h"
#include "kmf/runtime/tool_addins.h"
#include "kmf/interfaces/font_service.h"
#include "kmf/text/fonts.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <strings.h>
#include <unistd.h>

namespace {

// {D0A0A0F3-9672-11D2-ACE1-004F4E01A52F}
const GUID kDocGroup = {0xD0A0A0F3, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
// Message strings shown by tellFailure, which uses only the first sentence of each and adds the
// actual cause below it.
constexpr UINT kMsgLoadFailed = 2038;
constexpr UINT kMsgSaveFailed = 2136;
constexpr UINT kSaveTitle = 2135;
constexpr UINT kSaveFilter = 2030;
// Option code passed to the core's Save together with a value of 1 or 0 taken from
// m_bSaveCompressed.
constexpr int kOptionCompressed = 104;

// The core document's modified callback carries a number, not a pointer.
std::map<int, CExeDoc*>& documentsByNumber()
{
    // A function-local static is built at its first use, so the map exists as soon as the first
    // document's constructor enters itself.
    static std::map<int, CExeDoc*> docs;
    return docs;
}
// Each constructor takes the next number and none is handed out twice, so a number kept for a
// destroyed document finds no other document. Counting starts at 1, which leaves 0 free for
// DeleteContents to pass when it removes the callback.
int g_nextNumber = 1;

// Asks a core object for one of its interfaces. The reference that QueryInterface added belongs to
// the caller, who must Release it on every path. A null core gives null, so callers need no check
// of their own before a drawing is open or after DeleteContents.
template <class T>
T* queryCore(IUnknown* core, REFIID iid)
{
    void* p = nullptr;
    if (!core || FAILED(core->QueryInterface(iid, &p))) return nullptr;
    return static_cast<T*>(p);
}

// The core exports the drawing's members but not its type information, which
// the sanitizer's dynamic type check of a member call would need.
__attribute__((no_sanitize("vptr"))) void setUpDrawing(CKWDoc* drawing, int gridType)
{
    drawing->SetGridType(unsigned(gridType));
}

__attribute__((no_sanitize("vptr"))) void markDrawingClean(CKWDoc* drawing)
{
    drawing->SetDirty(FALSE);
}

// The first sentence of a message string, then the cause on a line of its
// own: which file, and what is wrong with it.
void tellFailure(UINT heading, const std::string& cause, UINT icon)
{
    // Cuts the text after its first full stop: "Cannot open. Try again." becomes "Cannot open."
    // with the cause on the next line. A string without a full stop is kept whole.
    CString text;
    text.LoadString(heading);
    std::string first = text.str();
    if (const size_t stop = first.find('.'); stop != std::string::npos) first.resize(stop + 1);
    AfxMessageBox((first + "\n" + cause).c_str(), icon);
}

// The grid types are the preference values moved up by one (0 gives 1, 2 gives 3); a preference
// outside 0 to 2 gives type 0.
int gridTypeOf(int preference)
{
    switch (preference) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
    }
}

// The document command table: each command invokes one item of the
// document's group; its entry follows the item's state word (E: enabled by
// bit 4; C: checked by the low two bits; EC: both; none: the framework's own).
enum TableAction : int { kInvoke, kTool, kToolFlyout, kImport, kIgnore };
// kNone and kNoUpdate both leave the entry's look alone, but by different ways: kNone passes the
// update on to the base class, while kNoUpdate answers it here so that nobody else changes the
// entry.
enum TableEnabling : char { kNone, kE, kC, kEC, kAlwaysOn, kAlwaysOff, kNoUpdate };
// One row ties a command id to an item of the document's group. The item indexes m_itemStates and
// is -1 for rows that have none; action selects the path through runTableCommand and enabling the
// one through the update part of OnCmdMsg.
struct TableCommand {
    UINT id;
    int item;
    int action;
    char enabling;
};

// Example of a row: a click on 20154 runs kTool, which remembers the id for help and then invokes
// item 2; its update sets the button's check from the low two bits of m_itemStates[2]. Ids must
// stay unique, because tableCommand stops at the first match and a second row would have no
// effect.
constexpr TableCommand kTable[] = {
    // The toolbox.
    {20154, 2, kTool, kC},
    {20155, 3, kTool, kC},
    {20152, 4, kToolFlyout, kC},
    {20156, 5, kToolFlyout, kC},
    {20158, 6, kToolFlyout, kC},
    {20153, 7, kImport, kC},
    {20157, 8, kTool, kC},
    // Zoom.
    {20343, 11, kInvoke, kC},
    {20339, 12, kInvoke, kNone},
    {20341, 13, kInvoke, kNone},
    {20342, 14, kInvoke, kNone},
    // Creation modes and shapes.
    {20032, 16, kInvoke, kC},
    {20031, 17, kInvoke, kC},
    {20034, 29, kInvoke, kC},
    {20033, 30, kInvoke, kC},
    {20035, 31, kInvoke, kC},
    {20000, 32, kInvoke, kEC},
    {20231, 95, kInvoke, kC},
    {20230, 96, kInvoke, kC},
    {20229, 91, kInvoke, kC},
    {20204, 18, kInvoke, kC},
    {20201, 19, kInvoke, kC},
    {20202, 20, kInvoke, kC},
    {20203, 21, kInvoke, kC},
    {20025, 92, kInvoke, kE},
    {20024, 93, kInvoke, kE},
    // Curves and nodes.
    {20048, 37, kInvoke, kEC},
    {20044, 38, kInvoke, kEC},
    {20047, 35, kInvoke, kC},
    {20042, 36, kInvoke, kC},
    {20046, 40, kInvoke, kEC},
    {20045, 39, kInvoke, kEC},
    {20041, 41, kInvoke, kE},
    {20049, 42, kInvoke, kE},
    {20051, 43, kInvoke, kE},
    {20050, 44, kInvoke, kE},
    {20043, 45, kInvoke, kE},
    {20040, 47, kInvoke, kEC},
    {20039, 48, kInvoke, kEC},
    {20038, 49, kInvoke, kEC},
    // Text.
    {20037, 33, kInvoke, kEC},
    {20036, 34, kInvoke, kEC},
    {20262, 65, kInvoke, kC},
    {20265, 66, kInvoke, kC},
    {20257, 67, kInvoke, kC},
    {20259, 68, kInvoke, kC},
    {20263, 135, kInvoke, kE},
    {26006, 137, kInvoke, kEC},
    {20256, 69, kInvoke, kC},
    {20274, 70, kInvoke, kC},
    {20271, 71, kInvoke, kEC},
    {20255, 72, kInvoke, kC},
    {20268, 73, kInvoke, kC},
    {20266, 75, kInvoke, kC},
    {45333, 54, kInvoke, kC},
    {45338, 55, kInvoke, kC},
    {45347, 56, kInvoke, kC},
    {45340, 59, kInvoke, kC},
    {45334, 61, kInvoke, kC},
    {45344, 60, kInvoke, kC},
    {45339, 62, kInvoke, kC},
    {45336, 63, kInvoke, kC},
    // Tables.
    {20243, 79, kInvoke, kEC},
    {20234, 80, kInvoke, kEC},
    {20244, 81, kInvoke, kEC},
    {20245, 82, kInvoke, kEC},
    {20242, 83, kInvoke, kEC},
    {20235, 84, kInvoke, kEC},
    {20238, 85, kInvoke, kEC},
    {20240, 86, kInvoke, kEC},
    {20239, 87, kInvoke, kEC},
    {20236, 88, kInvoke, kEC},
    {20237, 89, kInvoke, kEC},
    {20241, 90, kInvoke, kEC},
    // Bitmap effects (the tools open their dialogs).
    {20004, 97, kInvoke, kE},
    {20011, 107, kInvoke, kE},
    {20013, 98, kInvoke, kE},
    {20010, 99, kInvoke, kE},
    {20008, 100, kInvoke, kE},
    {20014, 101, kInvoke, kE},
    {20007, 102, kInvoke, kE},
    {20006, 103, kInvoke, kE},
    {20005, 105, kInvoke, kE},
    {20009, 106, kInvoke, kE},
    {20012, 104, kInvoke, kE},
    {20015, 129, kInvoke, kE},
    // Shaping and duplication.
    {20021, 124, kInvoke, kE},
    {20016, 125, kInvoke, kE},
    {20019, 126, kInvoke, kE},
    {20020, 128, kInvoke, kE},
    {20055, 108, kInvoke, kEC},
    // Accepted and ignored.
    {20279, -1, kIgnore, kNone},
    {20272, -1, kIgnore, kAlwaysOn},
    {20264, -1, kIgnore, kAlwaysOn},
    {20269, -1, kIgnore, kAlwaysOff},
    {20261, -1, kIgnore, kAlwaysOff},
    {20278, -1, kIgnore, kAlwaysOff},
    {20291, -1, kIgnore, kAlwaysOff},
    {20276, -1, kIgnore, kAlwaysOff},
    {20277, -1, kIgnore, kAlwaysOff},
    {20270, -1, kIgnore, kAlwaysOff},
    {20267, -1, kIgnore, kAlwaysOff},
    {20258, -1, kIgnore, kAlwaysOff},
    {20254, -1, kIgnore, kAlwaysOff},
    {20273, -1, kIgnore, kAlwaysOff},
    {20280, -1, kIgnore, kNone},
    {20281, -1, kIgnore, kNone},
    {20282, -1, kIgnore, kNone},
    {20283, -1, kIgnore, kNone},
    {20284, -1, kIgnore, kNone},
    {20285, -1, kIgnore, kNone},
    {20286, -1, kIgnore, kNone},
    {20287, -1, kIgnore, kNone},
    {20288, -1, kIgnore, kNone},
    {20289, -1, kIgnore, kNone},
    {20001, -1, kIgnore, kNoUpdate},
};

// A linear search; null tells OnCmdMsg that the id is not in the table and has to take the
// framework's route.
const TableCommand* tableCommand(UINT id)
{
    for (const TableCommand& c : kTable)
        if (c.id == id) return &c;
    return nullptr;
}

// The toolbox buttons an import unchecks.
constexpr UINT kToolboxButtons[] = {20154, 20155, 20152, 20156, 20158, 20157};

} // namespace

// Gives a reference the caller must Release, as openCore does, or null when the core has no such
// service to give.
IMorNotificationService* CoreNotificationService()
{
    void* p = nullptr;
    if (FAILED(KmfGetStockClassObjectQuery(CLSID_CNotificationService, IID_IMorNotificationService, &p)))
        return nullptr;
    return static_cast<IMorNotificationService*>(p);
}

// Decides whether the core may write straight to a name. Case does not matter, so "Plan.KMF"
// passes. Only a dot after the last slash counts, so in "/work.kmf/plan" the folder's extension is
// not taken for the file's.
bool HasNativeExtension(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    std::string ext = path.substr(dot);
    // The cast keeps bytes above 127 from reaching tolower as negative numbers, for which it is
    // undefined.
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".kmf";
}

// Builds the name in the target's own folder, because the later rename can replace the target only
// within one file system. A target without a slash uses the current folder.
std::string MakeNativeTemporary(const std::string& target)
{
    const size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    std::string name = folder + "/.kdraw-save-XXXXXX.kmf";
    // The 4 is the length of ".kmf", which mkstemps must leave in place after the six X characters
    // it fills in.
    const int fd = ::mkstemps(name.data(), 4);
    // An empty result means failure, with errno still as mkstemps set it; OnSaveDocument picks its
    // error code from that.
    if (fd < 0) return std::string();
    ::close(fd);
    ::unlink(name.c_str());
    return name;
}

// Lets the document template create this class through its runtime class, which is why the
// constructor takes no arguments.
IMPLEMENT_DYNCREATE(CExeDoc, COleServerDoc)

BEGIN_MESSAGE_MAP(CExeDoc, COleServerDoc)
ON_COMMAND(20220, OnFileSendMail)
ON_UPDATE_COMMAND_UI(20220, OnUpdateFileSendMail)
ON_COMMAND(20053, OnDocumentInfo)
ON_COMMAND(20023, OnJustForId)
ON_COMMAND(20069, OnFileExport)
ON_COMMAND(25034, OnBlendColours)
ON_COMMAND(20313, OnCreateArrow)
ON_UPDATE_COMMAND_UI(20313, OnUpdateCreateArrow)
END_MESSAGE_MAP()

CExeDoc::CExeDoc()
{
    EnableCompoundFile();
    // Starts with the stored setting; from then on the choice made in DoSave's dialog replaces it
    // for this document.
    m_bSaveCompressed = LoadRegInt("OpenSaveDlgs\\FileOpenSave", "SaveCompressed", 1, 0, 0, 0) == 1;
    // The number must be in the map before a core document is attached, since AttachCoreDocument
    // hands it to the core as the context of the modified callback.
    m_number = g_nextNumber++;
    documentsByNumber()[m_number] = this;
    EnableAutomation();
    // Holds the application open while this document lives, even with no window shown. The
    // destructor gives back exactly one lock for it.
    AfxOleLockApp();
}

CExeDoc::~CExeDoc()
{
    // Comes before the number is erased and the lock given back, so that the callback is removed
    // and the core document released while this object is still complete.
    DeleteContents();
    documentsByNumber().erase(m_number);
    AfxOleUnlockApp();
}

COleServerItem* CExeDoc::OnGetEmbeddedItem()
{
    // The item that stands for the whole drawing when a container embeds it; it is tied to this
    // document through its constructor.
    return new CMorSrvrItem(this);
}

void CExeDoc::Serialize(CArchive& ar)
{
    // The drawing itself is stored by the core; the archive carries only the
    // embedded items.
    COleServerDoc::Serialize(ar);
}

// Shared by New and Open: a null path creates a drawing, any other path, even an empty one, is
// opened. On success the core document is attached and unmodified; on failure m_pCoreDoc is null
// and the result is a failure code. Each way out ends the wait cursor that was begun here.
HRESULT CExeDoc::openCore(LPCSTR path)
{
    BeginWaitCursor();
    IMorNotificationService* service = CoreNotificationService();
    if (!service) {
        EndWaitCursor();
        return E_FAIL;
    }
    BYTE unit[16] = {}, size[8] = {};
    // When there is no application object or the parameters cannot be loaded, zeros are passed in
    // place of the two buffer addresses. The buffers are locals, so the addresses hold only for
    // the call below.
    const BOOL params = TheExeApp() && LoadNewDocParams(TheExeApp()->m_prefs, unit, size);
    const LONG_PTR u = params ? reinterpret_cast<LONG_PTR>(unit) : 0;
    const LONG_PTR s = params ? reinterpret_cast<LONG_PTR>(size) : 0;
    const HRESULT hr =
        path ? service->OpenDocument(0, path, &m_pCoreDoc, u, s, 0, 0, 0) : service->CreateDocument(&m_pCoreDoc, u, s);
    service->Release();
    // A success code without a document counts as a failure too and becomes E_FAIL. A document
    // that came along with a failure code is released, so no half-opened drawing stays behind.
    if (FAILED(hr) || !m_pCoreDoc) {
        if (m_pCoreDoc) m_pCoreDoc->Release();
        m_pCoreDoc = nullptr;
        EndWaitCursor();
        return FAILED(hr) ? hr : E_FAIL;
    }
    AttachCoreDocument();
    // Comes after the attaching, whose set-up works on the drawing and its items: a drawing just
    // made or opened must not ask to be saved because of that.
    if (m_pKWDoc) markDrawingClean(m_pKWDoc);
    SetModifiedFlag(FALSE);
    EndWaitCursor();
    return S_OK;
}

BOOL CExeDoc::OnNewDocument()
{
    // The base goes first because it empties the document through DeleteContents; called later, it
    // would throw away the core document that openCore had just made.
    if (!COleServerDoc::OnNewDocument()) return FALSE;
    return SUCCEEDED(openCore(nullptr));
}

BOOL CExeDoc::OnOpenDocument(LPCSTR lpszPathName)
{
    // The base class's open is not used, so the old drawing is let go here. After a failure the
    // document is left without a core document, which the other methods allow for.
    DeleteContents();
    // The core opens an empty file as a new drawing under its name, which a
    // save would then write over: a file that cannot hold a drawing is
    // refused before the core sees it.
    if (lpszPathName && *lpszPathName)
        if (const std::string refusal = kdraw::RefusalBeforeOpen(lpszPathName); !refusal.empty()) {
            tellFailure(kMsgLoadFailed, refusal, MB_OK);
            return FALSE;
        }
    const HRESULT hr = openCore(lpszPathName ? lpszPathName : "");
    if (FAILED(hr)) {
        // An open the person cancelled at its progress display needs no message.
        if (hr != E_ABORT) tellFailure(kMsgLoadFailed, kdraw::OpenFailure(lpszPathName ? lpszPathName : "", hr), MB_OK);
        return FALSE;
    }
    return TRUE;
}

// Connects a fresh core document in a fixed order: the drawing's grid, the command group with this
// document's state words, the modified callback, the tools, and last the items' first values,
// which need the group and select a tool.
void CExeDoc::AttachCoreDocument()
{
    // A borrowed pointer: it is not released here, and DeleteContents clears it together with the
    // reference in m_pCoreDoc that it depends on.
    m_pKWDoc = KmfGetKWDocFromIUnknownNR(m_pCoreDoc);
    if (m_pKWDoc && TheExeApp()) setUpDrawing(m_pKWDoc, gridTypeOf(TheExeApp()->m_prefs.m_nGridType));
    if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
        // The manager's reference is kept in m_pUIManager until DetachCommandGroup releases it.
        if (SUCCEEDED(doc->GetUIManager(&m_pUIManager)) && m_pUIManager) {
            int row = 0;
            // The group is added with the document's own state array, the one OnCmdMsg reads when
            // it updates menus and buttons. DetachCommandGroup therefore has to remove the group
            // before the document goes.
            m_pUIManager->AddGroup(kDocGroup, kDocItemCount, m_itemStates, 0, &row);
        }
        doc->SetModifiedCallback(&CExeDoc::OnCoreModified, m_number);
        if (auto* host = queryCore<IMorToolHost>(m_pCoreDoc, IID_IMorToolHost)) {
            host->InitTools();
            host->Release();
        }
        doc->Release();
    }
    InitCommandItems();
}

// Gives every item its handler and first value. It returns without doing anything when the group
// is missing, so it must run after AddGroup.
void CExeDoc::InitCommandItems()
{
    if (!m_pUIManager) return;
    int row = -1;
    if (FAILED(m_pUIManager->FindGroup(kDocGroup, &row)) || row < 0) return;
    IMorUIManager* ui = m_pUIManager;
    // The property bar's spin edits take the ranges and formats of the
    // values they show.
    SetUpPropertyControls(kdraw::HostBars());
    // In the loops below an item is bound before it is executed, so that its handler is in place
    // when the first value arrives.
    auto bind = [&](int item) { ui->SetItemHandler(row, item, &m_itemHandler); };
    auto execute = [&](int item, LONG_PTR value) { ui->ExecuteItem(row, item, value, 1); };
    // Items carry whole numbers, so a float travels as its bit pattern and not as a rounded value:
    // 0.5f goes as 0x3F000000.
    auto floatValue = [](float f) {
        LONG bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return LONG_PTR(bits);
    };
    // The tools and their modes.
    const std::pair<int, int> tools[] = {
        {DOCITEM_TOOL, 2},           {DOCITEM_PREVIOUS_TOOL, 2},   {DOCITEM_SHAPE_MODE, 0},
        {DOCITEM_TEXT_EDIT_MODE, 0}, {DOCITEM_SHAPE_EDIT_MODE, 0}, {DOCITEM_EDIT_MODE, -1}};
    for (const auto& [item, value] : tools) {
        bind(item);
        execute(item, value);
    }
    // The sub-tools the toolbox's flyouts chose last.
    const int shapes = KmfADNGetStdShapeToolCount();
    const int curve = LoadRegInt("Settings", "ActCurveSubTb", 0, 0, 4, 0);
    const int shape = LoadRegInt("Settings", "ActStdShapeSubTb", 0, 0, shapes > 0 ? shapes - 1 : 0, 0);
    const int text = LoadRegInt("Settings", "ActTextSubTb", 0, 0, 2, 0);
    for (const auto& [item, value] :
         {std::pair<int, int>{DOCITEM_STD_SHAPE, shape}, {DOCITEM_CURVE_TOOL, curve}, {DOCITEM_TEXT_TOOL, text}}) {
        bind(item);
        execute(item, value);
    }
    // The first states of the command items until the tools say otherwise
    // (the rest keep the enabled state the group was added with).
    for (int item : {16, 31, 33, 34, 35, 39, 59, 65, 83, 85, 86, 87, 88, 89, 91, 95})
        m_itemStates[item] = DOCSTATE_CHECKED;
    // Items 51, 52, 53 and 58 are those onTextControl drives for font, charset, size and text
    // style.
    for (int item : {50, 51, 52, 53, 58}) m_itemStates[item] = DOCSTATE_INDETERMINATE;
    for (int item : {28, 92, 93, 135}) m_itemStates[item] = DOCSTATE_DISABLED;
    // Covers the bitmap effect rows 97 to 107; with the enabled bit clear, their kE entries start
    // greyed.
    for (int item = 97; item <= 107; ++item) m_itemStates[item] = DOCSTATE_DISABLED;
    // Covers the shaping and duplication rows 124, 125, 126 and 128, and the effect row 129.
    for (int item = 124; item <= 129; ++item) m_itemStates[item] = DOCSTATE_DISABLED;
    for (int item : std::initializer_list<int>{
             DOCITEM_PICK_KIND,     DOCITEM_PICK_WINDOW,    DOCITEM_PICKED,          DOCITEM_PLACE_BITMAP,
             DOCBAR_RECT_RADIUS,    DOCBAR_RECT_CORNER,     DOCBAR_ELLIPSE_START,    DOCBAR_ELLIPSE_END,
             DOCBAR_ELLIPSE_ARC,    DOCBAR_STAR_CORNERS,    DOCBAR_STAR_SHARPNESS,   DOCBAR_FONT_FACE,
             DOCBAR_FONT_SIZE,      DOCBAR_FONT_CHARSET,    DOCBAR_LINE_SPACING,     DOCBAR_PARAGRAPH_FLAGS,
             DOCITEM_TEXT_BASELINE, DOCITEM_TEXT_PLACEMENT, DOCITEM_TEXT_VERTICAL,   DOCBAR_BLEND_STEPS,
             DOCBAR_BLEND_ANGLE,    DOCBAR_BLEND_COLORS,    DOCBAR_BLEND_COLOR_COUNT})
        bind(item);
    execute(DOCBAR_RECT_RADIUS, 10000);
    ui->SetItemState(row, DOCBAR_RECT_RADIUS, DOCSTATE_DISABLED, 0); // the rounding starts disabled
    execute(DOCBAR_RECT_CORNER, 1);
    for (int item : {DOCBAR_ELLIPSE_START, DOCBAR_ELLIPSE_END, DOCBAR_ELLIPSE_ARC}) execute(item, 0);
    execute(DOCBAR_STAR_CORNERS, 5);
    // A fraction, not a percentage: the property bar's 50% is this 0.5, as onPropertyControl
    // divides its field by 100.
    execute(DOCBAR_STAR_SHARPNESS, floatValue(0.5f));
    // The font starts as Arial where the font service has it, else as its first font.
    int font = 0;
    IMorFontService* fonts = nullptr;
    // Without a font service, or without an Arial in it, the index stays 0.
    if (SUCCEEDED(
            KmfGetStockClassObjectQuery(CLSID_CFontService, IID_IMorFontService, reinterpret_cast<void**>(&fonts))) &&
        fonts) {
        for (int i = 0, n = fonts->GetFontCount(); i < n; ++i) {
            const char* name = nullptr;
            if (SUCCEEDED(fonts->GetFontName(i, &name)) && name && ::strcasecmp(name, "arial") == 0) {
                font = i;
                break;
            }
        }
    }
    execute(DOCBAR_FONT_FACE, font);
    execute(DOCBAR_FONT_SIZE, floatValue(24.0f));
    execute(DOCBAR_FONT_CHARSET, KmfGetCurrentUnicodeMappingCharSet());
    // Line spacing is a factor: 1.2 is what the line spacing field calls 120%.
    execute(DOCBAR_LINE_SPACING, floatValue(1.2f));
    execute(DOCBAR_PARAGRAPH_FLAGS, 0);
    execute(DOCBAR_BLEND_ANGLE, 0);
    execute(DOCBAR_BLEND_STEPS, 15);
    execute(DOCBAR_BLEND_COLOR_COUNT, 0);
    execute(DOCBAR_BLEND_COLORS, 0);
    // The state words above were written straight into the array, past the manager, so the group
    // is updated once after all of them are set.
    ui->UpdateGroup(row);
    if (fonts) fonts->Release();
}

// A static callback, so the document is found by its number. A number no longer in the map is
// ignored, which covers a call that comes after the document is gone.
void CExeDoc::OnCoreModified(int modified, int context)
{
    auto it = documentsByNumber().find(context);
    if (it == documentsByNumber().end()) return;
    it->second->SetModifiedFlag(modified != 0);
    // Tells the embedded items that the contents changed, so that a container can refresh its
    // picture of the drawing.
    it->second->UpdateAllItems(nullptr, 0, nullptr, DVASPECT_CONTENT);
}

// Undoes the group part of AttachCoreDocument. The group goes before the manager's reference,
// since the manager is needed to remove it. A second call finds m_pUIManager null and returns.
void CExeDoc::DetachCommandGroup()
{
    if (!m_pCoreDoc || !m_pUIManager) return;
    int row = -1;
    if (SUCCEEDED(m_pUIManager->FindGroup(kDocGroup, &row)) && row >= 0) m_pUIManager->RemoveGroup(row);
    m_pUIManager->Release();
    m_pUIManager = nullptr;
}

// Runs on New, Open and destruction, also with no drawing attached, when only the base does its
// work. Everything that points at the core document is let go first, and its reference is released
// last.
void CExeDoc::DeleteContents()
{
    if (m_pCoreDoc) {
        // The main frame must stop following this document before the core document behind it is
        // released. The cast also copes with a main window that is missing or of another class.
        if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()); frame && frame->TrackedDocument() == this)
            frame->SetActiveDocView(nullptr, nullptr);
        if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
            // Removed before the release, so that nothing the core does while closing reaches this
            // document as a change.
            doc->SetModifiedCallback(nullptr, 0);
            doc->Release();
        }
        // Has to come while m_pCoreDoc is still set: DetachCommandGroup returns at once without it
        // and would leave the group and the manager's reference behind.
        DetachCommandGroup();
        m_pCoreDoc->Release();
        m_pCoreDoc = nullptr;
        m_pKWDoc = nullptr;
    }
    COleServerDoc::DeleteContents();
}

// Writes the drawing through the core's data transfer and not through the framework's archive. It
// reports a failure to the user itself, so callers only pass the FALSE on; the document's name is
// left to DoSave.
BOOL CExeDoc::OnSaveDocument(LPCSTR lpszPathName)
{
    const std::string target = lpszPathName ? lpszPathName : "";
    auto* transfer = queryCore<IMorDataTransfer>(m_pCoreDoc, IID_IMorDataTransfer);
    // Nothing has been written at this point. A missing name gets its own sentence, a missing
    // interface the general save failure.
    if (!transfer || target.empty()) {
        if (transfer) transfer->Release();
        tellFailure(kMsgSaveFailed,
                    target.empty() ? "The drawing has no file name." : kdraw::SaveFailure(target, E_FAIL),
                    MB_ICONWARNING);
        return FALSE;
    }
    BeginWaitCursor();
    // The native writer goes by the ".kmf" extension: another name is written
    // to a fresh ".kmf" beside it and renamed over it, so a failure anywhere
    // leaves the user's file as it was.
    const bool native = HasNativeExtension(target);
    // For example "/home/u/plan.dat" is written as "/home/u/.kdraw-save-ab12cd.kmf" first, while
    // "/home/u/plan.kmf" is written directly.
    const std::string written = native ? target : MakeNativeTemporary(target);
    bool ok = !written.empty();
    // errno matters only when no temporary name could be made, and it has to be read here, before
    // another call can change it.
    HRESULT saved = ok                ? S_OK
                    : errno == ENOSPC ? HRESULT_FROM_WIN32(112)
                    : errno == EACCES ? HRESULT_FROM_WIN32(5)
                                      : E_FAIL;
    if (ok) {
        // Codes and values are parallel arrays whose length is the last argument of Save; an added
        // option needs an entry in both and a higher count.
        const int codes[1] = {kOptionCompressed};
        const LONG_PTR values[1] = {m_bSaveCompressed ? 1 : 0};
        saved = transfer->Save(written.c_str(), native ? TRUE : FALSE, codes, values, 1);
        ok = SUCCEEDED(saved);
        if (ok && !native) ok = std::rename(written.c_str(), target.c_str()) == 0;
        // Removes the temporary when either the save or the rename failed. With a native name the
        // written file is the user's own, so it is not deleted.
        if (!ok && !native) ::unlink(written.c_str());
    }
    transfer->Release();
    EndWaitCursor();
    if (!ok) {
        tellFailure(kMsgSaveFailed, kdraw::SaveFailure(target, saved), MB_ICONWARNING);
        return FALSE;
    }
    return TRUE;
}

// A drawing that has a path proposes that path. An unnamed one proposes its title only when
// replace is set; otherwise the result is empty.
CString CExeDoc::ProposedSaveName(BOOL replace) const
{
    CString name = GetPathName();
    if (!name.IsEmpty() || !replace) return name;
    std::string title = GetTitle().str();
    // Cuts the title at the first character unsuited to a file name: "Plan #2" becomes "Plan". The
    // template's extension is then added, if it has one.
    const size_t cut = title.find_first_of(" #%;/\\");
    if (cut != std::string::npos) title.resize(cut);
    CString ext;
    if (CDocTemplate* t = GetDocTemplate(); t && t->GetDocString(ext, CDocTemplate::filterExt) && !ext.IsEmpty())
        title += ext.str();
    return CString(title.c_str());
}

// An empty path asks the user for a name, any other is used as it is. With bReplace FALSE a copy
// is written and the document keeps its own name.
BOOL CExeDoc::DoSave(LPCSTR lpszPathName, BOOL bReplace)
{
    CString newName = lpszPathName ? lpszPathName : "";
    if (newName.IsEmpty()) {
        // Both input and output of the dialog: it starts with the proposed name and comes back
        // with the chosen one. snprintf cuts a longer proposal to 259 characters and always
        // terminates it.
        char buffer[260] = {};
        const std::string proposed = ProposedSaveName(bReplace).str();
        std::snprintf(buffer, sizeof buffer, "%s", proposed.c_str());
        CString filter, title;
        filter.LoadString(kSaveFilter);
        title.LoadString(kSaveTitle);
        filter += "|";
        CWnd* main = AfxGetMainWnd();
        DWORD options = 0;
        // Any result but 1 ends the save here, before the compression choice or the name has been
        // touched.
        if (FileDlgDoSaveDialog(0x44, "OpenSaveDlgs\\FileOpenSave", main ? main->m_hWnd : nullptr, title, filter,
                                nullptr, buffer, &options) != 1)
            return FALSE;
        // Set before OnSaveDocument runs, because that is where the choice is read.
        m_bSaveCompressed = (options & 2) != 0;
        newName = buffer;
    }
    BeginWaitCursor();
    // A failed save removes only what it made itself (the temporary of a
    // renamed save); the chosen name may be the user's existing file.
    const BOOL ok = OnSaveDocument(newName);
    EndWaitCursor();
    if (!ok) return FALSE;
    // Only after a successful save, so a failed one leaves the document under its old name.
    if (bReplace) SetPathName(newName);
    return TRUE;
}

BOOL CExeDoc::SaveModified()
{
    if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
        // An edit still open in a tool is committed before the base looks at the modified flag;
        // otherwise it could be missed by the question whether to save.
        doc->CommitToolEdits();
        doc->Release();
    }
    return COleServerDoc::SaveModified();
}

void CExeDoc::OnCloseDocument()
{
    if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
        IMorSelection* selection = nullptr;
        if (SUCCEEDED(doc->GetSelection(&selection)) && selection) {
            // The selection is cleared while the core document still exists, since the closing
            // below leads to its release.
            selection->ClearAll();
            selection->Release();
        }
        doc->Release();
    }
    // Must stay last: the framework normally deletes the document in this call, so no member may
    // be used after it.
    COleServerDoc::OnCloseDocument();
}

COleIPFrameWnd* CExeDoc::CreateInPlaceFrame(CWnd* pParentWnd)
{
    // Set before the base call, because the view is made during that call. When no frame results
    // it is taken back.
    m_bInPlacePending = 1;
    // An embedded drawing has no view before its in-place frame makes one,
    // so the view is switched once the frame stands.
    COleIPFrameWnd* frame = COleServerDoc::CreateInPlaceFrame(pParentWnd);
    if (!frame) {
        m_bInPlacePending = 0;
        return nullptr;
    }
    if (auto* view = GetViews().empty() ? nullptr : dynamic_cast<CExeView*>(GetViews().front()))
        view->SetInPlaceActive(1);
    return frame;
}

void CExeDoc::DestroyInPlaceFrame(COleIPFrameWnd* pFrameWnd)
{
    // The view is told first, while it still exists, as the base call destroys the frame around
    // it.
    if (auto* view = GetViews().empty() ? nullptr : dynamic_cast<CExeView*>(GetViews().front()))
        view->SetInPlaceActive(0);
    COleServerDoc::DestroyInPlaceFrame(pFrameWnd);
}

void CExeDoc::OnDeactivate()
{
    // As in DeleteContents, the main frame must not go on following a drawing that is no longer
    // active in place.
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()); frame && frame->TrackedDocument() == this)
        frame->SetActiveDocView(nullptr, nullptr);
    COleServerDoc::OnDeactivate();
}

// Passes on only the codes listed here; any other is dropped before a view sees it.
void CExeDoc::ForwardCoreNotification(void* object, int code, void* data)
{
    switch (code) {
    case 400:
    case 420:
    case 433:
    case 435:
    case 436:
    case 441: break;
    default: return;
    }
    // Loops over a copy of the view list, so a view that changes the list while handling the
    // notification does not upset the loop.
    for (CView* v : std::vector<CView*>(GetViews()))
        if (auto* view = dynamic_cast<CExeView*>(v)) view->OnCoreNotify(object, code, data);
}

void CExeDoc::ActivateCoreDocument()
{
    // Without a core document queryCore gives null and nothing happens; the same holds for
    // DeactivateCoreDocument.
    if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
        doc->Activate();
        doc->Release();
    }
}

void CExeDoc::DeactivateCoreDocument()
{
    if (auto* doc = queryCore<IMorDocument>(m_pCoreDoc, IID_IMorDocument)) {
        doc->Deactivate();
        doc->Release();
    }
}

// Sets the limits and the text format of the bars' number fields. Bars that are missing and fields
// without a window are skipped, so it can be called before they all exist.
void CExeDoc::SetUpPropertyControls(kdraw::FrameBars* bars)
{
    if (!bars) return;
    // The values are in the units the user sees, percent and degrees; onPropertyControl converts
    // them for the items. In the formats "%%" prints a percent sign and \xC2\xB0 is the degree
    // sign in UTF-8.
    const struct {
        int control;
        float minimum, maximum;
        const char* format;
    } spins[] = {{kdraw::FrameBars::kPcStarPoints, 3, 99, "%3.0f"},
                 {kdraw::FrameBars::kPcStarSharpness, 0, 95, "%4.0f%%"},
                 {kdraw::FrameBars::kPcArcBegin, 0, 360, "%3.0f\xC2\xB0"},
                 {kdraw::FrameBars::kPcArcEnd, 0, 360, "%3.0f\xC2\xB0"},
                 {kdraw::FrameBars::kPcBlendSteps, 1, 255, "%3.0f"},
                 {kdraw::FrameBars::kPcBlendAngle, -360, 360, "%4.0f\xC2\xB0"}};
    for (const auto& s : spins)
        if (CSpinEdit* spin = bars->PropertySpin(s.control); spin && spin->m_hWnd) {
            spin->SetSpinRange(s.minimum, s.maximum, 1, 5, FALSE);
            spin->SetFormat(s.format);
        }
    if (CSpinEdit* spacing = bars->LineSpacingEdit(); spacing && spacing->m_hWnd) {
        // The field shows percent: 50 to 500 here is a line spacing factor of 0.5 to 5.
        spacing->SetSpinRange(50, 500, 1, 5, FALSE);
        spacing->SetFormat(" %3.0f%% ");
    }
}

void CExeDoc::RememberToolCommand(UINT id)
{
    // In place the drawing's window is the in-place frame.
    if (auto* inPlace = DYNAMIC_DOWNCAST(CInPlaceFrame, kdraw::HostFrame())) {
        // Keeps the tool's command as the frame's help context, so that help asked for in the
        // drawing is about the tool in use. Outside in-place editing the active child window keeps
        // it instead.
        inPlace->m_nIDHelp = id;
        return;
    }
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        if (auto* child = dynamic_cast<CChildFrame*>(frame->MDIGetActive())) child->SetHelpId(id);
}

// Carries out one row of the command table. Whatever the action needs beforehand is done first,
// and the item's invocation comes last for all of them. Ignored rows, and a document without its
// command group, do nothing.
void CExeDoc::runTableCommand(UINT id, int item, int action)
{
    if (action == kIgnore || !m_pUIManager) return;
    int row = -1;
    if (FAILED(m_pUIManager->FindGroup(kDocGroup, &row)) || row < 0) return;
    // Tools, flyouts and the import are remembered for help; plain invocations leave the last one
    // in place.
    if (action != kInvoke) RememberToolCommand(id);
    // A flyout's tool is the one its strip last chose.
    if (action == kToolFlyout) {
        int choice = 0;
        if (kdraw::FrameBars* frame = kdraw::HostBars())
            if (CMainToolBar* toolbox = frame->Toolbox()) {
                // The flyout slots are 20156 in slot 0, 20152 in slot 1 and 20158 in slot 2.
                // Without a toolbox the choice stays 0, the first sub-tool.
                const int slot = id == 20156 ? 0 : id == 20152 ? 1 : 2;
                choice = toolbox->Slot(slot).nChoice;
            }
        // The sub-tool is set before the item is invoked below, so that the invocation starts the
        // right one.
        m_pUIManager->ExecuteItem(row, item, choice, 1);
    }
    if (action == kImport)
        if (kdraw::FrameBars* frame = kdraw::HostBars())
            if (CToolBar* toolbox = frame->Toolbar(kdraw::kBarMain))
                for (UINT button : kToolboxButtons) ::SendMessageA(toolbox->m_hWnd, TB_CHECKBUTTON, button, FALSE);
    // The manager ignores an item whose state lacks the enabled bit.
    m_pUIManager->InvokeItem(row, item);
}

// Handles the property bar's number fields and the pie box. TRUE means the message is dealt with,
// even when nothing could be applied; FALSE lets OnCmdMsg try its other routes.
BOOL CExeDoc::onPropertyControl(UINT nID, int nCode)
{
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    kdraw::FrameBars* frame = kdraw::HostBars();
    if (!main || !frame) return FALSE;
    int row = -1;
    // Also fills row, so the uses of row below are valid only after this has returned true.
    auto groupRow = [&] { return m_pUIManager && SUCCEEDED(m_pUIManager->FindGroup(kDocGroup, &row)) && row >= 0; };
    if (nCode == EN_CHANGE) {
        struct Spin {
            UINT id;
            int item;
            int control; // -1 rounding, -2 line spacing
            // How the field's number becomes the item's value: kinds 1 and 2 are sent as float
            // bits, kinds 0 and 3 as whole numbers.
            int kind;    // 0 int, 1 /100, 2 radians, 3 micrometres
        };
        static const Spin kSpins[] = {{kdraw::kIdRounding, 22, -1, 3},
                                      {kdraw::kIdStarPoints, 24, kdraw::FrameBars::kPcStarPoints, 0},
                                      {kdraw::kIdStarSharpness, 25, kdraw::FrameBars::kPcStarSharpness, 1},
                                      {kdraw::kIdArcBegin, 26, kdraw::FrameBars::kPcArcBegin, 2},
                                      {kdraw::kIdArcEnd, 27, kdraw::FrameBars::kPcArcEnd, 2},
                                      {kdraw::kIdBlendSteps, 120, kdraw::FrameBars::kPcBlendSteps, 0},
                                      {kdraw::kIdBlendAngle, 121, kdraw::FrameBars::kPcBlendAngle, 2},
                                      {kdraw::kIdLineSpacing, 136, -2, 1}};
        for (const Spin& s : kSpins) {
            if (s.id != nID) continue;
            // The two negative control values stand for fields that have their own accessor and
            // are not among the numbered property spins.
            CSpinEdit* edit = s.control == -1   ? frame->RoundingEdit()
                              : s.control == -2 ? frame->LineSpacingEdit()
                                                : frame->PropertySpin(s.control);
            if (!edit || !edit->m_hWnd || !groupRow()) return TRUE;
            // Typing alone applies nothing: only Enter, Escape or the
            // release of the spin button do.
            const int reason = edit->GetChangeReason();
            if (reason != 3 && reason != 6 && reason != 7) return TRUE;
            LONG_PTR value = 0;
            if (s.kind == 3) {
                // The rounding field gives its length already in the item's unit. The cast relies
                // on the table using kind 3 for the rounding field alone.
                value = static_cast<CUnitEdit*>(edit)->GetValue();
            } else if (s.kind == 0) {
                value = LONG_PTR(int(edit->GetPos()));
            } else {
                // A sharpness of 50 becomes 0.5, and an angle of 90 degrees becomes about 1.5708
                // radians.
                const float f = s.kind == 1 ? edit->GetPos() / 100.0f : float(edit->GetPos() * 0.017453292519943295);
                LONG bits = 0;
                std::memcpy(&bits, &f, sizeof bits);
                value = LONG_PTR(bits);
            }
            // The value is stored in the item first and the item invoked second, so that the
            // invocation works with the new value. The other controls of the bars follow the same
            // two steps.
            m_pUIManager->ExecuteItem(row, s.item, value, 0);
            m_pUIManager->InvokeItem(row, s.item);
            return TRUE;
        }
        return FALSE;
    }
    if (nID == kdraw::kIdArcPie && nCode == CN_COMMAND) {
        if (!groupRow()) return TRUE;
        CButton* box = frame->ArcPieBox();
        // A box that is missing or has no window counts as unchecked.
        const LRESULT checked = box && box->m_hWnd ? box->SendMessage(BM_GETCHECK) : 0;
        m_pUIManager->ExecuteItem(row, 28, LONG_PTR(checked), 0);
        m_pUIManager->InvokeItem(row, 28);
        // Returns the keyboard to the drawing after the click on the bar.
        if (CView* view = main->TrackedView(); view && view->m_hWnd) view->SetFocus();
        return TRUE;
    }
    return FALSE;
}

namespace {

// Packs a float for an item in the same way as InitCommandItems does: 24.0f goes as 0x41C00000.
LONG_PTR floatItemValue(float f)
{
    LONG bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return LONG_PTR(bits);
}

void focusMainWindow()
{
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd) main->SetFocus();
}

void focusActiveView(CMainFrame* frame)
{
    if (CView* view = frame ? frame->TrackedView() : nullptr; view && view->m_hWnd) view->SetFocus();
}

} // namespace

// Called after a new font was chosen: when the font lacks the current charset, another one is
// chosen and applied. When it has the charset, nothing changes.
void CExeDoc::keepCharsetOfFont(int row)
{
    kdraw::FrameBars* frame = kdraw::HostBars();
    CFontCombo* combo = frame ? frame->FontCombo() : nullptr;
    LOGFONTA lf{};
    if (!combo || !combo->m_hWnd || !combo->GetSelFont(&lf)) return;
    LONG current = 0;
    m_pUIManager->QueryItem(row, 52, reinterpret_cast<LONG_PTR>(&current));
    int count = 0;
    BYTE* sets = KmfEnumCharSetsInFont(&lf, &count);
    auto has = [&](int charset) {
        for (int i = 0; i < count; ++i)
            if (sets[i] == charset) return true;
        return false;
    };
    if (sets && count > 0 && !has(int(current))) {
        // The user's own charset, else ANSI, else the font's first.
        const int user = KmfGetUserDefaultCharSet();
        // With a font offering {0, 7}, a user charset of 7 gives 7 and one of 9 gives 0; a font
        // offering only {7, 8} gives 7 for the user charset 9.
        const int next = has(user) ? user : has(0) ? 0 : sets[0];
        m_pUIManager->ExecuteItem(row, 52, next, 1);
        m_pUIManager->InvokeItem(row, 52);
    }
    KmfFreeEnumeratedCharSets(sets);
}

// Opens a menu of the selected font's charsets under the charset button and applies the one
// picked. The focus goes back to the main window in every case, also when no menu could be shown.
void CExeDoc::chooseCharset(int row)
{
    kdraw::FrameBars* frame = kdraw::HostBars();
    CFrameWnd* host = kdraw::HostFrame();
    CFontCombo* combo = frame ? frame->FontCombo() : nullptr;
    CButton* button = frame ? frame->CharsetButton() : nullptr;
    LOGFONTA lf{};
    if (combo && combo->m_hWnd && button && button->m_hWnd && combo->GetSelFont(&lf)) {
        int count = 0;
        BYTE* sets = KmfEnumCharSetsInFont(&lf, &count);
        LONG current = 0;
        m_pUIManager->QueryItem(row, 52, reinterpret_cast<LONG_PTR>(&current));
        CMenu menu;
        if (sets && count > 0 && menu.CreatePopupMenu()) {
            for (int i = 0; i < count; ++i) {
                CString name;
                if (const int id = KmfTranslateCharSetToString(sets[i]); !id || !name.LoadString(UINT(id)))
                    name.Format("%i", int(sets[i]));
                // Entry i has the id 50 + i, so the pick 52 is sets[2]. Ids must not start at 0,
                // because TrackPopupMenu returns 0 when the menu is dismissed.
                menu.AppendMenu(MF_STRING, UINT_PTR(50 + i), name);
            }
            for (int i = 0; i < count; ++i)
                if (sets[i] == current)
                    ::CheckMenuRadioItem(menu.m_hMenu, 50, UINT(50 + count - 1), UINT(50 + i), MF_BYCOMMAND);
            CRect r;
            button->GetWindowRect(&r);
            // TPM_RETURNCMD makes the call return the chosen id instead of sending it as a
            // command, so these ids cannot be mistaken for commands of the program.
            const int chosen = ::TrackPopupMenu(menu.m_hMenu, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                                r.left - 1, r.bottom, 0, host ? host->m_hWnd : nullptr, nullptr);
            if (chosen >= 50 && chosen < 50 + count) {
                m_pUIManager->ExecuteItem(row, 52, sets[chosen - 50], 1);
                m_pUIManager->InvokeItem(row, 52);
            }
        }
        // Freed only here, since the pick above still reads the array.
        KmfFreeEnumeratedCharSets(sets);
    }
    focusMainWindow();
}

// Handles the text controls of the bars. Unknown controls and notifications give FALSE and travel
// on; a known one gives TRUE even if there is nothing to apply. Values reach the drawing by
// setting an item and then invoking it.
BOOL CExeDoc::onTextControl(UINT nID, int nCode)
{
    auto* main = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    kdraw::FrameBars* frame = kdraw::HostBars();
    if (!main || !frame) return FALSE;
    const bool imageCombo =
        nID == kdraw::kIdCharacterPlacement || nID == kdraw::kIdBaselinePlacement || nID == kdraw::kIdVerticalAlignment;
    if (nID != kdraw::kIdTextStyle && nID != kdraw::kIdFontCombo && nID != kdraw::kIdFontSize &&
        nID != kdraw::kIdCharset && !imageCombo)
        return FALSE;
    // The charset button reports a plain command, the combos one of three notifications: an entry
    // picked, the list closed, or the focus lost.
    if (nID == kdraw::kIdCharset ? nCode != CN_COMMAND
                                 : nCode != CBN_SELENDOK && nCode != CBN_CLOSEUP && nCode != CBN_KILLFOCUS)
        return FALSE;
    int row = -1;
    const bool group = m_pUIManager && SUCCEEDED(m_pUIManager->FindGroup(kDocGroup, &row)) && row >= 0;
    if (nCode == CBN_CLOSEUP) {
        // Moving the focus away makes the size combo send CBN_KILLFOCUS during the call below. The
        // flag tells that nested call not to apply the field's text, so closing the list without a
        // pick changes nothing.
        if (nID == kdraw::kIdFontSize) m_bSizeCloseUp = 1;
        focusMainWindow();
        if (nID == kdraw::kIdFontSize) m_bSizeCloseUp = 0;
        return TRUE;
    }
    if (!group) return TRUE;
    if (nID == kdraw::kIdCharset) {
        chooseCharset(row);
        return TRUE;
    }
    if (nID == kdraw::kIdFontSize) {
        CBarComboBox* size = frame->FontSizeCombo();
        if (!size || !size->m_hWnd) return TRUE;
        CString text;
        if (nCode == CBN_SELENDOK) {
            const int sel = size->GetCurSel();
            if (sel < 0) return TRUE;
            // Read from the list by index, because at CBN_SELENDOK the combo's edit field may
            // still show the old text.
            size->GetLBText(sel, text);
        } else if (nCode == CBN_KILLFOCUS && !m_bSizeCloseUp) {
            // A typed size is applied when the field loses the focus, unless that comes from the
            // closing of the list.
            size->GetWindowText(text);
        } else {
            return TRUE;
        }
        // atof reads the leading number, so "12.5 pt" gives 12.5.
        m_pUIManager->ExecuteItem(row, 53, floatItemValue(float(std::atof(text))), 0);
        m_pUIManager->InvokeItem(row, 53);
        return TRUE;
    }
    // From here on only a picked entry counts; a lost focus on these combos applies nothing.
    if (nCode != CBN_SELENDOK) return TRUE;
    if (nID == kdraw::kIdTextStyle) {
        InvokeTextStyleItem();
        m_pUIManager->InvokeItem(row, 58);
        return TRUE;
    }
    if (nID == kdraw::kIdFontCombo) {
        CFontCombo* combo = frame->FontCombo();
        const int sel = combo && combo->m_hWnd ? combo->GetCurSel() : -1;
        if (sel < 0) return TRUE;
        // The font is taken from the entry's data and not from its position in the list.
        m_pUIManager->ExecuteItem(row, 51, LONG_PTR(combo->GetItemData(sel)), 0);
        m_pUIManager->InvokeItem(row, 51);
        // Follows the font's own invocation, as the new font may not offer the charset in use.
        keepCharsetOfFont(row);
        return TRUE;
    }
    // The image combos: each entry stands for one value of its item.
    const int index = nID == kdraw::kIdCharacterPlacement ? 0 : nID == kdraw::kIdBaselinePlacement ? 1 : 2;
    CImageCombo* combo = frame->ImageCombo(index);
    const int sel = combo && combo->m_hWnd ? combo->GetCurSel() : -1;
    // Rows are the three combos, columns their entries: the fourth entry of the character
    // placement gives 512. The -1 marks an entry the vertical alignment does not have, and the
    // check below turns it away.
    static const int kValues[3][4] = {{0, 256, 768, 512}, {0, 1, 2, 3}, {0, 16, 32, -1}};
    const int item = index == 0 ? 77 : index == 1 ? 76 : 78;
    if (sel < 0 || sel > 3 || kValues[index][sel] < 0) return TRUE;
    if (item == 77) m_pUIManager->ExecuteItem(row, 77, 0, 0);
    m_pUIManager->ExecuteItem(row, item, kValues[index][sel], 0);
    m_pUIManager->InvokeItem(row, item);
    focusActiveView(main);
    return TRUE;
}

// Greys or enables the rounding field, the line spacing field and the pie box by bit 4 of their
// item's state. Without a manager the control is left as it is, yet the update still counts as
// handled.
BOOL CExeDoc::updatePropertyControl(UINT nID, CCmdUI* ui)
{
    const int item = nID == kdraw::kIdRounding      ? 22
                     : nID == kdraw::kIdLineSpacing ? 136
                     : nID == kdraw::kIdArcPie      ? 28
                                                    : -1;
    if (item < 0) return FALSE;
    if (m_pUIManager) ui->Enable((m_itemStates[item] & 4) != 0);
    return TRUE;
}

// Tries the document's own routes in turn: display edits, property fields, text controls, then the
// command table; what none of them takes goes to the base class. A non-null pHandlerInfo means the
// framework only asks whether a handler exists, so the table answers TRUE then without running
// anything.
BOOL CExeDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    if (onDisplayEditCommand(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (!pHandlerInfo && (nCode == EN_CHANGE || (nID == kdraw::kIdArcPie && nCode == CN_COMMAND)) &&
        onPropertyControl(nID, nCode))
        return TRUE;
    if (!pHandlerInfo && nCode != CN_UPDATE_COMMAND_UI && onTextControl(nID, nCode)) return TRUE;
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra &&
        (nID == kdraw::kIdRounding || nID == kdraw::kIdLineSpacing || nID == kdraw::kIdArcPie)) {
        if (pHandlerInfo) return TRUE;
        return updatePropertyControl(nID, static_cast<CCmdUI*>(pExtra));
    }
    const TableCommand* c = tableCommand(nID);
    if (!c || (nCode != CN_COMMAND && nCode != CN_UPDATE_COMMAND_UI))
        return COleServerDoc::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    // Rows marked kNone reach the base class, where a handler in the message map may set the entry
    // or the framework's default applies.
    if (nCode == CN_UPDATE_COMMAND_UI && (c->enabling == kNone || c->enabling == kNoUpdate)) {
        // 20001's handler does nothing: the entry stays as the framework left it.
        if (c->enabling == kNoUpdate && !pHandlerInfo) return TRUE;
        return COleServerDoc::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }
    if (pHandlerInfo) return TRUE;
    if (nCode == CN_COMMAND) {
        runTableCommand(nID, c->item, c->action);
        return TRUE;
    }
    auto* ui = static_cast<CCmdUI*>(pExtra);
    // Rows without an item, and a document without its manager, count as state 0: disabled and
    // unchecked.
    const DWORD state = c->item >= 0 && c->item < kDocItemCount && m_pUIManager ? m_itemStates[c->item] : 0;
    switch (c->enabling) {
    case kE: ui->Enable((state & 4) != 0); break;
    case kC: ui->SetCheck(int(state & 3)); break;
    // A state of 5 gives an enabled, checked entry; 6 gives an enabled one in the indeterminate
    // state, which SetCheck takes as 2.
    case kEC:
        ui->Enable((state & 4) != 0);
        ui->SetCheck(int(state & 3));
        break;
    case kAlwaysOn: ui->Enable(TRUE); break;
    case kAlwaysOff: ui->Enable(FALSE); break;
    default: break;
    }
    return TRUE;
}

void CExeDoc::OnDocumentInfo()
{
    // The dialog works on this document and its core document while it is open; DoModal returns
    // once it is closed, and its result is not needed here.
    CDocInfoDlg dialog(this, AfxGetMainWnd(), CoreDocument());
    dialog.DoModal();
}
