// The table creation tool.
#include "ktools/table_create_tool.h"

#include "kmf/document/table_data.h"
#include "kmf/document/undo.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/mapper.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/view.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/interface_ptr.h"
#include "kmf/runtime/library.h"
#include "kmf/text/style_transport.h"
#include "ktools/frame_geometry.h"
#include "ktools/tool_drawing.h"
#include "win/gdi.h"
#include "win/user.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The TABLEDLG numbers are items of the application settings group. OnFinishDrag writes the width
// and height items, executes the run item, and then reads the answer, rows and columns back
// through the same group.
constexpr int TABLECREATE_CURSOR = 1695;
constexpr int TABLECREATE_TOOLBOX_ITEM = 8;
constexpr int TABLEDLG_RUN = 21;
constexpr int TABLEDLG_WIDTH = 22;
constexpr int TABLEDLG_HEIGHT = 23;
constexpr int TABLEDLG_ROWS = 24;
constexpr int TABLEDLG_COLUMNS = 25;
constexpr UINT kCreateTableStep = 2214;
// Counted in bytes: 36 makes nine 32-bit words, so this value both sizes the position array and
// fills its first word.
constexpr DWORD kTablePositionSize = 36;

} // namespace

CTableCreateTool::CTableCreateTool()
{
    m_hCursor = LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(TABLECREATE_CURSOR));
    m_bOneShot = TRUE;
    m_bToolboxItem = TRUE;
    m_nToolboxItem = TABLECREATE_TOOLBOX_ITEM;
}

CTableCreateTool::~CTableCreateTool() {}

// The table is built in OnFinishDrag alone, so a cancelled drag has nothing to take back.
HRESULT CTableCreateTool::OnCancelDrag()
{
    return 0;
}

// The caller owns the returned style: OnFinishDrag hands it to ReleaseStyle once the table has
// been transferred, unless it is -1.
LONG CTableCreateTool::GetEmptyTextStyle()
{
    return NewEmptyTextStyle();
}

// Turns the drag into a table in three stages: the dialog settles the size, rows and columns, then
// a transfer context is opened, then one record with header, table block and style references is
// built and sent. A return before the context exists leaves the document unchanged.
HRESULT CTableCreateTool::OnFinishDrag(IMorMapper* mapper, const POINT* start, const POINT* end)
{
    ClearDragPoint();
    if (!m_pDocument || !start || !end) return 0;
    CInterfacePtr<IMorStyleTable, IID_IMorStyleTable> styles;
    m_pDocument->GetStyleTable(&styles.m_p);
    // A press and release within 5 units of each other in the view counts as a click. The dialog
    // then supplies the size instead of the two points.
    const bool click = IsNearInView(*start, *end, mapper, 5) != 0;
    // Without the application's settings group no dialog can run: nothing is made.
    CInterfacePtr<IMorUIManager, IID_IMorUIManager> global;
    global.m_p = KmfGetGlobalUIManager(FALSE); // the call hands over its reference
    int settings = -1;
    if (!global || FAILED(global->FindGroup(GUID_AppSettingsGroup, &settings))) return 0;
    LONG w = click ? 0 : std::abs(start->x - end->x), h = click ? 0 : std::abs(start->y - end->y);
    // Width and height go in before the run item is executed, so they are in place when it runs.
    // The run item is also where the answer is read afterwards.
    global->ExecuteItem(settings, TABLEDLG_WIDTH, w, 0);
    global->ExecuteItem(settings, TABLEDLG_HEIGHT, h, 0);
    global->ExecuteItem(settings, TABLEDLG_RUN, click ? 1 : 0, 0);
    // The result starts at 0, so a query that writes nothing reads as not confirmed, or as no
    // rows.
    auto value = [&](int item) {
        LONG v = 0;
        global->QueryItem(settings, item, reinterpret_cast<LONG_PTR>(&v));
        return v;
    };
    if (value(TABLEDLG_RUN) != 1) {
        // Cancelled: the tool stays for another try.
        m_bKeepOnce = TRUE;
        return 0;
    }
    // Only a click takes its size from the dialog. After a drag the drawn frame stands and these
    // two items are not read.
    if (click) {
        w = value(TABLEDLG_WIDTH);
        h = value(TABLEDLG_HEIGHT);
    }
    const LONG rows = value(TABLEDLG_ROWS), cols = value(TABLEDLG_COLUMNS);
    // The sign is tested before the casts, because a negative count would turn into a huge DWORD.
    // A size of 0 means there is no table to make.
    const DWORD n = rows > 0 && cols > 0 ? tableSizeOfTableData(DWORD(rows), DWORD(cols)) : 0;
    if (n == 0) return 0;
    POINT p[4];
    // For a click the size is added to the start point: from (1000, 2000) with 500 by 300 the
    // opposite corner is (1500, 2300).
    UprightFrame(*start, click ? POINT{start->x + w, start->y + h} : *end, p);
    LONG left = p[0].x, right = p[0].x, top = p[0].y, bottom = p[0].y;
    for (const POINT& q : p) {
        left = std::min(left, q.x);
        right = std::max(right, q.x);
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }

    IMorView* view = m_pDragView ? m_pDragView : m_pView;
    const int layer = DocumentActiveLayer();
    int page = 0;
    if (view) view->GetCurrentPage(&page);
    CInterfacePtr<IMorDataTransfer, IID_IMorDataTransfer> transfer;
    if (FAILED(transfer = m_pDocument) || !transfer) return E_FAIL;
    void* context = nullptr;
    if (FAILED(transfer->CreateContextToDocument(&context))) return E_FAIL;
    // The first word is the record's own size and the last two are the target page and layer. It
    // is sent ahead of the table on the same context.
    LONG position[kTablePositionSize / 4] = {kTablePositionSize, 1, 0, 0, 0, 0, -1, page, layer};
    transfer->TransferRecord(position, 0, context);

    HRESULT result = E_OUTOFMEMORY;
    const LONG text = GetEmptyTextStyle();
    // Layout: 68 bytes of header, n bytes of table block, two style references at n + 68 and two
    // matching kinds at n + 76. With n = 100 the record has 184 bytes and the arrays start at 168
    // and 176.
    if (auto* bytes = static_cast<BYTE*>(std::calloc(1, n + 84))) {
        auto* words = reinterpret_cast<LONG*>(bytes);
        words[0] = static_cast<LONG>(n + 84);
        words[1] = static_cast<LONG>(OBJREC_TABLE | 0x80000000u);
        words[2] = 0;
        words[3] = 2;
        words[4] = static_cast<LONG>(n + 68);
        words[5] = static_cast<LONG>(n + 76);
        words[6] = -1;
        static const int kinds[2] = {10, 12}, slots[2] = {1, 2};
        // Needs the count and the two offsets in words 3 to 5, and must come before the pen is
        // read from the second reference.
        QueryCurrentStyles(transfer, context, bytes, kinds, slots, 2);
        // The reference array follows the table block, whose size need not be
        // a whole number of words.
        LONG pen = -1;
        std::memcpy(&pen, bytes + n + 72, sizeof pen);
        auto* block = reinterpret_cast<tagMORTABLEDATA*>(bytes + 68);
        tableAlloc_Init(block, DWORD(rows), DWORD(cols));
        // Lines are numbered rows first, then columns: with 2 rows and 3 columns, 0 and 1 are rows
        // and 2 to 4 are columns.
        for (LONG i = 0; i < rows + cols; ++i)
            *tableLine(block, DWORD(i)) = {i < rows ? TABLELINE_ROW : TABLELINE_COLUMN, pen, 1.0f};
        for (LONG r = 0; r < rows; ++r)
            for (LONG c = 0; c < cols; ++c) *tableCell(block, DWORD(r), DWORD(c)) = {16u, -1, text, pen, pen};
        words[7] = right - left;
        words[8] = bottom - top;
        // The four corners take 32 bytes from offset 36 and so end exactly where the table block
        // begins at 68.
        std::memcpy(bytes + 36, p, sizeof p);
        KmfUndoStartTracking(m_pDocument, MAKEINTRESOURCEA(kCreateTableStep));
        result = transfer->TransferRecord(bytes, 6, context);
        KmfUndoStopTracking(m_pDocument);
        std::free(bytes);
    }
    transfer->FreeTransferContext(context);
    // Released only after the transfer, since the cells in the record refer to this style by
    // number.
    if (text != -1 && styles) styles->ReleaseStyle(text);

    if (SUCCEEDED(result)) RedrawPlacedSelection(view, page);
    // Shaping mode follows in either case: the table's edit tool takes it.
    m_bCommand3 = TRUE;
    return result;
}
