// The table edit tool through shaping mode on a real view: the record as
// read and written, the hit test of the header strips (also turned and
// mirrored tables), the marks, the selection gestures and keys, the
// boundary drags, and the Cell Size, Add Cells and Delete Cells commands,
// each change one undo step read back by the test's own reader.
#include "edit_tool_fixture.h"
#include "kedit/table_edit_tool.h"
#include "kedit/text_editor_tool.h"
#include "ktools/table_create_tool.h"
#include "kmf/exchange/data_object.h"
#include "kmf/text/text_data.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/ole.h"
#include "kmf/document/table_data.h"
#include "kmf/interfaces/styles.h"

#include "win/user_testing.h"

#include <QKeyEvent>

#include <cmath>
#include <set>

namespace {

using namespace kttest;

// The application's Cell Size (26) and Add Cells (29) dialogs answer from
// the test's script.
class TableDialogs final : public kmftest::SettingsValues {
public:
    // Written into the executed dialog item once the dialog has "run": 1 stands for OK and 0 for
    // Cancel. The answers are copied in either case, so a cancel test checks that the tool looks
    // at this value before it uses the others.
    LONG_PTR accepted = 1;
    // Item id to value, copied into the settings only when one of the dialog items is executed.
    // Until then the settings hold what the tool put there, so with no answers scripted a test can
    // read what the dialog would have shown.
    std::map<int, LONG_PTR> answers;
    int runs = 0;
    std::map<int, LONG_PTR> given; // what the tools executed the items with
    STDMETHODIMP OnItemExecute(int row, int item, LONG_PTR argument) override
    {
        // The base class runs first and the script writes afterwards, so the scripted result
        // stands whatever the base stored for the item. The argument is recorded for items that
        // are no dialogs too, such as the width in 22 that the tool hands over before it runs 21.
        ItemValues::OnItemExecute(row, item, argument);
        given[item] = argument;
        if (item == 26 || item == 29 || item == 21) {
            ++runs;
            values[item] = accepted;
            for (auto [answer, value] : answers) values[answer] = value;
        }
        return S_OK;
    }
    void Reset()
    {
        values.clear();
        answers.clear();
        given.clear();
        accepted = 1;
        runs = 0;
    }
};

// The application's current fill or pen: one style id the test names.
class CurrentStyle final : public StaticTool {
public:
    LONG answer = -1;
    LONG pen = -2; // -2: the pen query answered as the fill's
    STDMETHODIMP OnEvent(IMorTool*, int event, void* data) override
    {
        if (event == TOOLEV_INIT) return S_OK;
        if (event != TOOLEV_STYLE_QUERY) return S_FALSE;
        auto* query = static_cast<tagEVSTYLEQUERYDATA*>(data);
        // A query of kind 12 gets the pen once a test has set one; with pen at -2 it gets the same
        // id as any other query. The border test therefore sets only the answer, while the
        // creation test sets a pen and leaves the fill at -1.
        query->nAnswer = query->nKind == 12 && pen != -2 ? pen : answer;
        return S_OK;
    }
};

// Defined before the environment below because objects of one source file are constructed in order
// and the application takes this one's address. It lives through the whole run, so state left by
// one test would reach the next without the Reset in SetUp.
TableDialogs g_dialogs;
[[maybe_unused]] ::testing::Environment* const g_app =
    ::testing::AddGlobalTestEnvironment(new DrawingApplication(&g_dialogs));

// The test's own reader of the table record.
struct TableRecord {
    // Corner 0 is where row 0 and column 0 meet, 1 ends the top edge, 2 lies opposite and 3 ends
    // the left edge. In a mirrored table corner 0 is at the right, so these are places in the
    // table and not on the screen.
    POINT p[4]{};
    int rows = 0, cols = 0;
    // Relative weights, not lengths: an average row weighs 1 and the row weights add up to the row
    // count, likewise for columns. In a table of three equal rows each weighs 1 and takes 1/3 of
    // the height.
    std::vector<float> sizes; // rows, then columns
    std::vector<tagMORTABLECELL> cells;
    std::vector<LONG> pens; // of the line records
    template <class T>
    static T Read(const std::vector<BYTE>& b, size_t at)
    {
        // Copied bytewise because the offsets need not be aligned for T. A read that would pass
        // the end gives a zero value instead of touching foreign memory.
        T v{};
        if (at + sizeof v <= b.size()) std::memcpy(&v, b.data() + at, sizeof v);
        return v;
    }
    explicit TableRecord(const Record& record)
    {
        const std::vector<BYTE>& b = record.bytes;
        // The table block starts at byte 68, right behind the four corners at 36 to 67, and has a
        // head of 24 bytes. A shorter record leaves rows and cols at 0 and the vectors empty, so
        // tests that go on to index cells assert the counts first where they may differ.
        if (b.size() < 68 + 24) return;
        std::memcpy(p, b.data() + 36, sizeof p);
        rows = static_cast<int>(Read<DWORD>(b, 68 + 8));
        cols = static_cast<int>(Read<DWORD>(b, 68 + 12));
        for (int i = 0; i < rows * cols; ++i) cells.push_back(Read<tagMORTABLECELL>(b, 68 + 24 + 20 * i));
        for (int i = 0; i < rows + cols; ++i) {
            // The line records follow the last cell, rows first and then columns, 12 bytes each
            // with the pen at 4 and the weight at 8. For 3 x 3 cells of 20 bytes they begin at 68
            // + 24 + 180 = 272.
            const size_t at = 68 + 24 + 20 * size_t(rows) * cols + 12 * i;
            pens.push_back(Read<LONG>(b, at + 4));
            sizes.push_back(Read<float>(b, at + 8));
        }
    }
    // Should equal the row count after each change of size, since the tool has to rescale all
    // weights when one row changes.
    double RowSum() const
    {
        double s = 0;
        for (int i = 0; i < rows; ++i) s += sizes[i];
        return s;
    }
    double ColumnSum() const
    {
        double s = 0;
        for (int j = 0; j < cols; ++j) s += sizes[rows + j];
        return s;
    }
    // Measured along the edge and not as a difference of y, so it also holds for a turned table.
    double Height() const { return std::hypot(p[3].x - p[0].x, p[3].y - p[0].y); }
    double Width() const { return std::hypot(p[1].x - p[0].x, p[1].y - p[0].y); }
    // The weight's share of the edge: with weights 1, 1, 1 and a height of 9000 a row is 1 / 3 *
    // 9000 = 3000.
    double RowHeight(int i) const { return sizes[i] / rows * Height(); }
    double ColumnWidth(int j) const { return sizes[rows + j] / cols * Width(); }
};

class TableEdit : public EditToolTest {
protected:
    void SetUp() override
    {
        EditToolTest::SetUp();
        // The base set-up has to come first because it provides the host used below. The style
        // tool then starts before any table tool, so it can answer the first style query of a
        // test.
        g_dialogs.Reset();
        ASSERT_EQ(host->StartTool(&current, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
    }
    void TearDown() override
    {
        // The host was given the address of a member of this fixture, so the tool is taken out
        // before the base tears the host down and the member ends. The check is needed because
        // TearDown also runs after a SetUp that failed before there was a host.
        if (host) host->RemoveToolByKey(&current);
        EditToolTest::TearDown();
    }

    // A table of rows x cols cells without styles in the frame given.
    static test_docs::Record Table(const POINT (&corners)[4], int rows, int cols)
    {
        const DWORD size = tableSizeOfTableData(rows, cols);
        test_docs::Record rec = test_docs::ObjectRecord(OBJREC_TABLE | TRANSPORT_BODY_IDS, 68, size, {});
        // The frame's own width and height are edge lengths, so a turned table gets its unturned
        // size here while the corners carry the turn.
        const LONG w = static_cast<LONG>(std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y));
        const LONG h = static_cast<LONG>(std::hypot(corners[3].x - corners[0].x, corners[3].y - corners[0].y));
        test_docs::PutFrame(rec, w, h, corners);
        auto* block = reinterpret_cast<tagMORTABLEDATA*>(rec.data() + 68);
        // The block must be initialised with its counts before tableLine and tableCell are used,
        // as both find their record from the block.
        tableAlloc_Init(block, rows, cols);
        for (int i = 0; i < rows + cols; ++i)
            *tableLine(block, i) = {i < rows ? TABLELINE_ROW : TABLELINE_COLUMN, -1, 1.0f};
        // Each cell starts with flags 0x100 and neither text, fill nor border pens. Later tests
        // tell these cells from those the tool inserts, which carry flags 16.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) *tableCell(block, r, c) = {0x100u, -1, -1, -1, -1};
        return rec;
    }
    // Axis-parallel, left-top at (x, y) in pixels, cells of cw x ch pixels.
    void Start(int rows, int cols, int x = 100, int y = 100, int cw = 50, int ch = 30)
    {
        // With the defaults a 3 x 3 table covers pixels 100 to 250 across and 100 to 190 down. Its
        // inner row boundaries are at y 130 and 160, its column boundaries at x 150 and 200; the
        // literal points in the tests rest on these numbers.
        const RECT r = DocRect(x, y, x + cw * cols, y + ch * rows);
        const POINT c[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        StartFramed(c, rows, cols);
    }
    void StartFramed(const POINT (&corners)[4], int rows, int cols)
    {
        // The record must be in the document before the double click at its centre can find it.
        // The centre is summed from quarters, which keeps large coordinates from overflowing and
        // loses less than 4 units to rounding.
        Add({Table(corners, rows, cols)});
        POINT centre{};
        for (const POINT& q : corners) centre = POINT{centre.x + q.x / 4, centre.y + q.y / 4};
        EnterShaping(Pixel(centre));
        tool = ToolOfClass<CTableEditTool>(host);
        ASSERT_NE(tool, nullptr) << "shaping mode started the table's edit tool";
    }
    // The view pixel at fractions (s along the top edge, t down the left).
    POINT At(double s, double t)
    {
        // Built from the two edges that leave corner 0, so the same fractions name the same cell
        // in a turned, sheared or mirrored frame. The tool's current frame is read on each call,
        // so points follow a table that has been resized.
        const POINT* p = tool->Frame();
        const double x = p[0].x + (p[1].x - p[0].x) * s + (p[3].x - p[0].x) * t;
        const double y = p[0].y + (p[1].y - p[0].y) * s + (p[3].y - p[0].y) * t;
        return Pixel(POINT{static_cast<LONG>(std::lround(x)), static_cast<LONG>(std::lround(y))});
    }
    // The centre of a cell of a table of equal rows and columns.
    POINT Cell(int row, int col) { return At((col + 0.5) / tool->Columns(), (row + 0.5) / tool->Rows()); }
    // A point in the row header beside row i, and in the column header
    // above column j (half a strip away from the table).
    POINT RowHeader(int i, double along = 0.5)
    {
        // Two points on the row's line, on the left edge and 5 % inside, give the direction; the
        // result lies 19 pixels outside. Row 1 of the default table gives (100, 145) and so (81,
        // 145). An along of 1.0 is the boundary below the row.
        const POINT inside = At(0, (i + along) / tool->Rows()), edge = At(0.05, (i + along) / tool->Rows());
        return Away(inside, edge, 19);
    }
    POINT ColumnHeader(int j, double along = 0.5)
    {
        // The same across the top edge with 14 pixels: column 0 of the default table gives (125,
        // 100) and so (125, 86).
        const POINT inside = At((j + along) / tool->Columns(), 0), edge = At((j + along) / tool->Columns(), 0.05);
        return Away(inside, edge, 14);
    }
    static POINT Away(POINT from, POINT toward, double pixels)
    {
        // Steps from the first point in the direction opposite to the second. The two must be
        // different pixels, since the distance between them is the divisor; a table too small for
        // its 5 % point to move a pixel cannot be used with the header helpers.
        const double dx = toward.x - from.x, dy = toward.y - from.y, l = std::hypot(dx, dy);
        return POINT{static_cast<LONG>(std::lround(from.x - dx / l * pixels)),
                     static_cast<LONG>(std::lround(from.y - dy / l * pixels))};
    }
    std::vector<std::pair<int, int>> SelectedCells()
    {
        // Collected row by row, the same order that Range produces, so the two vectors can be
        // compared directly. An expected list put together from several ranges must keep that
        // order.
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < tool->Rows(); ++i)
            for (int j = 0; j < tool->Columns(); ++j)
                if (tool->CellSelected(i, j)) out.emplace_back(i, j);
        return out;
    }
    static std::vector<std::pair<int, int>> Range(int r0, int c0, int r1, int c1)
    {
        // Both ends are included: Range(1, 1, 2, 3) has 2 x 3 = 6 cells and Range(2, 3, 2, 3) has
        // one.
        std::vector<std::pair<int, int>> out;
        for (int i = r0; i <= r1; ++i)
            for (int j = c0; j <= c1; ++j) out.emplace_back(i, j);
        return out;
    }
    // The window now equals a fresh drawing of the marks from the flags.
    void ExpectMarksAsDrawnFresh(const char* what)
    {
        // The window is taken before the marks are renewed. Gestures change the XOR marks piece by
        // piece, and a piece drawn once too often or too seldom shows as a difference from the
        // marks drawn in one go.
        const QImage now = Screen();
        host->UpdateToolMarks(nullptr, tool);
        host->DrawToolMarks(nullptr, tool);
        Settle();
        EXPECT_TRUE(Differences(now, Screen()).empty()) << what;
    }
    void Click(POINT p)
    {
        Press(p);
        Release(p);
    }
    void WithKey(UINT vk, const std::function<void()>& body)
    {
        // The key stays down for the whole body, so every click or key press made inside it
        // carries the modifier. It is released before the caller goes on to its checks.
        Key(vk, true);
        body();
        Key(vk, false);
    }
    HCURSOR CursorOf(int id) { return LoadCursorA(KmfGetResourceInstExt(), MAKEINTRESOURCEA(id)); }
    TableRecord Now() { return TableRecord(Only()); }
    void TypeText(const QString& text)
    {
        // One key press and release for each code point, so a character outside the basic plane is
        // not split into surrogates. The key code is only a placeholder, A for everything but a
        // space; the character itself travels in the event's text.
        for (char32_t c : text.toUcs4()) {
            const QString one = QString::fromUcs4(&c, 1);
            const int key = c == U' ' ? Qt::Key_Space : Qt::Key_A;
            QKeyEvent down(QEvent::KeyPress, key, Modifiers(), one);
            QKeyEvent up(QEvent::KeyRelease, key, Modifiers(), one);
            QCoreApplication::sendEvent(kvWidgetOfWindow(window), &down);
            Pump();
            QCoreApplication::sendEvent(kvWidgetOfWindow(window), &up);
            Pump();
        }
        Settle();
    }
    std::u16string CellText(const TableRecord& t, int i, int j)
    {
        const LONG id = t.cells[i * t.cols + j].nText;
        // Keeps a cell without a text style apart from one whose text is empty, which gives u"".
        // Cut leaves the first and Delete the second, so the tests depend on the difference.
        if (id == -1) return u"<none>";
        BSTR text = textExtractPlainTextFromHSTYLE(document, id, TRUE);
        // Copied into the string before the BSTR is freed. A null result counts as empty text, and
        // SysFreeString accepts null.
        std::u16string out = text ? reinterpret_cast<const char16_t*>(text) : u"";
        SysFreeString(text);
        return out;
    }
    LONG Pen(COLORREF colour, int width)
    {
        LONG id = -1;
        IMorDataTransfer* transfer = nullptr;
        document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer));
        void* context = nullptr;
        // The pen is made inside a transfer context of the document. The id is valid for the
        // document's style table, which is why the AddRefStyle below can use it directly.
        transfer->CreateContextToDocument(&context);
        styleTransportSimpleSolidPen(&id, transfer, context, 0, width, colour, 0);
        // Held as the application holds its current pen, before the transfer
        // ends, so a style made later never takes its id.
        IMorDocument* doc = nullptr;
        IMorStyleTable* styles = nullptr;
        if (SUCCEEDED(document->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&doc))) && doc) {
            if (SUCCEEDED(doc->GetStyleTable(&styles)) && styles) {
                styles->AddRefStyle(id);
                styles->Release();
            }
            doc->Release();
        }
        transfer->FreeTransferContext(context);
        transfer->Release();
        return id;
    }
    // The clipboard's text as another program reads it.
    static std::string ClipboardText()
    {
        IDataObject* data = nullptr;
        if (OleGetClipboard(&data) != S_OK || !data) return "<none>";
        FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        std::string text = "<none>";
        if (data->GetData(&format, &medium) == S_OK) {
            // CF_TEXT ends with a zero byte, so the assignment copies up to it. The copy is made
            // before the block is unlocked and the medium released.
            if (const char* p = static_cast<const char*>(GlobalLock(medium.hGlobal))) text = p;
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        data->Release();
        return text;
    }
    // Another program's copy of text.
    void CopyElsewhere(const std::string& text)
    {
        IDataObject* data = nullptr;
        ASSERT_EQ(KmfCreateDataObject(&data), S_OK);
        // One byte more than the text for the terminating zero that CF_TEXT needs.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        FORMATETC format{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = block;
        // TRUE hands the block over to the data object, so it is not freed here. OleSetClipboard
        // then holds its own reference, which lets this function release the object and leave its
        // data on the clipboard.
        ASSERT_EQ(data->SetData(&format, &medium, TRUE), S_OK);
        ASSERT_EQ(OleSetClipboard(data), S_OK);
        data->Release();
        // Sent after the clipboard has its new content, so a tool that looks there in answer to
        // the event finds the new text.
        host->SendEvent(nullptr, 442, nullptr);
        Settle();
    }
    void Write(POINT cell, const char* text)
    {
        // The click makes the cell active, F2 opens its editor and Escape closes it with the text
        // kept. Each call therefore leaves a step named Edit Cell Text, and the cell stays
        // selected for the command that follows.
        Click(cell);
        PressKey(VK_F2);
        TypeText(QString::fromUtf8(text));
        PressKey(VK_ESCAPE);
    }
    void SetPressed(int item, bool pressed)
    {
        // Bit 1 of the item's state is the pressed look that the border and font commands read
        // when they run. Buttons must therefore be set before the command is sent.
        if (pressed)
            ui->SetItemStateBits(bar, item, 1, 0);
        else
            ui->ClearItemStateBits(bar, item, 1, 0);
    }
    int DocRow() { return bar; }

    // Looked up in the host after shaping mode has started, and null until then. The tests that go
    // through several tables take a value here as the sign that an earlier table has to be left
    // first.
    CTableEditTool* tool = nullptr;
    CurrentStyle current;
};

TEST_F(TableEdit, ShapingModeStartsTheToolWhichReadsTheRecordAndShowsTheTableContext)
{
    Start(3, 3);
    EXPECT_EQ(values.values[EDITITEM_CONTEXT_PAGE], 4);
    ASSERT_NE(tool->TableRecord(), nullptr);
    const std::vector<BYTE> was = Only().bytes;
    // The frame and the table block as the object holds them.
    const DWORD body = tool->TableRecord()->cbSize;
    ASSERT_GE(was.size(), body);
    // The comparison begins at byte 28, so the bytes before that may differ between the tool's
    // copy and the object's record. The object may also hold more than the body, which is why only
    // its lower size limit is asserted.
    EXPECT_EQ(std::memcmp(was.data() + 28, reinterpret_cast<const BYTE*>(tool->TableRecord()) + 28, body - 28), 0);
    EXPECT_TRUE(tool->CellSelected(0, 0));
    EXPECT_EQ(SelectedCells().size(), 1u);
    // Clicks on cells, headers and the corner box write nothing.
    const std::string before = UndoName();
    for (POINT p : {Cell(1, 1), RowHeader(2), ColumnHeader(0), Cell(2, 2)}) Click(p);
    EXPECT_EQ(UndoName(), before);
    EXPECT_EQ(Only().bytes, was);
}

// The header strips, not the cells, are where sizes can be dragged. A boundary point counts only
// in a strip; the same height inside the table is an ordinary cell.
TEST_F(TableEdit, TheHitTestNamesCornerHeadersBoundariesCellsAndOutside)
{
    Start(3, 3);
    struct Case {
        POINT at;
        int mode, row, column;
        int cursor; // 0: the edit tools' default
    };
    // With the boundary below row 0 at y 130, a point 3 pixels off at 133 still hits it, while 140
    // is already the header of row 1. At (175, 130) the point lies exactly between two rows, so
    // its row is given as -2 and not checked.
    const Case cases[] = {
        {{81, 86}, TABLEHIT_CORNER, -1, -1, 1700},        {{80, 130}, TABLEHIT_ROW_BOUNDARY, 0, -1, 1704},
        {{80, 133}, TABLEHIT_ROW_BOUNDARY, 0, -1, 1704},  {{80, 140}, TABLEHIT_ROW_HEADER, 1, -1, 1700},
        {{175, 130}, TABLEHIT_CELL, -2, 1, 1700},         {{150, 86}, TABLEHIT_COLUMN_BOUNDARY, -1, 0, 1696},
        {{225, 86}, TABLEHIT_COLUMN_HEADER, -1, 2, 1700}, {{240, 180}, TABLEHIT_CELL, 2, 2, 1700},
        {{350, 250}, TABLEHIT_NONE, -1, -1, 0},
    };
    // The cursor each mode shows: one handle per resource, distinct.
    std::map<int, HCURSOR> shown;
    for (const Case& c : cases) {
        // The start values lie outside the expected answers, so an output the hit test never
        // writes is noticed even where -1 is the right result.
        int mode = -1, row = -2, column = -2;
        ASSERT_EQ(tool->HitTest(mapper, &c.at, &mode, &row, &column), 0);
        EXPECT_EQ(mode, c.mode) << c.at.x << "," << c.at.y;
        if (c.row != -2) EXPECT_EQ(row, c.row) << c.at.x << "," << c.at.y;
        EXPECT_EQ(column, c.column) << c.at.x << "," << c.at.y;
        MoveTo(c.at);
        // The first point with a given cursor id stores its handle and compares its shape with the
        // resource. Later points with that id find the entry taken and must show the very same
        // handle. An id of 0 is compared with resource 1682.
        const auto [at, fresh] = shown.emplace(c.cursor, tool->CurrentCursor());
        EXPECT_EQ(at->second, tool->CurrentCursor()) << c.at.x << "," << c.at.y;
        if (fresh)
            EXPECT_EQ(kvCursorShapeOf(tool->CurrentCursor()), kvCursorShapeOf(CursorOf(c.cursor ? c.cursor : 1682)));
    }
    std::set<HCURSOR> distinct;
    for (auto [id, cursor] : shown) distinct.insert(cursor);
    EXPECT_EQ(distinct.size(), 4u) << "select, row size, column size and the default";
}

TEST_F(TableEdit, TurnedAndMirroredTablesHitTheirOwnCellsAndHeaders)
{
    for (int variant = 0; variant < 2; ++variant) {
        // From the second pass on the former table's tool is still set. That table is left and
        // deselected before the next one is added, so the tool looked up afterwards belongs to the
        // new table.
        if (tool) {
            Type('1', "1");
            selection->ClearAll();
            Settle();
        }
        POINT c[4];
        const POINT centre = Doc(200, 150);
        const RECT r = DocRect(0, 0, 150, 120);
        const double w = r.right - r.left, h = r.bottom - r.top;
        if (variant == 0) {
            // Each corner is turned by 30 degrees about the centre with x' = x cos a - y sin a and
            // y' = x sin a + y cos a. The height keeps the sign it has in document coordinates, so
            // the corners stay in table order.
            const double a = 30 * 3.14159265358979 / 180, ca = std::cos(a), sa = std::sin(a);
            const double local[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
            for (int i = 0; i < 4; ++i)
                c[i] = POINT{static_cast<LONG>(centre.x + local[i][0] * ca - local[i][1] * sa),
                             static_cast<LONG>(centre.y + local[i][0] * sa + local[i][1] * ca)};
        } else {
            // Mirrored: row 0 and column 0 meet at the right.
            const LONG l = centre.x - LONG(w / 2), t = centre.y - LONG(h / 2);
            c[0] = {l + LONG(w), t};
            c[1] = {l, t};
            c[2] = {l, t + LONG(h)};
            c[3] = {l + LONG(w), t + LONG(h)};
        }
        StartFramed(c, 4, 4);
        // The cells (1, 2) and (2, 0) have unlike row and column numbers, so a hit test that swaps
        // the two or counts a mirrored side from the wrong end does not pass.
        for (auto [row, col] : std::vector<std::pair<int, int>>{{0, 0}, {1, 2}, {3, 3}, {2, 0}}) {
            const POINT p = Cell(row, col);
            int mode = 0, hr = -1, hc = -1;
            tool->HitTest(mapper, &p, &mode, &hr, &hc);
            EXPECT_EQ(mode, TABLEHIT_CELL) << variant;
            EXPECT_EQ(hr, row) << variant;
            EXPECT_EQ(hc, col) << variant;
        }
        for (int i : {0, 3}) {
            POINT p = RowHeader(i);
            int mode = 0, hr = -1, hc = -1;
            tool->HitTest(mapper, &p, &mode, &hr, &hc);
            EXPECT_EQ(mode, TABLEHIT_ROW_HEADER) << variant;
            EXPECT_EQ(hr, i) << variant;
            p = ColumnHeader(i);
            tool->HitTest(mapper, &p, &mode, &hr, &hc);
            EXPECT_EQ(mode, TABLEHIT_COLUMN_HEADER) << variant;
            EXPECT_EQ(hc, i) << variant;
            p = RowHeader(i, 1.0);
            tool->HitTest(mapper, &p, &mode, &hr, &hc);
            // The point is on the row's lower boundary. For the last row that is the table's own
            // bottom edge, and the result there is left open.
            if (i < 3) EXPECT_EQ(mode, TABLEHIT_ROW_BOUNDARY) << variant;
        }
        // A drag over a turned table selects the cells between.
        Drag(Cell(1, 1), Cell(2, 3));
        // Expected in table rows and columns, so the same range holds although the pointer moves
        // to the left on screen in the mirrored table.
        EXPECT_EQ(SelectedCells(), Range(1, 1, 2, 3)) << variant;
        ExpectMarksAsDrawnFresh(variant == 0 ? "turned" : "mirrored");
        if (variant == 0) Screen().save(ScreenshotDir() + "/table_rotated_marks.png");
    }
}

TEST_F(TableEdit, AViewOfAnotherPageIsNoPartOfTheTable)
{
    Start(3, 3);
    Click(Cell(1, 1));
    // The tool keeps running while the view turns to page 2. The pixels used below would hit the
    // table if the view still showed its page, so only the page test can turn the events away.
    ASSERT_EQ(document->AddPage(1), S_OK);
    ASSERT_EQ(view->SetCurrentPage(2), S_OK);
    Settle();
    MoveTo(Cell(0, 0));
    // Pixel (80, 130) is a row boundary on the table's page and would show the row size cursor.
    // The handle taken here must survive that move, though the event is answered with 1 like a
    // handled one.
    const HCURSOR cursor = tool->CurrentCursor();
    EXPECT_EQ(MouseEvent(tool, TOOLEV_MOUSEMOVE, POINT{80, 130}), 1) << "a move on another page";
    EXPECT_EQ(tool->CurrentCursor(), cursor) << "the cursor stays";
    EXPECT_EQ(MouseEvent(tool, TOOLEV_LBUTTONDOWN, Cell(2, 2)), 1);
    EXPECT_EQ(MouseEvent(tool, TOOLEV_RBUTTONDOWN, Cell(2, 2)), 1);
    EXPECT_EQ(SelectedCells(), Range(1, 1, 1, 1)) << "nothing changed on the table's page";
    EXPECT_EQ(MouseEvent(tool, TOOLEV_LBUTTONDBLCLK, Cell(2, 2)), 1);
    EXPECT_FALSE(tool->IsEditingCellText());
}

// The labels use 23 letters. One letter covers 0 to 22, two cover the next 23 * 23 = 529 up to
// 551, and three start at 552. Index 46 is 23 past AA, which moves the first letter on to B.
TEST_F(TableEdit, ColumnLabelsRunFromAToWThenTwoAndThreeLetters)
{
    const std::pair<int, const char*> cases[] = {{0, "A"},   {22, "W"},   {23, "AA"},  {45, "AW"},
                                                 {46, "BA"}, {551, "WW"}, {552, "AAA"}};
    for (auto [index, label] : cases) {
        char text[8] = {};
        CTableEditTool::GetColumnLabel(index, text, sizeof text);
        EXPECT_STREQ(text, label) << index;
    }
}

// XOR marks have no stored background: drawing them again is what removes them. Two drawings must
// therefore touch exactly the same pixels, also for frames that are slanted, reversed or without
// area.
TEST_F(TableEdit, TheMarksDrawnTwiceRestoreTheWindowAndLeaveNoFontStyleBehind)
{
    IMorStyleTable* styles = nullptr;
    ASSERT_EQ(document->GetStyleTable(&styles), S_OK);
    // Corners 0 and 1 coincide, as do 2 and 3, so the table has a height but no width. Anything
    // that divides by the width of the top edge meets a zero here.
    const POINT flat[4] = {Doc(100, 100), Doc(100, 100), Doc(100, 190), Doc(100, 190)};
    const char* names[] = {"plain", "turned", "mirrored", "degenerate"};
    for (int variant = 0; variant < 4; ++variant) {
        if (tool) {
            Type('1', "1");
            selection->ClearAll();
            Settle();
        }
        const RECT r = DocRect(100, 100, 250, 190);
        POINT c[4] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
        if (variant == 1) {
            // The right edge is moved up by 60 pixels while the left one stays, which makes the
            // frame a parallelogram. The difference of two Doc points turns the pixels into
            // document units with the right sign.
            const POINT d = Doc(40, 60);
            c[1].y -= d.y - Doc(40, 0).y;
            c[2].y -= d.y - Doc(40, 0).y;
        } else if (variant == 2) {
            std::swap(c[0], c[1]);
            std::swap(c[2], c[3]);
        } else if (variant == 3) {
            std::memcpy(c, flat, sizeof c);
        }
        if (variant == 3) {
            // No double click reaches a table without area: it is handed over.
            Add({Table(c, 3, 3)});
            selection->SelectAll(1);
            Settle();
            tool = new CTableEditTool;
            ASSERT_EQ(host->StartTool(tool, nullptr, nullptr, nullptr, FALSE, nullptr), S_OK);
            Settle();
        } else {
            StartFramed(c, 3, 3);
        }
        ASSERT_NE(tool, nullptr) << names[variant];
        // The flat table has no cell to click, so its click goes to a point well away from it.
        Click(variant == 3 ? POINT{300, 250} : Cell(1, 1));
        views->RedrawAll();
        Settle();
        const QImage shown = Screen();
        // Drawn twice into a picture of its own, every XOR mark comes off.
        BITMAPINFO info{};
        // A negative height makes the bitmap run from the top down, and 32 bits a pixel leave no
        // padding between lines. The plain index over width times height thus reaches every pixel.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kViewWidth, -kViewHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP picture = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(picture, nullptr);
        HGDIOBJ old = SelectObject(memory, picture);
        auto* px = static_cast<DWORD*>(bits);
        // Seven greys in turn, from 0xFFFFFF down to 0xF9F9F9, so the background is not uniform.
        // Marks that paint a fixed colour instead of XOR would come back as one shade and fail the
        // comparison.
        for (int i = 0; i < kViewWidth * kViewHeight; ++i) px[i] = 0x00FFFFFF - (i % 7) * 0x010101;
        const std::vector<DWORD> start(px, px + kViewWidth * kViewHeight);
        tagEVTOOLMARKSDATA record{sizeof record, 2, view, mapper, memory, nullptr};
        tool->OnEvent(nullptr, TOOLEV_DRAWMARKS, &record);
        // GDI may hold drawing back in a batch, so it is flushed before the bitmap's memory is
        // read directly.
        GdiFlush();
        const std::vector<DWORD> once(px, px + kViewWidth * kViewHeight);
        tool->OnEvent(nullptr, TOOLEV_DRAWMARKS, &record);
        GdiFlush();
        const std::vector<DWORD> twice(px, px + kViewWidth * kViewHeight);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back in first.
        SelectObject(memory, old);
        DeleteObject(picture);
        DeleteDC(memory);
        // The table without width may draw no marks at all, so for it only the restored picture is
        // asserted.
        if (variant < 3) EXPECT_NE(once, start) << names[variant] << ": the marks were drawn";
        EXPECT_EQ(twice, start) << names[variant];
        Settle();
        // A repaint draws the marks from the flags as they were.
        views->RedrawAll();
        Settle();
        EXPECT_TRUE(Differences(shown, Screen()).empty()) << names[variant] << " repainted";
    }
    // A style made now is used once: the label fonts and their ink went back.
    LONG probe = -1;
    ASSERT_EQ(styleCreateSolidFill(&probe, document, RGB(1, 2, 3), STYLEREC_FILL, FALSE), S_OK);
    // Ids are given out in sequence and the two fills differ in colour. If the repaint between
    // them had left a font or ink style behind, the second fill would get a higher id than the
    // next one.
    const LONG before = probe;
    views->RedrawAll();
    Settle();
    ASSERT_EQ(styleCreateSolidFill(&probe, document, RGB(1, 2, 4), STYLEREC_FILL, FALSE), S_OK);
    EXPECT_EQ(probe, before + 1) << "no style of the marks is left in the table";
    styles->Release();
}

// The range is spanned anew from the pressed cell to the pointer on each move. Cells that fall out
// of it when the pointer comes back must lose both their flag and their mark.
TEST_F(TableEdit, DraggingOverCellsSelectsTheRectangleAndDraggingBackLeavesOne)
{
    Start(5, 5, 100, 80, 40, 30);
    const std::string made = UndoName();
    Press(Cell(2, 3));
    MoveTo(Cell(3, 2));
    MoveTo(Cell(4, 1));
    // Pressed at (2, 3) and now at (4, 1), so the column runs backwards. The range is put in order
    // to rows 2 to 4 and columns 1 to 3, nine cells, while (2, 3) stays the active one.
    EXPECT_EQ(SelectedCells(), Range(2, 1, 4, 3));
    MoveTo(Cell(3, 3));
    MoveTo(Cell(2, 3));
    Release(Cell(2, 3));
    EXPECT_EQ(SelectedCells(), Range(2, 3, 2, 3));
    EXPECT_EQ(tool->ActiveRow(), 2);
    EXPECT_EQ(tool->ActiveColumn(), 3);
    ExpectMarksAsDrawnFresh("after the drag back");
    EXPECT_EQ(UndoName(), made) << "a selection is no step";
}

TEST_F(TableEdit, ShiftExtendsFromTheActiveCellAndCtrlAddsARowToARange)
{
    Start(5, 5, 100, 80, 40, 30);
    Click(Cell(1, 1));
    WithKey(VK_SHIFT, [&] { Click(Cell(4, 4)); });
    EXPECT_EQ(SelectedCells(), Range(1, 1, 4, 4));
    EXPECT_EQ(tool->ActiveRow(), 1);
    ExpectMarksAsDrawnFresh("shift range");
    WithKey(VK_CONTROL, [&] { Click(RowHeader(0)); });
    // The added row 0 comes first and the old range after it, which is the order in which
    // SelectedCells reports them. Together they are 5 + 16 = 21 cells.
    std::vector<std::pair<int, int>> want = Range(0, 0, 0, 4);
    for (auto cell : Range(1, 1, 4, 4)) want.push_back(cell);
    EXPECT_EQ(SelectedCells(), want) << "the range stays and the row is added";
    EXPECT_TRUE(tool->RowFlag(0).Selected());
    // The earlier range is committed when Ctrl starts another part, so the new part cannot shrink
    // or replace it.
    EXPECT_TRUE(tool->CellFlag(2, 2).committed);
    ExpectMarksAsDrawnFresh("ctrl row");
    // The corner box selects everything; the next plain press only its part.
    Click(POINT{Cell(0, 0).x - 30, Cell(0, 0).y - 25});
    // The centre of cell (0, 0) is (120, 95), so the click went to (90, 70), left of and above the
    // table's corner at (100, 80). That is the box where the two header strips meet.
    EXPECT_TRUE(tool->WholeTableSelected());
    EXPECT_EQ(SelectedCells().size(), 25u);
    ExpectMarksAsDrawnFresh("whole table");
    Click(Cell(3, 2));
    EXPECT_FALSE(tool->WholeTableSelected());
    EXPECT_EQ(SelectedCells(), Range(3, 2, 3, 2));
    ExpectMarksAsDrawnFresh("after the whole table");
}

TEST_F(TableEdit, TheKeysMoveTheActiveCellAndShiftKeysGrowTheRange)
{
    Start(5, 5, 100, 80, 40, 30);
    Click(Cell(0, 0));
    WithKey(VK_SHIFT, [&] {
        PressKey(VK_RIGHT);
        PressKey(VK_RIGHT);
    });
    EXPECT_EQ(SelectedCells(), Range(0, 0, 0, 2));
    // Shift moves only the far end of the range; the active cell remains its fixed corner.
    EXPECT_EQ(tool->ActiveColumn(), 0);
    WithKey(VK_SHIFT, [&] {
        PressKey(VK_LEFT);
        PressKey(VK_LEFT);
    });
    EXPECT_EQ(SelectedCells(), Range(0, 0, 0, 2)) << "the active cell is at column 0: Left does nothing";
    ExpectMarksAsDrawnFresh("shift keys");
    // After a click on a row header the Shift range takes whole rows.
    Click(RowHeader(1));
    WithKey(VK_SHIFT, [&] { PressKey(VK_DOWN); });
    EXPECT_EQ(SelectedCells(), Range(1, 0, 2, 4));
    // Page Down and End go to the last row and the last column, and a second press at the edge
    // below leaves the cell where it is. Page Up then leads to row 0, from where Enter goes one
    // down to row 1 in column 4. Each plain key also reduces the selection to the active cell.
    PressKey(VK_NEXT);
    EXPECT_EQ(tool->ActiveRow(), 4);
    PressKey(VK_END);
    EXPECT_EQ(tool->ActiveColumn(), 4);
    PressKey(VK_NEXT);
    PressKey(VK_END);
    EXPECT_EQ(tool->ActiveRow(), 4);
    EXPECT_EQ(tool->ActiveColumn(), 4);
    PressKey(VK_RETURN);
    EXPECT_EQ(tool->ActiveRow(), 4) << "Enter on the last row does nothing";
    PressKey(VK_PRIOR);
    PressKey(VK_RETURN);
    EXPECT_EQ(tool->ActiveRow(), 1);
    EXPECT_EQ(SelectedCells(), Range(1, 4, 1, 4));
    ExpectMarksAsDrawnFresh("keys");
}

TEST_F(TableEdit, DeleteCellsIsEnabledOnlyWhileSomeRowsAndColumnsAreUnselected)
{
    Start(3, 3);
    auto enabled = [&] {
        DWORD state = 0;
        ui->GetItemState(bar, 81, &state);
        // Bit 4 of the item's state is the enabled flag.
        return (state & 4u) != 0;
    };
    Drag(RowHeader(0), RowHeader(2));
    EXPECT_FALSE(enabled()) << "every row is selected";
    Drag(RowHeader(0), RowHeader(1));
    // Rows 0 and 1 touch every column, yet the command is enabled because row 2 would remain. Only
    // a selection that leaves no row over disables it.
    EXPECT_TRUE(enabled());
    Click(Cell(1, 1));
    EXPECT_TRUE(enabled());
}

// A right press is often the start of a command on the whole selection, so inside it the range
// must survive. Outside it the pressed cell becomes the only selected and the active one, so the
// command applies to what was pressed.
TEST_F(TableEdit, ARightPressKeepsTheSelectionItFallsInAndSelectsAnotherCellAlone)
{
    Start(4, 4);
    Drag(Cell(0, 0), Cell(1, 1));
    ASSERT_EQ(SelectedCells().size(), 4u);
    EXPECT_EQ(MouseEvent(tool, TOOLEV_RBUTTONDOWN, Cell(1, 0)), 1);
    EXPECT_EQ(SelectedCells().size(), 4u) << "inside the selection nothing changes";
    EXPECT_EQ(MouseEvent(tool, TOOLEV_RBUTTONDOWN, Cell(3, 2)), 1) << "the context menu follows";
    EXPECT_EQ(SelectedCells(), Range(3, 2, 3, 2));
    EXPECT_EQ(tool->ActiveRow(), 3);
    ExpectMarksAsDrawnFresh("right press");
}

// ---- sizes --------------------------------------------------------------------------------------

TEST_F(TableEdit, DraggingARowBoundaryGrowsThatRowAndMovesOnlyTheBottomEdge)
{
    Start(3, 3);
    const TableRecord was = Now();
    // The boundary below row 1, 15 pixels down.
    Press(POINT{80, 160});
    MoveTo(POINT{80, 168});
    MoveTo(POINT{80, 175});
    Screen().save(ScreenshotDir() + "/table_boundary_drag.png");
    Release(POINT{80, 175});
    EXPECT_EQ(UndoName(), "Cell Height");
    const TableRecord now = Now();
    // Points are snapped, so the edge may end up to a pixel from the pointer. The height of one
    // pixel in document units is therefore the tolerance, taken as an absolute value because the
    // document's y may run the other way.
    const double moved = now.p[3].y - was.p[3].y, pixel = std::abs(Doc(0, 1).y - Doc(0, 0).y);
    EXPECT_NEAR(moved, Doc(80, 175).y - Doc(80, 160).y, pixel) << "the pointer's move, snapped";
    EXPECT_NEAR(now.RowHeight(1), was.RowHeight(1) + moved, 2);
    EXPECT_NEAR(now.RowHeight(0), was.RowHeight(0), 2);
    EXPECT_NEAR(now.RowHeight(2), was.RowHeight(2), 2);
    // One row grew, yet the weights still add up to 3, so all of them had to change. With heights
    // of about 30, 45 and 30 pixels they are 0.857, 1.286 and 0.857, and rows 0 and 2 keep their
    // height only because the frame grew by the same amount.
    EXPECT_NEAR(now.RowSum(), 3, 1e-5);
    EXPECT_NEAR(now.ColumnSum(), 3, 1e-5);
    EXPECT_EQ(now.p[0].x, was.p[0].x);
    EXPECT_EQ(now.p[0].y, was.p[0].y);
    // Both lower corners move by the same amount, which keeps the frame a parallelogram.
    EXPECT_EQ(now.p[2].y - was.p[2].y, now.p[3].y - was.p[3].y);
    // Above its own upper boundary the row collapses and the table loses it.
    Press(POINT{80, 160 + 15});
    // After the first drag the boundary is at 175 and the one above it at 130. The pointer goes
    // past that to 118, and the row stops at height 0 instead of turning negative. It keeps its
    // record with weight 0, and the two other rows share the sum of 3.
    MoveTo(POINT{80, 120});
    Release(POINT{80, 118});
    const TableRecord gone = Now();
    EXPECT_NEAR(gone.sizes[1], 0, 1e-6);
    EXPECT_NEAR(gone.Height(), was.Height() - was.RowHeight(1), 2);
    EXPECT_NEAR(gone.RowSum(), 3, 1e-5);
    // One undo for each of the two drags, which also shows that the moves in between recorded
    // nothing of their own.
    Undo();
    Undo();
    const TableRecord back = Now();
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(back.sizes[i], was.sizes[i]);
}

TEST_F(TableEdit, AColumnBoundaryDragIsOneCellWidthStepAndAClickOnItNone)
{
    Start(3, 3);
    const Record before = Only();
    const std::string made = UndoName();
    // The boundary right of column 1 is at x 200, and 86 is in the column header strip. Press and
    // release on the same spot must not record a step of zero width.
    Click(POINT{200, 86});
    EXPECT_EQ(UndoName(), made) << "a click on a boundary changes nothing";
    Drag(POINT{200, 86}, POINT{220, 86});
    EXPECT_EQ(UndoName(), "Cell Width");
    const TableRecord now = Now(), was{before};
    // The column grows by what the right edge moved, the pointer's move
    // snapped: within a pixel of it.
    const double pixel = Doc(1, 0).x - Doc(0, 0).x;
    EXPECT_NEAR(now.ColumnWidth(1) - was.ColumnWidth(1), now.p[1].x - was.p[1].x, 2);
    EXPECT_NEAR(now.p[1].x - was.p[1].x, Doc(220, 0).x - Doc(200, 0).x, pixel);
    EXPECT_NEAR(now.ColumnWidth(0), was.ColumnWidth(0), 2);
    EXPECT_NEAR(now.ColumnSum(), 3, 1e-5);
    Undo();
    EXPECT_EQ(Only().bytes, before.bytes) << "undone byte for byte";
    // Goes over the same bytes once more to name each position that differs, which the comparison
    // of the whole vectors does not tell.
    const std::vector<BYTE> after = Only().bytes;
    for (size_t i = 0; i < after.size() && i < before.bytes.size(); ++i)
        if (after[i] != before.bytes[i]) ADD_FAILURE() << "byte " << i;
}

TEST_F(TableEdit, CellSizeResizesTheActiveCellsRowAndColumnAndACancelRecordsNothing)
{
    Start(3, 3);
    Click(Cell(1, 1));
    const TableRecord was = Now();
    const std::string made = UndoName();
    g_dialogs.accepted = 0;
    DocumentCommand(79, 0);
    EXPECT_EQ(UndoName(), made);
    // No answers are scripted yet, so item 28 still holds what the tool put there for the dialog:
    // the active column's width in document units, rounded.
    EXPECT_EQ(g_dialogs.values[28], std::lround(was.ColumnWidth(1))) << "the dialog shows the sizes";
    g_dialogs.accepted = 1;
    g_dialogs.answers = {{28, 20000}, {27, 10000}};
    DocumentCommand(79, 0);
    EXPECT_EQ(UndoName(), "Cell Size");
    const TableRecord now = Now();
    // The new size is reached through both the frame and the weights. The frame grows by the
    // change of the active column, and the weights are rescaled so that column 0 keeps its length.
    EXPECT_NEAR(now.ColumnWidth(1), 20000, 2);
    EXPECT_NEAR(now.RowHeight(1), 10000, 2);
    EXPECT_NEAR(now.ColumnWidth(0), was.ColumnWidth(0), 2);
    EXPECT_NEAR(now.RowHeight(2), was.RowHeight(2), 2);
    EXPECT_NEAR(now.RowSum(), 3, 1e-5);
    EXPECT_NEAR(now.ColumnSum(), 3, 1e-5);
    EXPECT_EQ(now.p[0].x, was.p[0].x);
    EXPECT_FALSE(tool->RowFlag(1).Selected()) << "the marks of the command are cleared again";
}

// Inserted rows have the height of the others here, so the frame grows with the count; a deleted
// row takes its own height out of the frame. In both cases the weights must again add up to the
// new number of rows.
TEST_F(TableEdit, AddCellsInsertsRowsAfterTheActiveRowAndDeleteCellsRemovesARow)
{
    Start(3, 3);
    Click(Cell(1, 0));
    const TableRecord was = Now();
    g_dialogs.answers = {{32, 2}, {33, 0}, {30, 1}, {31, 2}};
    DocumentCommand(80, 0);
    EXPECT_EQ(UndoName(), "Add Cell");
    const TableRecord added = Now();
    ASSERT_EQ(added.rows, 5);
    // Two rows of equal height join three, so the table is 5 / 3 as high as before.
    EXPECT_NEAR(added.Height(), was.Height() * 5 / 3, 2);
    EXPECT_NEAR(added.RowSum(), 5, 1e-5);
    for (int j = 0; j < 3; ++j) {
        // The active row was 1, so the new rows are 2 and 3 and what was row 2 is now row 4. The
        // flags show which is which: 16 for an inserted cell, 0x100 for one from the test's own
        // table.
        EXPECT_EQ(added.cells[2 * 3 + j].dwFlags, 16u);
        EXPECT_EQ(added.cells[3 * 3 + j].nText, -1);
        EXPECT_EQ(added.cells[4 * 3 + j].dwFlags, 0x100u) << "old row 2 is row 4";
    }
    // A cancelled dialog changes nothing.
    g_dialogs.accepted = 0;
    DocumentCommand(80, 0);
    EXPECT_EQ(Now().rows, 5);
    // Row 0 deleted: the bottom edge comes up by its height.
    Click(RowHeader(0));
    // The dialog script still answers with a cancel at this point, so the deletion also shows that
    // this command does not wait for a dialog.
    DocumentCommand(81, 0);
    const TableRecord deleted = Now();
    ASSERT_EQ(deleted.rows, 4);
    EXPECT_NEAR(deleted.Height(), added.Height() - added.RowHeight(0), 2);
    EXPECT_NEAR(deleted.RowSum(), 4, 1e-5);
    EXPECT_EQ(tool->ActiveRow(), 0);
    // Every column selected: nothing to delete.
    Drag(ColumnHeader(0), ColumnHeader(2));
    const std::string name = UndoName();
    // Called on the tool itself and not through the command, so the refusal has to come from the
    // method and not from the state of a menu item.
    tool->DeleteCells();
    EXPECT_EQ(Now().cols, 3);
}

TEST_F(TableEdit, AlignMiddleSetsOnlyTheAlignmentBitsOfTheSelectedCells)
{
    Start(3, 3);
    Drag(Cell(0, 0), Cell(0, 1));
    DocumentCommand(83, 0);
    EXPECT_EQ(UndoName(), "Horizontal Cell Justify");
    const TableRecord now = Now();
    // The alignment is added to what the cell had: 0x100 with 0x10 gives 0x110. The third cell was
    // not selected and keeps 0x100.
    EXPECT_EQ(now.cells[0].dwFlags, 0x110u);
    EXPECT_EQ(now.cells[1].dwFlags, 0x110u);
    EXPECT_EQ(now.cells[2].dwFlags, 0x100u);
}

// ---- cell text and formats ----------------------------------------------------------------------

TEST_F(TableEdit, ADoubleClickOpensTheEditorOverTheCellsTextAreaAndTheTypedTextIsTheCells)
{
    Start(3, 3);
    // The bar's text settings the cell's new text is made with.
    const float size = 24.0f, spacing = 1.0f;
    DWORD bits = 0;
    // The settings hold plain integers, so the float is stored by its bit pattern. An ordinary
    // assignment would store the number 24, which read back as a float is next to nothing.
    std::memcpy(&bits, &size, 4);
    values.values[DOCBAR_FONT_SIZE] = bits;
    std::memcpy(&bits, &spacing, 4);
    values.values[DOCBAR_LINE_SPACING] = bits;
    EnterShaping(Cell(1, 2));
    ASSERT_TRUE(tool->IsEditingCellText()) << "the double click opened the editor";
    CTextEditorTool* editor = tool->CellEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->IsCellMode());
    EXPECT_EQ(tool->ActiveRow(), 1);
    EXPECT_EQ(tool->ActiveColumn(), 2);
    // The text area: the cell inset by 5 % of the lowest row and the
    // narrowest column (no borders here).
    const TableRecord t = Now();
    POINT quad[4];
    GetTableRect(
        nullptr,
        reinterpret_cast<tagMORTABLEDATA*>(const_cast<BYTE*>(reinterpret_cast<const BYTE*>(tool->TableRecord()) + 68)),
        tool->Frame(), 1, 2, 1, 2, TABLERECT_CELLS, quad);
    const auto* corners = reinterpret_cast<const POINT*>(reinterpret_cast<const BYTE*>(editor->TextRecord()) + 36);
    // The inset is 5 % of a column and of a row; as all are equal here, the lowest and narrowest
    // are simply a third of the table. On screen that is 2.5 pixels of the 50 and 1.5 of the 30.
    const double mx = 0.05 * t.Width() / 3, my = 0.05 * t.Height() / 3;
    EXPECT_NEAR(corners[0].x, quad[0].x + mx, mx / 10);
    // The inset goes into the cell, so its sign depends on whether the document's y grows or falls
    // from the top edge to the bottom one.
    EXPECT_NEAR(corners[0].y, quad[0].y + (t.p[3].y > t.p[0].y ? my : -my), my / 10);
    EXPECT_NEAR(corners[1].x, quad[1].x - mx, mx / 10);
    EXPECT_NEAR(corners[3].y, quad[3].y - (t.p[3].y > t.p[0].y ? my : -my), my / 10);
    TypeText(QStringLiteral("Grüße 1"));
    Screen().save(ScreenshotDir() + "/table_cell_editing.png");
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(tool->IsEditingCellText());
    EXPECT_EQ(UndoName(), "Edit Cell Text");
    EXPECT_EQ(CellText(Now(), 1, 2), u"Grüße 1");
    EXPECT_EQ(tool->EditedTextStyle(), -1);
}

TEST_F(TableEdit, F2AndEscapeOnAnEmptyCellLeaveItWithoutTextAsOneStep)
{
    Start(3, 3);
    Click(Cell(2, 0));
    const std::string made = UndoName();
    PressKey(VK_F2);
    ASSERT_TRUE(tool->IsEditingCellText());
    PressKey(VK_ESCAPE);
    EXPECT_FALSE(tool->IsEditingCellText());
    EXPECT_EQ(UndoName(), "Edit Cell Text");
    // Opening the editor on a cell without text needs a text to edit, but an empty one is not
    // stored on closing: the cell is back at -1, although the edit counts as a step.
    EXPECT_EQ(Now().cells[2 * 3 + 0].nText, -1);
    // Ctrl+Enter in the last row edits nothing; elsewhere the cell below.
    PressKey(VK_F2);
    WithKey(VK_CONTROL, [&] { PressKey(VK_RETURN); });
    EXPECT_EQ(tool->ActiveRow(), 2);
    PressKey(VK_ESCAPE);
    Click(Cell(0, 1));
    PressKey(VK_F2);
    TypeText(QStringLiteral("a"));
    // Ctrl+Enter closes the editor of (0, 1), stores its text and opens the editor of the cell
    // below. The order matters because there is one editor at a time and the active row decides
    // which cell receives the text.
    WithKey(VK_CONTROL, [&] { PressKey(VK_RETURN); });
    EXPECT_TRUE(tool->IsEditingCellText());
    EXPECT_EQ(tool->ActiveRow(), 1);
    EXPECT_EQ(CellText(Now(), 0, 1), u"a") << "the text went in before the next cell";
    PressKey(VK_ESCAPE);
    (void)made;
}

TEST_F(TableEdit, APenWithLeftAndInnerPressedSetsTheBordersOfTheExample)
{
    Start(4, 4);
    const LONG pen = Pen(RGB(200, 0, 0), 300);
    // Only the answer is set and the pen stays at -2, so the tool's query for the pen is answered
    // with this id.
    current.answer = pen;
    Drag(Cell(1, 1), Cell(2, 2));
    for (int item = 85; item <= 90; ++item) SetPressed(item, item == 85 || item == 89);
    const TableRecord was = Now();
    DocumentCommand(115, 0);
    EXPECT_EQ(UndoName(), "Cell Border");
    const TableRecord now = Now();
    auto right = [&](const TableRecord& t, int i, int j) { return t.cells[i * 4 + j].nRight; };
    auto bottom = [&](const TableRecord& t, int i, int j) { return t.cells[i * 4 + j].nBottom; };
    // A cell stores only its right and bottom border, so the left border of column 1 is the right
    // one of column 0, at (1, 0) and (2, 0). The inner lines are the right borders of (1, 1) and
    // (2, 1) and the bottom ones of (1, 1) and (1, 2): 2 + 2 + 2 = 6.
    int changed = 0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            changed += right(now, i, j) != right(was, i, j);
            changed += bottom(now, i, j) != bottom(was, i, j);
        }
    EXPECT_EQ(changed, 6) << "exactly the six fields of the example";
    for (auto [i, j] : std::vector<std::pair<int, int>>{{1, 0}, {2, 0}, {1, 1}, {2, 1}})
        EXPECT_NE(right(now, i, j), -1) << i << "," << j;
    EXPECT_NE(bottom(now, 1, 1), -1);
    EXPECT_NE(bottom(now, 1, 2), -1);
    EXPECT_EQ(now.pens, was.pens);
    // Top on row 0: the column records' pens.
    for (int item = 85; item <= 90; ++item) SetPressed(item, item == 86);
    Click(RowHeader(0));
    DocumentCommand(115, 0);
    const TableRecord top = Now();
    // Row 0 has no cell above it whose bottom border could hold the line, so its top border is
    // kept in the column records. Those follow the four row records, hence index 4 + j; the row
    // records stay without a pen.
    for (int j = 0; j < 4; ++j) EXPECT_NE(top.pens[4 + j], -1) << j;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(top.pens[i], -1) << i;
}

TEST_F(TableEdit, BoldOnCellsWithoutTextRecordsNothingAndFillWithCellTextFillsTheText)
{
    Start(3, 3);
    Click(Cell(0, 0));
    const std::string made = UndoName();
    SetPressed(54, true);
    DocumentCommand(54, 0);
    EXPECT_EQ(UndoName(), made) << "no text: no step";
    PressKey(VK_F2);
    TypeText(QStringLiteral("x"));
    PressKey(VK_ESCAPE);
    const TableRecord was = Now();
    // The same command that did nothing before now finds a text, so it records a step. The button
    // has stayed pressed since the first try.
    DocumentCommand(54, 0);
    EXPECT_EQ(UndoName(), "Table Font");
    EXPECT_NE(Now().cells[0].nText, -1);
    // Cell Text pressed: the fill goes to the text, not the cell.
    for (int item = 85; item <= 90; ++item) SetPressed(item, item == 90);
    LONG fill = -1;
    ASSERT_EQ(styleCreateSolidFill(&fill, document, RGB(0, 160, 0), STYLEREC_FILL, FALSE), S_OK);
    current.answer = fill;
    DocumentCommand(114, 0);
    EXPECT_EQ(UndoName(), "Cell Border");
    const TableRecord now = Now();
    EXPECT_EQ(now.cells[0].nFill, -1) << "the cell's own fill is untouched";
    // The fill is part of the text's style, so a changed text is stored under a new id while its
    // characters stay the same.
    EXPECT_NE(now.cells[0].nText, was.cells[0].nText) << "the text took the fill";
    EXPECT_EQ(CellText(now, 0, 0), u"x");
}

// ---- the clipboard ------------------------------------------------------------------------------

TEST_F(TableEdit, CopyPutsTheRangeAsTabbedLinesAndKeepsABlockOfItsCells)
{
    Start(4, 5, 90, 90, 50, 40);
    Write(Cell(0, 0), "text");
    Click(Cell(0, 0));
    ViewCommand(39);
    // Every row ends with a line break, the last one included, so a single cell is copied with one
    // too.
    EXPECT_EQ(ClipboardText(), "text\r\n");
    ASSERT_NE(tool->ClipboardBlock(), nullptr);
    EXPECT_EQ(tool->ClipboardBlock()->nRows, 1u);
    // A 2 x 3 range whose middle cell has no text.
    Write(Cell(1, 0), "a");
    Write(Cell(1, 2), "c");
    Write(Cell(2, 0), "d");
    Write(Cell(2, 1), "e");
    Write(Cell(2, 2), "Grüße");
    Drag(Cell(1, 0), Cell(2, 2));
    ViewCommand(39);
    // The cell without text still has its place: its empty field leaves two TABs in a row, which
    // keeps "c" in the third column when pasted.
    EXPECT_EQ(ClipboardText(), "a\t\tc\r\nd\te\tGrüße\r\n");
    // The row header: the whole row; Select All: the whole table.
    Click(RowHeader(2));
    ViewCommand(39);
    EXPECT_EQ(tool->ClipboardBlock()->nRows, 1u);
    EXPECT_EQ(tool->ClipboardBlock()->nCols, 5u);
    // Five columns give four TABs, so the two empty cells at the end show as two TABs after the
    // last text.
    EXPECT_EQ(ClipboardText(), "d\te\tGrüße\t\t\r\n");
    ViewCommand(15);
    ViewCommand(39);
    EXPECT_EQ(tool->ClipboardBlock()->nRows, 4u);
    EXPECT_EQ(tool->ClipboardBlock()->nCols, 5u);
    EXPECT_EQ(ClipboardText().substr(0, 7), "text\t\t\t");
}

TEST_F(TableEdit, ATextPastedAtACellFillsItsFieldsAndDropsTheRest)
{
    Start(4, 4);
    CopyElsewhere("a\tb\r\nc\td\r\n");
    DWORD state = 0;
    viewUI->GetItemState(viewRow, 41, &state);
    EXPECT_TRUE(state & 4u) << "text on the clipboard: Paste enabled";
    Click(Cell(1, 1));
    ViewCommand(41);
    EXPECT_EQ(UndoName(), "Paste");
    TableRecord t = Now();
    EXPECT_EQ(CellText(t, 1, 1), u"a");
    EXPECT_EQ(CellText(t, 1, 2), u"b");
    EXPECT_EQ(CellText(t, 2, 1), u"c");
    EXPECT_EQ(CellText(t, 2, 2), u"d");
    // Counts the texts of the whole table, so a field written to a cell outside the 2 x 2 block is
    // noticed as well.
    int withText = 0;
    for (const tagMORTABLECELL& c : t.cells) withText += c.nText != -1;
    EXPECT_EQ(withText, 4);
    // More fields than columns and more lines than rows are dropped; two
    // TABs paste an empty text between them.
    CopyElsewhere("x\t\ty\tz\r\n1\r\n2\r\n3\r\n");
    Click(Cell(2, 1));
    ViewCommand(41);
    t = Now();
    // From (2, 1) in a 4 x 4 table three columns and two rows are left, so "z" and the lines "2"
    // and "3" have no cell. The empty field does overwrite: (2, 2) held "d" from the first paste
    // and now has an empty text.
    EXPECT_EQ(CellText(t, 2, 1), u"x");
    EXPECT_EQ(CellText(t, 2, 2), u"");
    EXPECT_EQ(CellText(t, 2, 3), u"y");
    EXPECT_EQ(CellText(t, 3, 1), u"1");
    EXPECT_EQ(CellText(t, 1, 1), u"a");
}

TEST_F(TableEdit, CutAndPasteBringTheTextsBackAndAnotherCopyMeanwhileWins)
{
    Start(3, 3);
    const LONG fill = [&] {
        LONG id = -1;
        styleCreateSolidFill(&id, document, RGB(0, 160, 0), STYLEREC_FILL, FALSE);
        return id;
    }();
    Write(Cell(0, 0), "one");
    current.answer = fill;
    // With none of the buttons pressed, Cell Text among them, the fill goes to the cell itself.
    // That gives the cell a format apart from its text, which the cut and the paste below treat
    // differently.
    for (int item = 85; item <= 90; ++item) SetPressed(item, false);
    DocumentCommand(114, 0);
    const TableRecord was = Now();
    Click(Cell(0, 0));
    ViewCommand(40);
    EXPECT_EQ(UndoName(), "Cut");
    EXPECT_EQ(ClipboardText(), "one\r\n");
    TableRecord t = Now();
    EXPECT_EQ(t.cells[0].nText, -1) << "the text is cut";
    EXPECT_EQ(t.cells[0].nFill, was.cells[0].nFill) << "the fill stays";
    Click(Cell(1, 1));
    ViewCommand(41);
    t = Now();
    EXPECT_EQ(CellText(t, 1, 1), u"one");
    // Index 4 is cell (1, 1), row 1 * 3 + 1. Plain text cannot carry a fill, so the paste must
    // have used the tool's own block.
    EXPECT_EQ(t.cells[4].nFill, was.cells[0].nFill) << "the format came with it";
    // Another program's copy: the block is the clipboard no more.
    CopyElsewhere("other");
    // The block may be used only while the clipboard still holds the copy it belongs to. Kept any
    // longer, the next paste would bring back "one" instead of the newer text.
    EXPECT_EQ(tool->ClipboardBlock(), nullptr);
    Click(Cell(2, 2));
    ViewCommand(41);
    EXPECT_EQ(CellText(Now(), 2, 2), u"other");
}

TEST_F(TableEdit, DeleteEmptiesTheSelectedTextsAndKeepsTheirCells)
{
    Start(3, 3);
    Write(Cell(0, 0), "gone");
    Click(Cell(0, 0));
    ViewCommand(17);
    EXPECT_EQ(UndoName(), "Delete");
    // An empty text and not a missing one: unlike Cut, Delete takes the characters and leaves the
    // cell its text style.
    EXPECT_EQ(CellText(Now(), 0, 0), u"");
    EXPECT_EQ(Selected().size(), 1u) << "the table itself stays";
}

TEST_F(TableEdit, APersonsRoundTypesResizesCopiesAndUndoesBackToTheRecordAsItWas)
{
    Start(3, 3);
    const Record before = Only();
    const std::string made = UndoName();
    Click(Cell(1, 1));
    PressKey(VK_F2);
    TypeText(QStringLiteral("42"));
    // Enter adds no line break to the cell, whose text is read below as exactly "42".
    PressKey(VK_RETURN);
    PressKey(VK_ESCAPE);
    EXPECT_EQ(CellText(Now(), 1, 1), u"42");
    Drag(POINT{200, 86}, POINT{215, 86});
    EXPECT_EQ(UndoName(), "Cell Width");
    Click(Cell(1, 1));
    ViewCommand(39);
    EXPECT_EQ(ClipboardText(), "42\r\n");
    // Every step the round recorded undone: the record as it was.
    for (int i = 0; i < 8 && UndoName() != made; ++i) Undo();
    // The loop above ends after eight undos at the latest, so a step name that never comes back
    // fails here instead of running on for ever.
    EXPECT_EQ(UndoName(), made);
    EXPECT_EQ(Only().bytes, before.bytes);
}

// ---- the table creation tool of the toolbox -----------------------------------------------------

TEST_F(TableEdit, TheToolboxTableMakesTheDialogsTableInTheDraggedFrameAndStartsItsEditTool)
{
    const LONG pen = Pen(RGB(0, 0, 0), 100);
    // The pen and the other styles are answered apart here, so lines with a pen and cells without
    // a fill show that the tool asks for each by its kind.
    current.pen = pen;
    current.answer = -1;
    const std::string before = UndoName();
    // Cancelled three times: nothing made, the tool kept.
    g_dialogs.accepted = 0;
    DocumentCommand(8, 0);
    for (int i = 0; i < 3; ++i) Drag(POINT{100, 100}, POINT{260, 190});
    EXPECT_EQ(g_dialogs.runs, 3);
    EXPECT_EQ(UndoName(), before);
    EXPECT_TRUE(Selected().empty());
    EXPECT_NE(ToolOfClass<CTableCreateTool>(host), nullptr) << "kept for another try";
    // A drag keeps its frame whatever size the dialog answers.
    g_dialogs.accepted = 1;
    // Width, height, rows and columns in this order. Only the counts are used after a drag; the
    // size of 1000 is far from the dragged one, so using it by mistake would show.
    g_dialogs.answers = {{22, 1000}, {23, 1000}, {24, 3}, {25, 4}};
    Press(POINT{100, 100});
    MoveTo(POINT{180, 150});
    MoveTo(POINT{260, 190});
    // Taken while the button is still down, as the feedback of the frame is on the window only
    // during the drag.
    const QImage mid = Screen();
    Release(POINT{260, 190});
    // The points are snapped: within a pixel of the pointer.
    const double pixel = Doc(1, 0).x - Doc(0, 0).x;
    EXPECT_NEAR(double(g_dialogs.given[22]), double(std::abs(Doc(260, 190).x - Doc(100, 100).x)), 2 * pixel)
        << "the dialog got the dragged width";
    EXPECT_EQ(g_dialogs.given[21], 0) << "a drag";
    EXPECT_EQ(UndoName(), "Create Table");
    const TableRecord t = Now();
    ASSERT_EQ(t.rows, 3);
    ASSERT_EQ(t.cols, 4);
    EXPECT_NEAR(t.p[0].x, Doc(100, 100).x, pixel);
    EXPECT_NEAR(t.p[2].y, Doc(260, 190).y, pixel);
    EXPECT_NEAR(t.Width(), g_dialogs.given[22], 1) << "the dragged frame, not the dialog's 1000";
    EXPECT_EQ(Only().head().dwKind & 0xFFu, 59u);
    for (LONG id : t.pens) EXPECT_NE(id, -1) << "the lines take the current pen";
    for (const tagMORTABLECELL& c : t.cells) {
        EXPECT_EQ(c.dwFlags, 16u);
        EXPECT_NE(c.nText, -1) << "the current text settings";
        EXPECT_NE(c.nRight, -1);
    }
    tool = ToolOfClass<CTableEditTool>(host);
    EXPECT_NE(tool, nullptr) << "shaping mode started the table's edit tool";
    EXPECT_EQ(ToolOfClass<CTableCreateTool>(host), nullptr) << "used once";
    // The blue feedback of the frame was on the window mid-drag.
    EXPECT_EQ(mid.pixel(180, 100) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(TableEdit, AClickOnTheToolboxTableTakesTheDialogsSize)
{
    g_dialogs.answers = {{22, 60000}, {23, 30000}, {24, 2}, {25, 2}};
    DocumentCommand(8, 0);
    // A move of one pixel still counts as a click. The tool then tells the dialog so with 1 in
    // item 21 and a width of 0, and takes the size from the answers instead of the pointer.
    Drag(POINT{120, 120}, POINT{121, 121});
    EXPECT_EQ(g_dialogs.given[21], 1) << "the dialog ran for a click";
    EXPECT_EQ(g_dialogs.given[22], 0);
    const TableRecord t = Now();
    ASSERT_EQ(t.rows, 2);
    EXPECT_NEAR(t.Width(), 60000, 1);
    EXPECT_NEAR(t.Height(), 30000, 1);
}

TEST_F(TableEdit, TheMarksShowStripsLabelsARangeAndTheActiveFrame)
{
    Start(4, 5, 90, 90, 50, 40);
    Drag(Cell(1, 1), Cell(2, 3));
    Screen().save(ScreenshotDir() + "/table_marks.png");
    const QImage image = Screen();
    // The header strip is grey beside its label, a selected cell inverted.
    EXPECT_EQ(image.pixel(Cell(0, 0).x - 18, 90 - 10) & 0xFFFFFF, 0xC0C0C0u) << "header strip";
    EXPECT_EQ(image.pixel(Cell(2, 3).x, Cell(2, 3).y) & 0xFFFFFF, 0u) << "a selected cell";
    // The active cell belongs to the range but is left out of the inversion, so its white ground
    // stays, while the other selected cells turn black.
    EXPECT_EQ(image.pixel(Cell(1, 1).x, Cell(1, 1).y) & 0xFFFFFF, 0xFFFFFFu) << "the active cell is framed";
}

} // namespace
