// The main-thread side of a view: which draw-state changes repaint the
// buffer and which are XOR-drawn, the client clamp, drawing commands, the
// current page and the page and layer notifications.
#include "view_core.h"

#include "kmf/records/document.h"
#include "kmf/render/device.h"
#include "kmf/render/mapper.h"
#include "win/user.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

using namespace kmf::render::view;

namespace {

// Stands in for the view's surroundings: it counts the calls the view makes and answers from
// public fields, which a test changes between steps. No drawing thread runs, so the counters can
// be read as soon as a view call returns.
struct CoreHost : IViewCoreHost {
    CMapper* mapper = nullptr;
    CDestDevice* device = nullptr;
    int pauses = 0, resumes = 0, handsOff = 0, restores = 0, setPages = 0, setClients = 0, drawAlls = 0;
    int setDrawStateAnswer = 1;
    HRESULT setClientAnswer = S_OK;
    std::vector<DWORD> overlays;
    std::vector<std::pair<int, int>> events; // code, page
    int pageCount = 3;
    std::map<int, tagMORZOOMSTATE> pageZooms;
    std::map<std::pair<int, int>, bool> layers; // (layer, page)
    // PageNode hands out addresses into this array for the indices 0 to pageCount, so pageCount
    // must stay below 16.
    int nodes[16]{};

    CMapper* Mapper() override { return mapper; }
    CDestDevice* Device() override { return device; }
    void ThreadPause() override { ++pauses; }
    void ThreadResume() override { ++resumes; }
    void ThreadHandsOff() override { ++handsOff; }
    void ThreadRestore() override { ++restores; }
    int ThreadSetDrawState(DWORD) override { return setDrawStateAnswer; }
    void ThreadSetPage() override { ++setPages; }
    HRESULT ThreadSetClient(const RECT& r) override
    {
        ++setClients;
        // The mapper takes the new client only when the call succeeds; a test that sets a failing
        // answer keeps the mapper on its old rectangle.
        if (SUCCEEDED(setClientAnswer)) mapper->SetClient(&r);
        return setClientAnswer;
    }
    // The rectangle and region are ignored, so the tests check how often the buffer is redrawn,
    // not which part of it.
    int ThreadDrawAll(const RECT*, HRGN) override
    {
        ++drawAlls;
        return 0;
    }
    void ThreadScrollEnded(int, int) override {}
    void DrawOverlays(DWORD bits, DWORD, int) override { overlays.push_back(bits); }
    void* PageNode(int index) override { return index >= 0 && index <= pageCount ? &nodes[index] : nullptr; }
    int PageCount() override { return pageCount; }
    bool PageZoom(int index, tagMORZOOMSTATE* s) override
    {
        auto it = pageZooms.find(index);
        if (it == pageZooms.end()) return false;
        *s = it->second;
        return true;
    }
    // A pair that was not entered reads as false, because the map's operator[] inserts a default
    // value for it.
    bool LayerHoldsObjects(int layer, int page) override { return layers[{layer, page}]; }
    bool ObjectsBounds(RECT*) override { return false; }
    bool SelectionBounds(RECT*) override { return false; }
    void MarkZoomCommands() override {}
    void ToolEvent(int code, int page) override { events.emplace_back(code, page); }

    int Count(int code) const
    {
        int n = 0;
        // Adds one for each event whose code matches, whatever its page.
        for (auto& e : events) n += e.first == code;
        return n;
    }
};

// The view is constructed while the host's mapper and device are still null. SetUp fills them in
// before a test body makes its first call.
struct ViewCoreTest : ::testing::Test {
    CSheetUnit sheet{25400, 0, 210000, 297000};
    RECT client{0, 0, 400, 500};
    CMapper* mapper = nullptr;
    CBmpScrDevice* device = nullptr;
    CoreHost host;
    CViewCore view{&host};

    void SetUp() override
    {
        mapper = new CMapper;
        mapper->OInit(&sheet, nullptr, &client);
        mapper->ZoomPage();
        device = new CBmpScrDevice;
        device->Init(mapper, nullptr, SIZE{400, 500});
        host.mapper = mapper;
        host.device = device;
    }
    void TearDown() override
    {
        // The device was initialised with the mapper, so it is released first.
        device->Release();
        mapper->Release();
    }

    // The general shape of a notification: its own size, a kind and four pointer-wide parameters.
    // The size has to be right, since a record too short for its parameters is ignored.
    struct Notify {
        DWORD cbSize;
        DWORD dwKind;
        LONG_PTR p[4];
    };
    // Unused parameters go out as 0. The page tests put the page index in p2; for code 402 the
    // layer is p1, followed by the codes, the values and their count.
    void Send(int code, LONG_PTR p1, LONG_PTR p2 = 0, LONG_PTR p3 = 0, LONG_PTR p4 = 0)
    {
        Notify n{sizeof(Notify), 1, {p1, p2, p3, p4}};
        EXPECT_EQ(view.OnCoreNotify(code, &n), S_OK);
    }
};

TEST_F(ViewCoreTest, DrawStateBitsRepaintTheBufferOrDrawInTheWindow)
{
    struct Row {
        DWORD bit;
        int redraws;  // buffer redraws for one toggle
        bool overlay; // XOR-drawn in the window
        // Only the 0x10000 row answers 0, and its repaint comes from that answer. The 0x20000 row
        // answers 1 and causes neither a repaint nor an overlay.
        int thread;   // what the drawing thread answers
    } rows[] = {
        {0x10, 1, false, 1},
        {0x20, 1, false, 1},
        {0x40, 1, false, 1},
        {0x80, 1, false, 1},
        {0x100, 1, false, 1},
        {0x400, 1, false, 1},
        {0x2000, 1, false, 1},
        {0x200, 0, true, 1},
        {0x800, 0, true, 1},
        {0x1000, 0, true, 1},
        {0x20000, 0, false, 1},
        // The master layers switched: the walk restarted, so the buffer is
        // repainted.
        {0x10000, 1, false, 0},
    };
    // The starting state is 0x20000 + 0x10000 + 0x800 + 0x10 + 0x1, so some rows first switch
    // their bit off and others first switch it on.
    EXPECT_EQ(view.GetDrawState(), 0x30811u);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bit);
        host.setDrawStateAnswer = r.thread;
        const DWORD start = view.GetDrawState();
        host.drawAlls = 0;
        host.overlays.clear();
        // Every row toggles its bit and puts it back, for example 0x30811 to 0x30801 to 0x30811
        // for 0x10. That makes two redraws for a repainting bit, or the same overlay bit twice,
        // since a second XOR drawing undoes the first.
        ASSERT_EQ(view.SetDrawState(start ^ r.bit), S_OK);
        ASSERT_EQ(view.SetDrawState(start), S_OK);
        EXPECT_EQ(host.drawAlls, 2 * r.redraws);
        EXPECT_EQ(host.overlays, r.overlay ? (std::vector<DWORD>{r.bit, r.bit}) : std::vector<DWORD>{});
        EXPECT_EQ(view.GetDrawState(), start);
    }
    // With a repaint the overlays come with the copy, not by XOR.
    host.setDrawStateAnswer = 1;
    host.overlays.clear();
    host.drawAlls = 0;
    // Changes an overlay bit (0x800) and a repainting bit (0x10) in one call; the repaint wins and
    // happens once.
    ASSERT_EQ(view.SetDrawState(view.GetDrawState() ^ 0x810), S_OK);
    EXPECT_EQ(host.drawAlls, 1);
    EXPECT_TRUE(host.overlays.empty());
}

TEST_F(ViewCoreTest, FilteredBitsKeepTheirValue)
{
    view.SetDrawStateFilter(0x800);
    EXPECT_EQ(view.GetDrawStateFilter(), 0x800u);
    // Filtered bits come from the old state and the rest from the argument: 0x800 | 0x10 = 0x810.
    // Bit 0x10 was already set and the thread answers 1, so nothing is redrawn.
    ASSERT_EQ(view.SetDrawState(0x10), S_OK);
    EXPECT_EQ(view.GetDrawState(), 0x810u) << "the guideline bit stayed, the rest followed the call";
    EXPECT_EQ(host.drawAlls, 0);
    // The frame toggles, the filtered guidelines do not: a repaint, no XOR.
    ASSERT_EQ(view.SetDrawState(0x800 ^ 0x800), S_OK);
    // The argument works out to 0. Bit 0x10 therefore goes off and repaints, while the filter
    // holds 0x800 where it was.
    EXPECT_EQ(view.GetDrawState(), 0x800u);
    EXPECT_EQ(host.drawAlls, 1);
    EXPECT_TRUE(host.overlays.empty());
}

TEST_F(ViewCoreTest, ClientIsClampedAndAnUnchangedOneIsRefused)
{
    // Left and top are raised to 0 first, then right and bottom to at least 10 pixels beyond them.
    // The second row keeps 10,20 and so ends at 20,30, although its input is inverted.
    struct Row {
        RECT in, out;
    } rows[] = {
        {{-5, -5, -1, -1}, {0, 0, 10, 10}},
        {{10, 20, 5, 5}, {10, 20, 20, 30}},
        {{0, 0, 300, 200}, {0, 0, 300, 200}},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(view.SetClient(&r.in), S_OK);
        RECT got;
        ASSERT_EQ(view.GetClient(&got), S_OK);
        EXPECT_TRUE(EqualRect(&got, &r.out)) << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
    EXPECT_EQ(host.Count(420), 0) << "no page shown yet";
    const int calls = host.setClients, draws = host.drawAlls;
    const RECT same{0, 0, 300, 200};
    // An equal rectangle is turned away before it reaches the thread, so neither counter moves.
    EXPECT_EQ(view.SetClient(&same), S_FALSE);
    EXPECT_EQ(host.setClients, calls);
    EXPECT_EQ(host.drawAlls, draws);
    EXPECT_EQ(view.SetClient(nullptr), E_INVALIDARG);

    host.setClientAnswer = E_OUTOFMEMORY;
    // One pixel wider than the current client, so that it is not refused as unchanged and gets as
    // far as the failing thread call.
    const RECT bigger{0, 0, 301, 200};
    EXPECT_EQ(view.SetClient(&bigger), E_OUTOFMEMORY);
    EXPECT_EQ(host.drawAlls, draws);

    host.setClientAnswer = S_OK;
    ASSERT_EQ(view.SetCurrentPage(1), S_OK);
    // The same rectangle that failed above must now give S_OK, not S_FALSE: a failed call may not
    // leave it behind as the current client. With a page shown, event 420 follows and carries that
    // page.
    ASSERT_EQ(view.SetClient(&bigger), S_OK);
    EXPECT_EQ(host.events.back(), std::make_pair(420, 1));
}

TEST_F(ViewCoreTest, CommandsReachTheThreadAndTheDeviceType)
{
    int dummy = 0;
    // A command with an argument is refused before the thread hears of it, even though code 1
    // itself is valid.
    EXPECT_EQ(view.Command(1, &dummy), E_INVALIDARG);
    EXPECT_EQ(host.pauses, 0);
    for (int code : {0, 3, 7, 10, 12, 15, -1}) EXPECT_EQ(view.Command(code, nullptr), E_INVALIDARG) << code;

    EXPECT_EQ(view.Command(1, nullptr), S_OK);
    EXPECT_EQ(view.Command(2, nullptr), S_OK);
    EXPECT_EQ(view.Command(8, nullptr), S_OK);
    EXPECT_EQ(view.Command(9, nullptr), S_OK);
    EXPECT_EQ(host.pauses + host.resumes + host.handsOff + host.restores, 4);
    EXPECT_EQ(host.drawAlls, 0);

    tagDEVICETYPE t{};
    t.dwType = 0x3;
    ASSERT_EQ(view.SetDeviceType(&t), S_OK);
    // Command 13 adds bit 0x200 to the device type and 14 takes it away, leaving the other bits
    // alone: 0x3, 0x203, 0x3.
    EXPECT_EQ(view.Command(13, nullptr), S_OK);
    ASSERT_EQ(view.GetDeviceType(&t), S_OK);
    EXPECT_EQ(t.dwType, 0x203u);
    EXPECT_EQ(view.Command(14, nullptr), S_OK);
    ASSERT_EQ(view.GetDeviceType(&t), S_OK);
    EXPECT_EQ(t.dwType, 0x3u);
    EXPECT_EQ(host.drawAlls, 2);

    ASSERT_EQ(view.SetRedrawQuality(6), S_OK);
    ASSERT_EQ(view.GetDeviceType(&t), S_OK);
    EXPECT_EQ(t.dwQuality, 6u);
    EXPECT_EQ(host.drawAlls, 2) << "quality alone redraws nothing";
}

TEST_F(ViewCoreTest, CurrentPageAppliesItsStoredZoom)
{
    // Index 9 lies past the host's three pages, so PageNode returns null. The refused call leaves
    // -1, the value for no current page.
    EXPECT_EQ(view.SetCurrentPage(9), E_INVALIDARG);
    EXPECT_EQ(view.GetCurrentPage(), -1);

    tagMORZOOMSTATE stored{ZOOMSTATE_VALID, RECT{10000, 10000, 60000, 70000}};
    host.pageZooms[2] = stored;
    ASSERT_EQ(view.SetCurrentPage(2), S_OK);
    EXPECT_EQ(view.GetCurrentPage(), 2);
    EXPECT_EQ(view.GetCurrentPageNode(), &host.nodes[2]);
    EXPECT_EQ(host.setPages, 1);
    EXPECT_EQ(host.events.back(), std::make_pair(436, 2));
    RECT z;
    mapper->GetZoomRect(&z);
    // The stored area is 50000 x 60000, a ratio of 0.83 against 0.8 for the client, so the zoom
    // may show more than was stored. Hence the bounds instead of exact values.
    EXPECT_LE(z.left, 10000);
    EXPECT_GE(z.right, 60000);
    EXPECT_LT(z.right - z.left, 150000) << "zoomed in on the stored rectangle";

    ASSERT_EQ(view.SetCurrentPage(1), S_OK);
    EXPECT_NE(mapper->GetFitFlag(), 0) << "without a stored zoom: the page fits";
}

TEST_F(ViewCoreTest, PageNotificationsFollowTheCurrentPage)
{
    ASSERT_EQ(view.SetCurrentPage(3), S_OK);
    // The last page deleted: the new last page is shown.
    host.pageCount = 2;
    // The count was lowered before the notification, so index 3 is already past the end when it
    // arrives and the view falls back to page 2.
    Send(435, 0, 3);
    EXPECT_EQ(view.GetCurrentPage(), 2);
    EXPECT_EQ(host.events.back(), std::make_pair(436, 2));

    host.pageCount = 3;
    Send(433, 0, 2); // a page added before: the current one moves up
    EXPECT_EQ(view.GetCurrentPage(), 3);
    Send(433, 0, 4); // after it: no change
    EXPECT_EQ(view.GetCurrentPage(), 3);
    // Deleting an earlier page only renumbers the current one from 3 to 2. The page on screen is
    // the same, so no further 436 may be sent.
    const int shown = host.Count(436);
    host.pageCount = 2;
    Send(435, 0, 1); // an earlier page deleted
    EXPECT_EQ(view.GetCurrentPage(), 2);
    EXPECT_EQ(host.Count(436), shown);

    // The current page (not the last) deleted: the same index again.
    host.pageCount = 3;
    ASSERT_EQ(view.SetCurrentPage(2), S_OK);
    host.pageCount = 2;
    Send(435, 0, 2);
    EXPECT_EQ(view.GetCurrentPage(), 2);
    // A short record is ignored.
    DWORD tiny[2] = {8, 1};
    // The record is only its 8-byte head, and reading the page index would run past the array. The
    // view still answers S_OK and keeps its page.
    EXPECT_EQ(view.OnCoreNotify(435, tiny), S_OK);
    EXPECT_EQ(view.GetCurrentPage(), 2);
}

TEST_F(ViewCoreTest, LayerNotificationsRedrawOnlyShownLayers)
{
    ASSERT_EQ(view.SetCurrentPage(1), S_OK);
    host.layers[{2, 1}] = true; // layer 2 holds objects on page 1
    host.layers[{4, 0}] = true; // layer 4 on the master only
    // Both lists start with 3 and only this one goes on with 1, so the redraw depends on 1 being
    // found anywhere in the list, not just in first place.
    int visibility[] = {3, 1};
    int other[] = {3, 5};
    int values[] = {0, 0};
    struct Row {
        int layer;
        int* codes;
        int redraws;
    } rows[] = {{2, visibility, 1}, {2, other, 0}, {3, visibility, 0}, {4, visibility, 1}, {-1, visibility, 0}};
    // Layer 2 has objects on the current page and layer 4 on page 0, which counts while bit
    // 0x10000 is set. Layer 3 is empty and -1 matches no layer, so neither redraws.
    for (const Row& r : rows) {
        host.drawAlls = 0;
        Send(402, r.layer, reinterpret_cast<LONG_PTR>(r.codes), reinterpret_cast<LONG_PTR>(values), 2);
        EXPECT_EQ(host.drawAlls, r.redraws) << r.layer;
    }
    // Without the master layers shown, the master's objects do not count.
    ASSERT_EQ(view.SetDrawState(view.GetDrawState() & ~0x10000u), S_OK);
    host.drawAlls = 0;
    Send(402, 4, reinterpret_cast<LONG_PTR>(visibility), reinterpret_cast<LONG_PTR>(values), 2);
    EXPECT_EQ(host.drawAlls, 0);

    // The counter is not reset from here on, so the expected values are running totals: one redraw
    // for 405 and 406 together on layer 2, none for the empty layer 3, one more for 408.
    Send(405, 2);
    Send(406, 2);
    EXPECT_EQ(host.drawAlls, 1);
    Send(405, 3);
    Send(406, 3);
    EXPECT_EQ(host.drawAlls, 1);
    Send(408, 0, 2);
    EXPECT_EQ(host.drawAlls, 2);
}

// The layers send their own record: the words beside its 32-bit layer and
// count are padding, whatever they hold.
TEST_F(ViewCoreTest, ALayerChangeAsTheLayersSendItReadsOnlyItsCount)
{
    ASSERT_EQ(view.SetCurrentPage(1), S_OK);
    host.layers[{2, 1}] = true;
    const int visibility[] = {1};
    LONG_PTR values[] = {0};
    alignas(tagMORLAYERPARAMSNOTIFY) unsigned char bytes[sizeof(tagMORLAYERPARAMSNOTIFY)];
    // Fills the padding with a pattern before the named fields are set. Where pointers have 64
    // bits, a pointer-wide read of the count could then give 0xA5A5A5A500000001 instead of 1.
    std::memset(bytes, 0xA5, sizeof bytes);
    tagMORLAYERPARAMSNOTIFY change;
    std::memcpy(&change, bytes, sizeof change);
    change.cbSize = sizeof change;
    // Send uses kind 1; with 0 the layer change has to redraw all the same.
    change.dwKind = 0;
    change.nLayer = 2;
    change.pCodes = visibility;
    change.pValues = values;
    change.nCount = 1;
    host.drawAlls = 0;
    EXPECT_EQ(view.OnCoreNotify(402, &change), S_OK);
    EXPECT_EQ(host.drawAlls, 1);
}

TEST_F(ViewCoreTest, SystemKeysOtherThanAltGoOn)
{
    // Starts at a value the handler is not expected to return, so the 0 below must have been
    // written by it.
    LRESULT r = -1;
    ASSERT_TRUE(view.ProcessMessage(WM_SYSKEYDOWN, VK_MENU, &r));
    EXPECT_EQ(r, 0);
    // The message counts as handled, yet the result is 1 where Alt gives 0. For the two messages
    // after it the view returns false and leaves them to the caller.
    ASSERT_TRUE(view.ProcessMessage(WM_SYSKEYUP, 'F', &r));
    EXPECT_EQ(r, 1);
    EXPECT_FALSE(view.ProcessMessage(WM_MOUSEMOVE, 0, &r));
    EXPECT_FALSE(view.ProcessMessage(WM_HSCROLL, SB_LINERIGHT, &r)) << "no scroll bars";
}

} // namespace
