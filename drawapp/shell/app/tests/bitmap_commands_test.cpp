// The bitmap commands of the drawing: the Bitmaps menu's filter entries from
// the plug-in host, a filter run on the selected bitmap with its undo step,
// and Rasterize.
#include "bitmap_commands.h"
#include "dialogs/doc_info_dlg.h"
#include "drawing_env.h"

#include "kbl32c.h"
#include "kmf/interfaces/object.h"
#include "kmf/interfaces/selection.h"
#include "kmf/interfaces/styles.h"
#include "kmf/interfaces/ui_manager.h"
#include "kmf/interfaces/undo.h"
#include "kpi32_dialog.h"
#include "shell/preferences.h"
#include "win/shell_testing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

using namespace kdrawtest;

namespace {

// Runs the drawing's bitmap commands through the view or the main frame and checks pixels, object
// counts, undo names and messages afterwards. Drawings are built by sending records to
// IMorDataTransfer, and results are read back from the selection, so an object has to be selected
// before bitmapImage() can find it. Filter tests open the Bitmaps popup first, because that fills
// in the entries whose ids they look up, and let FilterDialog answer the modal dialog. Rasterize
// tests answer theirs through RasterizeRun.
struct Entry : CCmdUI {
    int enabled = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
};

// Asks the view the way a menu does before it shows: 1 is enabled, 0 greyed, and -1 means no
// handler called Enable.
int enabled(CExeView* view, UINT id)
{
    Entry e;
    e.m_nID = id;
    view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &e, nullptr);
    return e.enabled;
}

CExeView* viewOf(CExeDoc* doc)
{
    for (CView* v : doc->GetViews())
        if (auto* view = dynamic_cast<CExeView*>(v)) return view;
    return nullptr;
}

// A 24-bit picture of colour bands with a sharp edge, placed as a bitmap object.
short bandsPicture(int w, int h)
{
    // The caller owns the image and deletes it with KBLDeleteImage.
    const short image = KBLCreateImage(w, h, 24);
    auto* bits = static_cast<unsigned char*>(KBLGetBits(image));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by the library's scan width, which need not equal 3 * w.
            unsigned char* p = bits + size_t(y) * KBLGetScanBytes(image) + size_t(x) * 3;
            // The bytes are blue, green, red. Blue jumps from 20 to 230 at the middle column,
            // which a blur must change, while green and red rise slowly. In a 48 by 32 picture the
            // bytes at x = 24 of row 16 are 230, 127, 127.
            p[0] = x < w / 2 ? 20 : 230, p[1] = (y * 255) / h, p[2] = (x * 255) / w;
        }
    return image;
}

// Sends a position record, then the bitmap's style, then the object that refers to the style. The
// rectangle counts from the page's top left corner, 1000 units to a millimetre. The image stays
// the caller's to delete.
void addBitmap(CExeDoc* doc, short image, const RECT& r)
{
    const RECT page = pageRect(doc);
    auto* transfer = query<IMorDataTransfer>(doc, IID_IMorDataTransfer);
    // A fatal assertion needs a function returning void, and it leaves this helper alone: the
    // calling test goes on.
    ASSERT_NE(transfer, nullptr);
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
    LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
    transfer->TransferRecord(position, 0, context);
    // Starts at -1 so that a transport which sets no id is noticed before the object record uses
    // it.
    LONG style = -1;
    styleTransportBitmap(&style, transfer, context, 0, image);
    ASSERT_NE(style, -1);
    const LONG l = page.left + r.left, t = page.top + r.top, rr = page.left + r.right, b = page.top + r.bottom;
    // The width and height are followed by the four corners, from the top left by way of the top
    // right. For {2000, 2000, 50000, 34000} the size is 48000 by 32000, wherever the page begins.
    LONG record[19] = {76, 55, 0, 1, 68, 72, -1, rr - l, b - t, l, t, rr, t, rr, b, l, b, style, 5};
    EXPECT_EQ(transfer->TransferRecord(record, 6, context), S_OK);
    transfer->FreeTransferContext(context);
    transfer->Release();
    drain();
}

void selectAll(CExeDoc* doc)
{
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorSelection* selection = nullptr;
    core->GetSelection(&selection);
    selection->SelectAll(1);
    selection->Release();
    core->Release();
}

// The image of the first bitmap object of the page (as its style holds it).
short bitmapImage(CExeDoc* doc)
{
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorSelection* selection = nullptr;
    IMorStyleTable* styles = nullptr;
    core->GetSelection(&selection);
    core->GetStyleTable(&styles);
    // 0 means no bitmap is selected. It also keeps the walk going, so the first image found ends
    // it.
    short image = 0;
    for (void* at = selection->GetFirst(); at && !image; at = selection->GetNext(at, FALSE)) {
        IUnknown* item = nullptr;
        selection->GetItemObject(at, &item);
        void* p = nullptr;
        if (item && SUCCEEDED(item->QueryInterface(IID_IMorObject, &p)) && p) {
            auto* object = static_cast<IMorObject*>(p);
            LONG id = -1;
            void* s = nullptr;
            // The object gives only a style id; the image is reached through the style table. An
            // object of another type, or one without a bitmap style, is passed over.
            if (object->GetType() == OBJTYPE_BITMAP && object->GetStyleId(STYLEKIND_BITMAP, &id) == S_OK &&
                SUCCEEDED(styles->GetStyle(id, &s, IID_IMorBitmapStyle)) && s) {
                // Callers read this image and do not delete it, unlike those from bandsPicture().
                image = short(static_cast<IMorBitmapStyle*>(s)->GetImage());
                static_cast<IMorBitmapStyle*>(s)->Release();
            }
            object->Release();
        }
        if (item) item->Release();
    }
    styles->Release();
    selection->Release();
    core->Release();
    return image;
}

// A copy of the rows as they lie in memory, so it can still be compared after the drawing has
// replaced or dropped the image.
std::string pixelsOf(short image)
{
    const auto* bits = reinterpret_cast<const char*>(KBLGetBits(image));
    return std::string(bits, size_t(KBLGetScanBytes(image)) * size_t(KBLHeight(image)));
}

// The command of a filter entry of the Bitmaps popup, by its text.
UINT commandNamed(HMENU menu, const char* name)
{
    // Searches depth first and gives 0 when nothing matches. A submenu's own title is not
    // compared, and a 0 from inside it lets the search go on with the next entry.
    for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
        if (HMENU sub = ::GetSubMenu(menu, i)) {
            if (const UINT id = commandNamed(sub, name)) return id;
            continue;
        }
        char text[256] = "";
        ::GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
        if (std::string(text) == name) return ::GetMenuItemID(menu, i);
    }
    return 0;
}

// The menu bar's Bitmaps popup, opened as a person would.
HMENU openBitmapsPopup()
{
    HMENU bar = ::GetMenu(frame().m_hWnd);
    for (int i = 0; i < ::GetMenuItemCount(bar); ++i) {
        HMENU popup = ::GetSubMenu(bar, i);
        char text[64] = "";
        ::GetMenuStringA(bar, UINT(i), text, sizeof text, MF_BYPOSITION);
        if (popup && std::string(text) == "&Bitmaps") {
            // The filter entries are put in while this message is handled, so commandNamed() can
            // find them only after it.
            frame().SendMessage(WM_INITMENUPOPUP, WPARAM(popup), i);
            return popup;
        }
    }
    return nullptr;
}

// Works like addBitmap(), with a solid fill as the style; the rectangle is the ellipse's frame.
void addEllipse(CExeDoc* doc, const RECT& r)
{
    const RECT page = pageRect(doc);
    auto* transfer = query<IMorDataTransfer>(doc, IID_IMorDataTransfer);
    ASSERT_NE(transfer, nullptr);
    void* context = nullptr;
    ASSERT_EQ(transfer->CreateContextToDocument(&context), S_OK);
    LONG position[9] = {36, 1, 0, 0, 0, 0, -1, 1, 0};
    transfer->TransferRecord(position, 0, context);
    LONG fill = -1;
    styleTransportSolidFill(&fill, transfer, context, 0, kFill, STYLEREC_FILL, FALSE);
    test_docs::Record rec = test_docs::ObjectRecord(OBJREC_ELLIPSE, sizeof(tagMORELLIPSERECORD), 0, {{-1, 1}});
    test_docs::PutFrame(rec, page.left + r.left, page.top + r.top, page.left + r.right, page.top + r.bottom);
    // The fill's id is known only after the transport above, so it is written into the finished
    // record, at the offset its header gives for the references.
    rec.at<LONG>(rec.head()->dwRefIds) = fill;
    EXPECT_EQ(transfer->TransferRecord(rec.data(), 6, context), S_OK);
    transfer->FreeTransferContext(context);
    transfer->Release();
    drain();
}

// The pixel at (x, y), row 0 at the top.
std::string pixelAt(short image, int x, int y)
{
    const auto* bits = reinterpret_cast<const char*>(KBLGetBits(image));
    // Rows are stored bottom up: in an image 32 high, y = 2 is stored row 29. The three bytes a
    // pixel make this fit for 24-bit images only.
    return std::string(bits + size_t(KBLHeight(image) - 1 - y) * size_t(KBLGetScanBytes(image)) + size_t(x) * 3, 3);
}

// The host's parameter dialog for the filter, answered with button once it
// shows over the main window; the owner it showed over is kept.
struct FilterDialog {
    // Held by shared_ptr because a timer may still be pending when the FilterDialog is gone.
    struct Seen {
        HWND owner = nullptr;
        bool shown = false;
        // Counts the looks up to 250, which is 5 s at 20 ms each. The destructor sets the same
        // limit to stop a look that is still waiting.
        int tries = 0;
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    // Looked for every 20 ms without holding up the command that opens it.
    FilterDialog(const char* caption, int button) { look(seen, caption, button); }
    // Done looking once the command returned.
    ~FilterDialog() { seen->tries = 250; }
    // The caption is kept as a bare pointer across timers, so it must outlive them; a string
    // literal does.
    static void look(std::shared_ptr<Seen> seen, const char* caption, int button)
    {
        QTimer::singleShot(20, [seen, caption, button] {
            if (seen->tries >= 250) return;
            HWND dialog = ::FindWindowA(nullptr, caption);
            if (!dialog) {
                // A single-shot timer fires once, so a miss sets the next one. It fires inside the
                // modal dialog's own loop, while the command has not yet returned.
                if (++seen->tries < 250) look(seen, caption, button);
                return;
            }
            seen->shown = true;
            // Read before the click, since the click may close the dialog and end its window.
            seen->owner = ::GetWindow(dialog, GW_OWNER);
            ::SendMessageA(::GetDlgItem(dialog, button), BM_CLICK, 0, 0);
        });
    }
    bool shown() const { return seen->shown; }
    HWND owner() const { return seen->owner; }
};

} // namespace

// Computes the expected picture by calling the host directly, then runs the same filter as a
// command, first cancelled and then accepted. The command's pixels must equal the host's, and a
// single undo must bring the old ones back.
TEST(BitmapFilters, TheHostsFilterReplacesTheBitmapInOneUndoStep)
{
    Messages messages;
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    CExeView* view = viewOf(doc);
    const short original = bandsPicture(48, 32);
    const std::string before = pixelsOf(original);
    addBitmap(doc, original, {2000, 2000, 50000, 34000});
    selectAll(doc);
    EXPECT_EQ(enabled(view, kdraw::kFilterFirst), 1);

    HMENU popup = openBitmapsPopup();
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(kdraw::PlugInHost(), nullptr) << "the shipped filters fill the menu on a first start";
    const UINT blur = commandNamed(popup, "Gaussian Blur");
    // Filter commands are recognised by this id range, so an entry outside it would not reach the
    // filter handler.
    ASSERT_GE(blur, kdraw::kFilterFirst);
    ASSERT_LE(blur, kdraw::kFilterLast);
    // Opened again, the popup keeps one set of entries.
    const int items = ::GetMenuItemCount(popup);
    frame().SendMessage(WM_INITMENUPOPUP, WPARAM(popup), 0);
    EXPECT_EQ(::GetMenuItemCount(popup), items);

    // What the host gives for the whole image without a mask.
    HKPIFILTER filter = nullptr;
    ASSERT_GE(KPIOpenFilter(kdraw::PlugInHost(), blur, &filter), 0);
    const short source = bandsPicture(48, 32);
    // The right and bottom edges are inclusive: 47 and 31 are the last column and row of the 48 by
    // 32 image.
    const RECT whole{0, 0, 47, 31};
    short expected = 0;
    ASSERT_EQ(KPIRunFilter(filter, nullptr, source, &whole, 0, &expected, nullptr), 0);
    KPICloseFilter(filter);

    // Cancel in the host's dialog: nothing changes and nothing is said.
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorUndoManager* undo = nullptr;
    core->GetUndoManager(&undo);
    char* name = nullptr;
    undo->GetUndoName(&name);
    // The name of the step on top serves as the mark of the undo history: after Cancel it must
    // read the same.
    const std::string stepBefore = name ? name : "";
    {
        // Created before the command, which returns only after its dialog has closed. The block
        // ends the watch before the next one starts.
        FilterDialog cancel("Gaussian Blur", IDCANCEL);
        view->OnCmdMsg(blur, CN_COMMAND, nullptr, nullptr);
        drain();
        EXPECT_TRUE(cancel.shown());
        EXPECT_EQ(cancel.owner(), frame().m_hWnd);
    }
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(pixelsOf(bitmapImage(doc)), before);
    name = nullptr;
    undo->GetUndoName(&name);
    EXPECT_EQ(std::string(name ? name : ""), stepBefore) << "no step";

    {
        FilterDialog ok("Gaussian Blur", IDOK);
        view->OnCmdMsg(blur, CN_COMMAND, nullptr, nullptr);
        drain();
        EXPECT_TRUE(ok.shown());
    }
    // front() is evaluated only when the check fails, and the list is then not empty.
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    const short filtered = bitmapImage(doc);
    ASSERT_NE(filtered, 0);
    EXPECT_EQ(pixelsOf(filtered), pixelsOf(expected));
    // Without this, a filter that changes nothing would pass, as the host's own result would then
    // equal the original too.
    EXPECT_NE(pixelsOf(filtered), before);
    view->CoreView()->Synchronize();
    drain();
    screenshot(view->Canvas().m_hWnd, "kdraw-bitmap-filter");

    name = nullptr;
    ASSERT_EQ(undo->GetUndoName(&name), S_OK);
    EXPECT_STREQ(name, "Bitmap filter");
    ASSERT_EQ(undo->Undo(), S_OK);
    drain();
    EXPECT_EQ(pixelsOf(bitmapImage(doc)), before) << "one step brings the old bitmap back";
    undo->Release();
    core->Release();
    KBLDeleteImage(expected);
    KBLDeleteImage(source);
    KBLDeleteImage(original);
    closeDocument(doc);
}

// Counts the popup's direct entries. A submenu has no id of its own here, and what lies inside it
// is not searched.
static int countOf(HMENU popup, UINT id)
{
    int n = 0;
    for (int i = 0; i < ::GetMenuItemCount(popup); ++i) n += ::GetMenuItemID(popup, i) == id ? 1 : 0;
    return n;
}

TEST(BitmapFilters, WithoutFiltersTheMenuEndsWithTheSetUpEntryOnceUntilThePreferencesClose)
{
    // The person's list names one folder, which holds no filter.
    char list[1024] = "";
    ASSERT_TRUE(app().GetUserDataPath(USERDATA_PLUGINS, list, sizeof list));
    const std::string empty = freshFolder("no-filters");
    // The temporary stream closes at the end of this statement, so the list is complete on disk
    // before the host is asked to read it.
    std::ofstream(list) << "[Folders]\nFolder1=" << empty << "\n";
    // Makes the next opening of the popup build its entries from the new list, whatever an earlier
    // test left loaded.
    kdraw::PlugInPreferencesClosed();
    CExeDoc* doc = newDrawing();
    HMENU popup = openBitmapsPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(kdraw::PlugInHost(), nullptr);
    EXPECT_EQ(countOf(popup, kdraw::kSetUpPlugIns), 1);
    EXPECT_EQ(::GetMenuItemID(popup, ::GetMenuItemCount(popup) - 1), kdraw::kSetUpPlugIns);
    // Opening the popup again must not add a second entry.
    for (int again = 0; again < 2; ++again) {
        frame().SendMessage(WM_INITMENUPOPUP, WPARAM(popup), 0);
        EXPECT_EQ(countOf(popup, kdraw::kSetUpPlugIns), 1);
    }
    // The preferences closed with the shipped filters listed again: the
    // entries after the last separator are rebuilt.
    std::remove(list);
    // Goes through the frame, the way the program itself learns that the preferences closed, and
    // not straight to the kdraw function as above.
    frame().PreferencesClosed();
    frame().SendMessage(WM_INITMENUPOPUP, WPARAM(popup), 0);
    EXPECT_NE(kdraw::PlugInHost(), nullptr);
    EXPECT_EQ(countOf(popup, kdraw::kSetUpPlugIns), 0);
    EXPECT_NE(commandNamed(popup, "Gaussian Blur"), 0u);
    closeDocument(doc);
}

TEST(BitmapFilters, ThePhotoEnhancementEntryGoesWhenTheDrawingHasNoBridgeGroup)
{
    static const GUID kBridge = {0xD0A0A0F5, 0x9672, 0x11D2, {0xAC, 0xE1, 0x00, 0x4F, 0x4E, 0x01, 0xA5, 0x2F}};
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    // A popup of its own, fresh from the resource library.
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(1861));
    // The popup is recognised by an entry it holds directly, command 20011, so the search depends
    // neither on its title nor on its place.
    HMENU popup = nullptr;
    for (int i = 0; menu && i < ::GetMenuItemCount(menu) && !popup; ++i)
        if (HMENU sub = ::GetSubMenu(menu, i); sub && countOf(sub, 20011) == 1) popup = sub;
    ASSERT_NE(popup, nullptr);
    int row = -1;
    // Taken from the drawing itself, so the test holds whether or not the start-up gave it the
    // group. A found group needs both a success code and a row of 0 or more.
    const bool bridge = SUCCEEDED(doc->m_pUIManager->FindGroup(kBridge, &row)) && row >= 0;
    kdraw::PlugInPreferencesClosed();
    frame().SendMessage(WM_INITMENUPOPUP, WPARAM(popup), 0);
    EXPECT_EQ(countOf(popup, 26005), bridge ? 1 : 0);
    // The group taken away: the entry goes at the next opening.
    if (bridge) {
        // Removing the group does not touch the menu; the call below asks for a rebuild, and the
        // next opening then leaves the entry out.
        doc->m_pUIManager->RemoveGroup(row);
        kdraw::PlugInPreferencesClosed();
        frame().SendMessage(WM_INITMENUPOPUP, WPARAM(popup), 0);
        EXPECT_EQ(countOf(popup, 26005), 0);
    }
    ::DestroyMenu(menu);
    // Called once more after the private menu is destroyed, so the next popup opened builds its
    // entries afresh.
    kdraw::PlugInPreferencesClosed();
    closeDocument(doc);
}

// The bitmap covers 2-50 mm by 2-34 mm of the page at 1 mm a pixel.
TEST(BitmapFilters, OtherObjectsLimitTheFilterToTheirShapesInsideTheImage)
{
    Messages messages;
    HMENU popup = openBitmapsPopup();
    ASSERT_NE(popup, nullptr);
    const UINT blur = commandNamed(popup, "Gaussian Blur");
    ASSERT_NE(blur, 0u);
    struct Case {
        const char* what;
        // Less the bitmap's 2000 and at 1000 units a pixel, the first frame covers pixels 12 to 36
        // by 8 to 24. The second runs on to 68, past the image's 48 columns. The third begins at
        // 58, so it shares no pixel with the image.
        RECT ellipse;
        bool filtered;
    } cases[] = {
        {"an ellipse over the middle", {14000, 10000, 38000, 26000}, true},
        {"an ellipse reaching past the image's right edge", {14000, 10000, 70000, 26000}, true},
        {"an ellipse beside the image", {60000, 2000, 80000, 30000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CExeDoc* doc = newDrawing();
        CExeView* view = viewOf(doc);
        const short original = bandsPicture(48, 32);
        addBitmap(doc, original, {2000, 2000, 50000, 34000});
        addEllipse(doc, c.ellipse);
        selectAll(doc);
        // The entry is enabled in all three cases, because one bitmap is selected. That the third
        // ellipse misses it shows only when the command runs, which then opens no dialog and says
        // nothing.
        ASSERT_EQ(enabled(view, blur), 1);
        {
            // The dialog shows only when the filter runs.
            FilterDialog ok("Gaussian Blur", IDOK);
            view->OnCmdMsg(blur, CN_COMMAND, nullptr, nullptr);
            drain();
            EXPECT_EQ(ok.shown(), c.filtered);
        }
        EXPECT_TRUE(messages.texts.empty());
        const short now = bitmapImage(doc);
        ASSERT_NE(now, 0);
        // Outside the ellipse's bounds, and inside them but outside its
        // shape (the bounds' corner), the picture stays.
        EXPECT_EQ(pixelAt(now, 2, 2), pixelAt(original, 2, 2));
        // In the first case this pixel is 11 columns and 7 rows from the centre (24, 16) of an
        // ellipse with radii 12 and 8: 0.84 + 0.77 is more than 1, so it lies outside the shape.
        // With the second ellipse, centred at 40, the sum is 0.93 + 0.77.
        EXPECT_EQ(pixelAt(now, 13, 9), pixelAt(original, 13, 9));
        // On the sharp edge at the middle, the blur shows.
        EXPECT_EQ(pixelAt(now, 24, 16) != pixelAt(original, 24, 16), c.filtered);
        KBLDeleteImage(original);
        closeDocument(doc);
    }
}

// Asks with the last id of the filter range, so the rule must hold for the range and not just for
// filters that are loaded. Objects of other types beside the one bitmap do not disable the
// command.
TEST(BitmapFilters, TheCommandsNeedExactlyOneBitmap)
{
    CExeDoc* doc = newDrawing();
    CExeView* view = viewOf(doc);
    EXPECT_EQ(enabled(view, kdraw::kFilterLast), 0) << "nothing selected";
    const short a = bandsPicture(16, 16);
    addBitmap(doc, a, {1000, 1000, 9000, 9000});
    addRectangles(doc, {{20000, 20000, 30000, 30000}});
    selectAll(doc);
    EXPECT_EQ(enabled(view, kdraw::kFilterLast), 1) << "a bitmap and a rectangle";
    // The same image placed twice still counts as two bitmaps, because objects are counted.
    addBitmap(doc, a, {40000, 1000, 49000, 9000});
    selectAll(doc);
    EXPECT_EQ(enabled(view, kdraw::kFilterLast), 0) << "two bitmaps";
    KBLDeleteImage(a);
    closeDocument(doc);
}

namespace {

// Answers the Rasterize dialog with fixed settings for as long as it lives, and counts how often
// it was asked.
struct RasterizeRun {
    kdraw::RasterizeSettings settings;
    int dialogs = 0;
    explicit RasterizeRun(const kdraw::RasterizeSettings& s) : settings(s)
    {
        // The callback captures this, so the object must stay where it was made and outlive the
        // command; the destructor empties the callback.
        kdraw::SetRasterizeDialog([this](CWnd*, kdraw::RasterizeSettings* out) {
            ++dialogs;
            *out = settings;
            return IDOK;
        });
    }
    ~RasterizeRun() { kdraw::SetRasterizeDialog({}); }
};

// Counts over the whole drawing, selected or not, so it needs no selectAll() first.
int objectsOfType(CExeDoc* doc, int type)
{
    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    tagMORDOCSTATISTICS stats{};
    // The size is filled in before the call, as structures with a cbSize field require.
    stats.cbSize = sizeof stats;
    core->GetStatistics(&stats);
    core->Release();
    return int(stats.nObjects[type]);
}

} // namespace

TEST(Rasterize, TheSelectionBecomesOneBitmapAndOneUndoBringsItBack)
{
    CExeDoc* doc = newDrawing();
    CExeView* view = viewOf(doc);
    addRectangles(doc, {{10000, 10000, 20000, 20000}});
    selectAll(doc);
    // The program installs its Rasterize dialog at start-up.
    EXPECT_TRUE(kdraw::HasRasterizeDialog());
    EXPECT_EQ(enabled(view, kdraw::kRasterize), 1);
    kdraw::RasterizeSettings s;
    // Set because the default keeps the originals; here the rectangle has to go.
    s.keepOriginals = false;
    RasterizeRun run(s);
    EXPECT_EQ(enabled(view, kdraw::kRasterize), 1);
    Messages messages;
    view->OnCmdMsg(kdraw::kRasterize, CN_COMMAND, nullptr, nullptr);
    drain();
    EXPECT_EQ(run.dialogs, 1);
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_EQ(objectsOfType(doc, OBJTYPE_RECTANGLE), 0) << "the original went";
    ASSERT_EQ(objectsOfType(doc, OBJTYPE_BITMAP), 1);
    selectAll(doc);
    const short image = bitmapImage(doc);
    ASSERT_NE(image, 0);
    // 10 mm at 75 dpi: 10000 x 75 / 25400 = 29, and one more.
    EXPECT_EQ(KBLWidth(image), 30);
    EXPECT_EQ(KBLHeight(image), 30);
    EXPECT_EQ(KBLbpp(image), 24);
    // The inside holds the rectangle's fill.
    const std::string fill = pixelAt(image, 15, 15);
    // Built in the order the image stores its bytes: blue, green, red.
    EXPECT_EQ(fill, std::string({char(GetBValue(kFill)), char(GetGValue(kFill)), char(GetRValue(kFill))}));
    screenshot(view->Canvas().m_hWnd, "kdraw-rasterize");

    auto* core = query<IMorDocument>(doc, IID_IMorDocument);
    IMorUndoManager* undo = nullptr;
    core->GetUndoManager(&undo);
    char* name = nullptr;
    ASSERT_EQ(undo->GetUndoName(&name), S_OK);
    EXPECT_STREQ(name, "Rasterize");
    // A single Undo must both remove the bitmap and bring the rectangle back, which shows that the
    // two changes share one step.
    ASSERT_EQ(undo->Undo(), S_OK);
    drain();
    EXPECT_EQ(objectsOfType(doc, OBJTYPE_RECTANGLE), 1);
    EXPECT_EQ(objectsOfType(doc, OBJTYPE_BITMAP), 0);
    undo->Release();
    core->Release();
    closeDocument(doc);
}

TEST(Rasterize, DepthsTransparencyAndSizesTooLarge)
{
    // By the sum of the test above, 1 m at 2200 dpi gives 86615 pixels a side, and 2 m by 1 cm at
    // 5000 dpi gives 393701 by 1969. At three bytes a pixel both pass 2 GB, so they must be
    // refused with nothing changed.
    struct Case {
        const char* what;
        RECT object;
        // Depth and background are the settings' own choice numbers: depth 3 gives 1 bit and 1
        // gives 8 bits, while background 1 is transparent and 0 the paper.
        int resolution, depth, background;
        int bits;         // 0: refused with the conversion message
        bool transparent; // the bitmap carries a mask
    } cases[] = {
        {"1 bit, transparent", {10000, 10000, 20000, 20000}, 0, 3, 1, 1, true},
        {"8 bits on paper", {10000, 10000, 20000, 20000}, 1, 1, 0, 8, false},
        {"1 m at 2200 dpi", {0, 0, 1000000, 1000000}, 2200, 0, 0, 0, false},
        {"2 m by 1 cm at 5000 dpi", {0, 0, 2000000, 10000}, 5000, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CExeDoc* doc = newDrawing();
        CExeView* view = viewOf(doc);
        addRectangles(doc, {c.object});
        selectAll(doc);
        kdraw::RasterizeSettings s;
        // 0 and 150 select the choices 0 and 1. Another number becomes choice 2, with
        // userResolution carrying the value: 1, 2200 and 5000 take that way here.
        s.resolution = c.resolution == 0 ? 0 : c.resolution == 150 ? 1 : 2;
        s.userResolution = c.resolution;
        s.depth = c.depth;
        s.background = c.background;
        RasterizeRun run(s);
        Messages messages;
        view->OnCmdMsg(kdraw::kRasterize, CN_COMMAND, nullptr, nullptr);
        drain();
        if (c.bits == 0) {
            EXPECT_TRUE(messages.saw("An error occured during conversion to bitmap."));
            EXPECT_EQ(objectsOfType(doc, OBJTYPE_BITMAP), 0);
            EXPECT_EQ(objectsOfType(doc, OBJTYPE_RECTANGLE), 1) << "the drawing stays as it was";
        } else {
            EXPECT_TRUE(messages.texts.empty());
            ASSERT_EQ(objectsOfType(doc, OBJTYPE_BITMAP), 1);
            // keepOriginals is left at its default, so the rectangle remains after a success as
            // well as after a refusal.
            EXPECT_EQ(objectsOfType(doc, OBJTYPE_RECTANGLE), 1) << "the original is kept";
            selectAll(doc);
            const short image = bitmapImage(doc);
            ASSERT_NE(image, 0);
            EXPECT_EQ(KBLbpp(image), c.bits);
            EXPECT_EQ(KBLGetImageTransparentImageEx(image) != 0, c.transparent);
        }
        closeDocument(doc);
    }
}

// Two selected rectangles with an unselected one between them, inside their
// area: the bitmap holds the two alone, the paper where the third lies.
TEST(Rasterize, OnlyTheSelectedObjectsAreRendered)
{
    CExeDoc* doc = newDrawing();
    CExeView* view = viewOf(doc);
    // Differs from both the fill and the white paper, so a third rectangle drawn by mistake would
    // show at the pixel checked below.
    constexpr COLORREF kOther = RGB(230, 20, 20);
    addRectangles(doc, {{16000, 10500, 19000, 13500}}, kOther);
    {
        // The third is the new one, selected: all but it selected then.
        auto* core = query<IMorDocument>(doc, IID_IMorDocument);
        IMorSelection* selection = nullptr;
        core->GetSelection(&selection);
        tagOBJECTDATA third{};
        // The rectangle just added is the first item of the selection. Its data is taken now,
        // while nothing else is selected, to name it again later.
        ASSERT_EQ(selection->GetItemData(selection->GetFirst(), &third), S_OK);
        addRectangles(doc, {{10000, 10000, 15000, 15000}, {20000, 20000, 25000, 25000}});
        selection->SelectAll(1);
        // Takes the rectangle out of the selection, not out of the drawing: three rectangles are
        // still counted at the end.
        ASSERT_EQ(selection->RemoveObject(&third), S_OK);
        tagMORSELECTIONINFO* info = nullptr;
        ASSERT_EQ(selection->GetInfo(&info), S_OK);
        ASSERT_EQ(info->nCount, 2) << "the third rectangle is not selected";
        selection->Release();
        core->Release();
    }
    kdraw::RasterizeSettings s; // 75 dpi, 24 bits, on the paper, originals kept
    RasterizeRun run(s);
    view->OnCmdMsg(kdraw::kRasterize, CN_COMMAND, nullptr, nullptr);
    drain();
    ASSERT_EQ(objectsOfType(doc, OBJTYPE_BITMAP), 1);
    EXPECT_EQ(objectsOfType(doc, OBJTYPE_RECTANGLE), 3);
    selectAll(doc);
    const short image = bitmapImage(doc);
    ASSERT_NE(image, 0);
    // 15 mm at 75 dpi: 44 pixels, and one more.
    ASSERT_EQ(KBLWidth(image), 45);
    const auto bgr = [](COLORREF c) {
        return std::string({char(GetBValue(c)), char(GetGValue(c)), char(GetRValue(c))});
    };
    // A pixel is about 339 units (25400 / 75) and the area begins at 10000. Pixel 7 lies near
    // 12370, in the first rectangle, and pixel 37 near 22530, in the second. Pixel (22, 6) lies
    // near (17450, 12030), within the third one's 16000 to 19000 by 10500 to 13500.
    EXPECT_EQ(pixelAt(image, 7, 7), bgr(kFill));               // inside the first
    EXPECT_EQ(pixelAt(image, 37, 37), bgr(kFill));             // inside the second
    EXPECT_EQ(pixelAt(image, 22, 6), bgr(RGB(255, 255, 255))); // where the third lies
    screenshot(view->Canvas().m_hWnd, "kdraw-rasterize-selection");
    closeDocument(doc);
}

// Document Info (20053) on a drawing with two bitmaps, one of them
// transparent: the report's lines, Save... writing it, and a save into a
// folder that cannot be written telling so and keeping the old file.
TEST(DocumentInfo, TheReportListsTheBitmapsAndASaveThatFailsKeepsTheOldFile)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    // An empty title must appear in the report as "Untitled".
    doc->SetTitle("");
    const short plain = bandsPicture(40, 30);
    const short masked = bandsPicture(20, 10);
    // The 1-bit image of the same size is the mask that makes the report call this bitmap
    // transparent.
    KBLSetImageTransparentEx(masked, KBLCreateImage(20, 10, 1));
    addBitmap(doc, plain, {2000, 2000, 30000, 20000});
    addBitmap(doc, masked, {40000, 2000, 60000, 12000});
    KBLDeleteImage(plain);
    KBLDeleteImage(masked);
    const std::string folder = scratch() + "/locked-report";
    ::mkdir(folder.c_str(), 0755);
    const std::string good = scratch() + "/report.txt", locked = folder + "/report.txt";
    {
        std::ofstream(locked) << "old";
    }
    ::chmod(folder.c_str(), 0555);
    // Mode 0555 does not stop root from writing, so for root the folder is also made immutable.
    // The flag stays false for other users and where chattr fails, and then nothing has to be
    // undone.
    const bool immutable = ::geteuid() == 0 && std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) == 0;

    std::string report;
    std::vector<std::string> told;
    for (const std::string& path : {good, locked}) {
        // Set before the command runs, since the file dialog opens from within it. The path is
        // copied into the callback, which stays installed beyond this statement.
        kvShellSetFileDialogAnswerer([path](QFileDialog& dlg) {
            // The person has said yes to replacing the file.
            dlg.setOption(QFileDialog::DontConfirmOverwrite);
            dlg.selectFile(QString::fromStdString(path));
            // QFileDialog declares accept() protected, but it is public in QDialog, so the call
            // goes through the base class.
            static_cast<QDialog&>(dlg).accept();
        });
        Messages messages;
        // Started before the command, which does not return while its dialog is open. That also
        // keeps the variables captured by reference alive when the look finds the dialog.
        whenDialogShows("Document Info", [&](HWND dlg) {
            char text[8192] = {};
            ::GetDlgItemTextA(dlg, 1144, text, sizeof text);
            // The second pass overwrites this with the same text, as the drawing does not change
            // between the two saves.
            report = text;
            screenshot(dlg, "document_info_dialog");
            ::SendMessageA(::GetDlgItem(dlg, 1143), BM_CLICK, 0, 0);
            ::PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        });
        // Returns once the dialog is closed. Save... is sent and so ends, with its file dialog and
        // message, before the posted OK is handled.
        frame().SendMessage(WM_COMMAND, 20053, 0);
        drain();
        // Gathered over both passes, so the one message expected below also proves that the good
        // save said nothing.
        told.insert(told.end(), messages.texts.begin(), messages.texts.end());
    }
    kvShellSetFileDialogAnswerer({});
    // Comes before the chmod, because an immutable folder refuses a change of mode, even by root.
    if (immutable) std::system(("chattr -i '" + folder + "'").c_str());
    ::chmod(folder.c_str(), 0755);

    EXPECT_EQ(report.rfind("Document name: Untitled\r\n", 0), 0u) << report;
    // The size is row bytes times height: 40 x 3 x 30 = 3600 and 20 x 3 x 10 = 600. The mask adds
    // nothing to the second.
    const char* bitmapLines = "Bitmaps in document:\r\n     1. bitmap - 40x30x24, size 3600 bytes\r\n"
                              "     2. bitmap - 20x10x24, size 600 bytes, transparent\r\n";
    EXPECT_NE(report.find(std::string("     Groups: 0\r\n\r\n") + bitmapLines), std::string::npos) << report;
    // Checks that the report ends here, with nothing after the last bitmap.
    EXPECT_EQ(report.substr(report.size() - std::strlen(bitmapLines)), bitmapLines);
    std::ifstream written(good);
    // The file must hold the dialog's text byte for byte, including its \r\n line ends.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), report);
    std::ifstream old(locked);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told.front().find("could not be saved to " + locked), std::string::npos) << told.front();
    closeDocument(doc);
}

// A drawing without bitmaps: the report ends after the groups line.
TEST(DocumentInfo, WithoutBitmapsTheReportEndsAfterTheGroups)
{
    frame();
    CExeDoc* doc = newDrawing();
    ASSERT_NE(doc, nullptr);
    addRectangles(doc, {{1000, 1000, 30000, 20000}});
    // The report is built from the dialog object without showing it, so no window has to be found
    // or answered.
    CDocInfoDlg dlg(doc, nullptr, doc->CoreDocument());
    const std::string report(dlg.BuildReport());
    EXPECT_EQ(report.rfind("Document name: " + std::string(doc->GetTitle()) + "\r\n", 0), 0u) << report;
    EXPECT_NE(report.find("     Rectangles: 1\r\n"), std::string::npos) << report;
    const std::string end = "     Groups: 0\r\n";
    // Comparing the tail shows that neither an empty bitmap heading nor the blank line before it
    // is written.
    EXPECT_EQ(report.substr(report.size() - end.size()), end) << report;
    closeDocument(doc);
}
