/*
 * Builds real documents for the selection tests and turns them back into text that a test can
 * compare. Free functions make object records and read records, geometry and bounds back from
 * nodes. The fixture passes such records to Add, which creates the object, places it on a layer
 * and links it to the bracket being filled. SetUp must run first, because the other methods use
 * the document, style ids and tool it stores. Undo tracking is off while objects and layers are
 * added, so a test's Undo meets its own command. Dump and Selected name nodes by list position,
 * never by address.
 */
#include "testbed.h"

#include "kmf/document/doc_page.h"
#include "data_transfer_part.h"
#include "kmf/document/kw_doc.h"
#include "kmf/document/undo.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/geometry/shape_gen.h"
#include "kmf/guids.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "kmf/records/object_kinds.h"
#include "kmf/records/tool_events.h"
#include "kmf/runtime/kdbe.h"
#include "kmf/internal/document/group_walks.h"
#include "real_documents.h"
#include "selection_classes.h"
#include "style_test_util.h"

#include <cmath>
#include <cstdio>

namespace seltest {

using test_docs::ObjectRecord;
using test_docs::PutFrame;

Record RectRecord(LONG left, LONG top, LONG right, LONG bottom)
{
    Record r = ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD));
    PutFrame(r, left, top, right, bottom);
    r.at<DWORD>(68) = RECTCORNER_SHARP;
    return r;
}

Record CurveRecord(const std::vector<Polygon>& lines, bool closed)
{
    // All polygons share one closed flag, repeated once per line. An empty record fails the test
    // here but is still returned, so the caller goes on with it.
    Record r = test_docs::OutlineRecord(lines, std::vector<bool>(lines.size(), closed));
    EXPECT_NE(r.size, 0u);
    return r;
}

Record LineRecord(POINT a, POINT b)
{
    return CurveRecord({{a, b}}, false);
}

Record GroupRecord(DWORD kind)
{
    return ObjectRecord(kind, 28);
}

Record BlendRecord(int steps)
{
    // The blend's own data starts at byte 28, right after the part that a group record consists
    // of, and the step count is its fifth member.
    Record r = ObjectRecord(OBJREC_BLEND, 28, BLENDDATA_STOPS);
    const tagMORBLENDDATA head{BLENDDATA_STOPS, 0, 0, 0, steps, 0.0f};
    std::memcpy(r.data() + 28, &head, sizeof head);
    return r;
}

// Appends 16 bytes: two style ids, then their two kinds in the same order. For a 100 byte record
// the fill id lands at 100, the pen id at 104, the kinds at 108 and 112, and cbSize becomes 116.
// The fill comes first in the record although the pen is the first argument. The header's
// reference fields are overwritten, so references the record already had would no longer be found;
// Add calls this only when nRefs is 0.
Record WithStyles(const Record& record, LONG pen, LONG fill)
{
    Record out(record.size + 16);
    std::memcpy(out.data(), record.data(), record.size);
    tagMORTRANSPORTHEADER* h = out.head();
    h->nRefs = 2;
    h->dwRefIds = record.size;
    h->dwRefSlots = record.size + 8;
    h->cbSize = record.size + 16;
    out.at<LONG>(record.size) = fill;
    out.at<LONG>(record.size + 4) = pen;
    out.at<DWORD>(record.size + 8) = STYLEKIND_FILL;
    out.at<DWORD>(record.size + 12) = STYLEKIND_PEN;
    return out;
}

// Asks for the size first, then fills a buffer of exactly that size. The result is the caller's
// own copy, so changing it leaves the object alone. A node without an object gives an empty
// record.
Record DataOf(CAbsObject* node)
{
    IMorObject* object = node->GetObject();
    if (!object) return Record();
    DWORD size = 0;
    EXPECT_EQ(object->GetDataSize(0, &size, FALSE), S_OK);
    Record r(size);
    EXPECT_EQ(object->GetData(0, size, r.head(), FALSE), S_OK);
    object->Release();
    return r;
}

std::vector<Polygon> CurveLines(CAbsObject* node)
{
    std::vector<Polygon> out;
    Record r = DataOf(node);
    // At least 16 bytes must follow offset 68 before the pack there is looked at. The size test
    // also comes first so that head() is not read on an empty record.
    if (r.size < 68 + 16 || r.head()->dwKind != OBJREC_OUTLINE) return out;
    auto* pack = reinterpret_cast<tagMEGAPACK*>(r.data() + 68);
    if (!mpplMegaPackValidateBlock(pack, r.size - 68)) return out;
    tagMEGAPPLINE view{};
    if (!mpplMegaPackOpenMPPL(pack, &view)) return out;
    for (int i = 0; i < view.nLines; ++i)
        out.emplace_back(view.lpLines[i].lpPoints, view.lpLines[i].lpPoints + view.lpLines[i].nPoints);
    // The points were copied into out above, so nothing returned refers to the view once it is
    // closed.
    mpplMegaPackCloseMPPL(&view);
    return out;
}

// Point i lies at the angle 2 pi i / points, rounded to whole units. With r = 100 and 4 points the
// offsets from the centre are (100,0), (0,100), (-100,0) and (0,-100). The first point is not
// repeated at the end; the closed flag of the curve record joins the ends.
Polygon Circle(LONG cx, LONG cy, LONG r, int points)
{
    Polygon p;
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * i / points;
        p.push_back(POINT{cx + static_cast<LONG>(std::lround(r * std::cos(a))),
                          cy + static_cast<LONG>(std::lround(r * std::sin(a)))});
    }
    return p;
}

Polygon Box(LONG left, LONG top, LONG right, LONG bottom)
{
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

RECT BoundsOf(const tagOBJECTDATA& object)
{
    RECT b{};
    object.pObject->GetBounds(nullptr, &b, BOUNDS_POINTS);
    return b;
}

std::string Edges(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Returns void because the ASSERT macros can only be used in such functions. Every SetUp calls it,
// so the installers have to stand repeated calls; only the UI manager is fetched once, through the
// static.
void InstallEverything()
{
    ASSERT_TRUE(test_docs::InstallDocumentClasses());
    ASSERT_TRUE(test_selection::InstallSelectionClasses());
    test_selection::InstallToolHostPart();
    kmf::exchange::InstallDataTransferPart();
    // The events reach the host on the calling thread.
    test_docs::InstallDirectToolSend();
    // The models send their notifications once there is a global UI manager.
    static IMorUIManager* const global = KmfGetGlobalUIManager(TRUE);
    ASSERT_NE(global, nullptr);
}

void SelectionTest::SetUp()
{
    InstallEverything();
    doc = test_docs::NewDocument(2);
    ASSERT_NE(doc, nullptr);
    model = test_docs::ModelOf(doc);
    ASSERT_EQ(doc->GetSelection(&sel), S_OK);
    ASSERT_NE(sel, nullptr);
    ASSERT_EQ(doc->GetUndoManager(&undo), S_OK);
    ASSERT_EQ(doc->GetVirtualLayers(&layers), S_OK);
    ASSERT_EQ(doc->GetStyleTable(&styles), S_OK);
    // The ids are kept for the whole test: Add writes them into shapes that bring no styles, and
    // TearDown hands them back to the table.
    pen = style_test::Create(styles, CLSID_CPenStyle, style_test::SolidPen(20, RGB(4, 5, 6)));
    fill = style_test::Create(styles, CLSID_CFillStyle, style_test::SolidFill(RGB(1, 2, 3)));
    ASSERT_NE(pen, -1);
    ASSERT_NE(fill, -1);
    ASSERT_EQ(doc->QueryInterface(IID_IMorToolHost, reinterpret_cast<void**>(&host)), S_OK);
    ASSERT_EQ(host->StartTool(&tool, nullptr, nullptr, nullptr, 1, nullptr), S_OK);
    // Sent after StartTool so that the recording tool is there to hear it. ClearEvents then drops
    // what was heard, and each test starts with an empty list.
    host->SendEvent(nullptr, TOOLEV_START, nullptr);
    ClearEvents();
}

// Also runs when SetUp stopped at a failed ASSERT, so each pointer is tested before use.
void SelectionTest::TearDown()
{
    if (host) {
        // The host must let go of the tool before the fixture dies, because the tool is a member
        // of it.
        host->RemoveToolByKey(&tool);
        host->Release();
    }
    if (layers) layers->Release();
    if (styles) {
        styles->ReleaseStyle(pen);
        styles->ReleaseStyle(fill);
        styles->Release();
    }
    if (undo) undo->Release();
    if (sel) sel->Release();
    if (doc) {
        // A count of 0 proves that nobody still holds the document. The interfaces fetched in
        // SetUp therefore have to be released before this, and a reference leaked by a test shows
        // up here.
        EXPECT_EQ(doc->Release(), 0u);
    }
}

// Takes records of five kinds only: rectangle, outline, group, blend and group end. Anything else
// would be created as a group end by the last branch below.
tagOBJECTDATA SelectionTest::Add(const Record& record, int page, int layer)
{
    Record copy = record;
    const DWORD kind = copy.head()->dwKind;
    if ((kind == OBJREC_RECTANGLE || kind == OBJREC_OUTLINE) && copy.head()->nRefs == 0)
        copy = WithStyles(copy, pen, fill);
    const CLSID* clsid = kind == OBJREC_RECTANGLE ? &CLSID_CRectObject
                         : kind == OBJREC_OUTLINE ? &CLSID_CCurveObject
                         : kind == OBJREC_GROUP   ? &CLSID_CGroupObject
                         : kind == OBJREC_BLEND   ? &CLSID_CBlendObject
                                                  : &CLSID_CGroupEndObject;
    IMorObject* object = nullptr;
    EXPECT_EQ(
        KmfCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IMorObject, reinterpret_cast<void**>(&object)),
        S_OK);
    if (!object) return {};
    EXPECT_EQ(object->SetDocument(doc), S_OK);
    EXPECT_EQ(object->SetData(copy.head()), S_OK);
    tagOBJECTDATA place{};
    // Without this the added object would be an undo step of its own, and the dumps in
    // ExpectUndoable could be compared against the wrong step.
    KmfUndoDisableTracking(doc);
    EXPECT_EQ(doc->AddObject(object, page, layer, &place), S_OK);
    KmfUndoEnableTracking(doc);
    object->Release();
    // Links to the innermost open bracket. Bracket adds its start before pushing it, so a nested
    // start links to the outer one, and adds its end before popping, so the end links to its own
    // start. In the scene, node 14 links to 12 and node 17 to 14.
    if (!m_open.empty() && place.pObject) place.pObject->SetGroupLink(m_open.back().pObjectNode);
    return place;
}

void SelectionTest::Lock(const tagOBJECTDATA& object)
{
    object.pObject->SetState(object.pObject->GetState() | ABSOBJ_LOCKED);
}

int SelectionTest::AddLayer(const char* name, bool visible, bool locked)
{
    int top = 0;
    EXPECT_EQ(layers->GetLayerRange(nullptr, &top), S_OK);
    // Codes and values are paired by index, so both arrays must keep the same order and length.
    // New layers are always printable.
    static const int codes[4] = {LAYERPARAM_NAME, LAYERPARAM_VISIBLE, LAYERPARAM_PRINTABLE, LAYERPARAM_LOCKED};
    LONG_PTR values[4] = {reinterpret_cast<LONG_PTR>(name), visible ? 1 : 0, 1, locked ? 1 : 0};
    int index = -1;
    KmfUndoDisableTracking(doc);
    EXPECT_EQ(layers->AddLayer(top, &index, codes, values, 4), S_OK);
    KmfUndoEnableTracking(doc);
    return index;
}

// Walks the lists from their first node, counting from 0. A layer or index past the end gives an
// empty address with null nodes, which callers have to test; the page must exist.
tagOBJECTDATA SelectionTest::At(int page, int layer, int index)
{
    CStdNode* pageNode = model->GetPage(page);
    CStdNode* layerNode = KDBEGetFirstNode(PageOf(pageNode)->GetLayerServer());
    for (int i = 0; layerNode && i < layer; ++i) layerNode = KDBEGetNextNode(layerNode);
    if (!layerNode) return {};
    CStdNode* n = KDBEGetFirstNode(LayerOf(layerNode)->GetObjectServer());
    for (int i = 0; n && i < index; ++i) n = KDBEGetNextNode(n);
    if (!n) return {};
    return tagOBJECTDATA{layerNode, pageNode, n, kmf::doc::NodeObject(n)};
}

int SelectionTest::Count(int page, int layer)
{
    tagOBJECTDATA first = At(page, layer, 0);
    // An empty layer ends here too, because At finds no node 0 in it.
    if (!first.pLayerNode) return 0;
    return static_cast<int>(KDBEGetCount(LayerOf(first.pLayerNode)->GetObjectServer()));
}

// Compares node addresses in the layer stored in the address. It gives -1 when the node is no
// longer in that list.
int SelectionTest::IndexOf(const tagOBJECTDATA& object)
{
    int i = 0;
    for (CStdNode* n = KDBEGetFirstNode(LayerOf(object.pLayerNode)->GetObjectServer()); n; n = KDBEGetNextNode(n), ++i)
        if (n == object.pObjectNode) return i;
    return -1;
}

namespace {

// Tells a missing link (-1) from a link to a node outside this list (-2), so a stale link changes
// the dump instead of reading as none.
int PositionIn(CStdServer* objects, CStdNode* node)
{
    if (!node) return -1;
    int i = 0;
    for (CStdNode* n = KDBEGetFirstNode(objects); n; n = KDBEGetNextNode(n), ++i)
        if (n == node) return i;
    return -2;
}

} // namespace

// Each node prints as type, lock bit, position of its group link, position of its group end, then
// its record in hex. For a group from 2 to 5 the start shows end 5 and the members show link 2.
// Other state bits are left out, so they cannot make two dumps differ. Style ids are part of the
// record, so undo must bring back the same ids.
std::string SelectionTest::Dump()
{
    std::string out;
    // Four 32 bit numbers with their colons need at most 47 characters, so 64 are enough.
    char buffer[64];
    for (int p = 0; p <= doc->GetPageCount(); ++p) {
        CStdNode* page = model->GetPage(p);
        out += "P" + std::to_string(p) + "{";
        for (CStdNode* layer = KDBEGetFirstNode(PageOf(page)->GetLayerServer()); layer;
             layer = KDBEGetNextNode(layer)) {
            CStdServer* objects = LayerOf(layer)->GetObjectServer();
            out += std::string(LayerOf(layer)->GetName()) + "/" + std::to_string(LayerOf(layer)->GetFlags()) + "[";
            for (CStdNode* n = KDBEGetFirstNode(objects); n; n = KDBEGetNextNode(n)) {
                CAbsObject* holder = kmf::doc::NodeObject(n);
                std::snprintf(buffer, sizeof buffer, "%d:%u:%d:%d:", holder->GetType(),
                              static_cast<unsigned>(holder->GetState() & ABSOBJ_LOCKED),
                              PositionIn(objects, holder->GetGroupLink()), PositionIn(objects, holder->GetGroupEnd()));
                out += buffer;
                Record r = DataOf(holder);
                for (DWORD i = 0; i < r.size; ++i) {
                    std::snprintf(buffer, sizeof buffer, "%02x", r.data()[i]);
                    out += buffer;
                }
                out += " ";
            }
            out += "]";
        }
        out += "}";
    }
    return out;
}

// The layer number is found by counting from the page's first layer. The page is not printed, so
// objects at the same place on two pages read alike.
std::string SelectionTest::Selected()
{
    std::string out;
    for (void* at = sel->GetFirst(); at; at = sel->GetNext(at, FALSE)) {
        tagOBJECTDATA item{};
        EXPECT_EQ(sel->GetItemData(at, &item), S_OK);
        int layer = 0;
        for (CStdNode* l = KDBEGetFirstNode(PageOf(item.pPageNode)->GetLayerServer()); l && l != item.pLayerNode;
             l = KDBEGetNextNode(l))
            ++layer;
        if (!out.empty()) out += " ";
        out += std::to_string(layer) + "." + std::to_string(IndexOf(item));
    }
    return out;
}

// Refers to the structure the selection hands out. Copy what has to outlast the next command, as
// ExpectUndoable does.
const tagMORSELECTIONINFO& SelectionTest::Info()
{
    tagMORSELECTIONINFO* info = nullptr;
    sel->GetInfo(&info);
    return *info;
}

std::vector<int> SelectionTest::SelectionEvents() const
{
    std::vector<int> out;
    for (const KmfToolCall& c : tool.calls)
        if (c.event == 430 || c.event == 431) out.push_back(c.event);
    return out;
}

// The order of the calls fixes the list positions noted on the right. A shape inserted in the
// middle shifts all later positions in that layer, and with them the numbers tests expect.
void SceneTest::SetUp()
{
    SelectionTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the scene has to check
    // for it before using the document.
    if (HasFatalFailure()) return;
    // Layer 0: the base layer.
    r1 = Rect(100, 100, 200, 200);                           // 0
    r2 = Rect(300, 100, 400, 200);                           // 1
    group = Bracket(OBJREC_GROUP, [&] {                      // 2
        g1 = Rect(500, 100, 600, 200);                       // 3
        g2 = Rect(700, 100, 800, 200);                       // 4
    });                                                      // 5 end
    blend = Bracket(OBJREC_BLEND, [&] {                      // 6
        blendA = Curve({Box(100, 400, 200, 500)});           // 7
        blendPath = Add(LineRecord({150, 450}, {750, 450})); // 8
        blendB = Curve({Box(700, 400, 800, 500)});           // 9
    });                                                      // 10 end
    locked = Rect(900, 100, 1000, 200);                      // 11
    Lock(locked);
    outer = Bracket(OBJREC_GROUP, [&] {     // 12
        n1 = Rect(100, 700, 200, 800);      // 13
        inner = Bracket(OBJREC_GROUP, [&] { // 14
            n2 = Rect(300, 700, 400, 800);  // 15
            n3 = Rect(500, 700, 600, 800);  // 16
        });                                 // 17 end
    });                                     // 18 end
    second = AddLayer("second");
    s1 = Rect(100, 1000, 200, 1100, 1, second);
    s2 = Rect(300, 1000, 400, 1100, 1, second);
    hiddenLayer = AddLayer("hidden", false);
    hidden1 = Rect(500, 1000, 600, 1100, 1, hiddenLayer);
    lockedLayer = AddLayer("locked", true, true);
    lockedLayer1 = Rect(700, 1000, 800, 1100, 1, lockedLayer);
    page2 = Rect(100, 100, 200, 200, 2, 0);
    ClearEvents();
}

} // namespace seltest
