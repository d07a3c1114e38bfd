// The group brackets and the placed bitmap. Groups are tested in a real
// layer of a document model: [group, rect A, [inner group, rect B], end],
// with every node holding a real object, so that bounds, hits, transforms
// and styles pass through the nodes the way the document uses them.
#include "kmf/document/doc_page.h"
#include <algorithm>

#include "kinds_test_util.h"
#include <algorithm>
#include "kmf/document/abs_object.h"
#include "kmf/document/kw_doc.h"
#include "kmf/geometry/mega_ppline.h"
#include "kmf/guids.h"
#include "kmf/records/matrix.h"
#include "kmf/interfaces/outline_list.h"
#include "kmf/runtime/kdbe.h"
#include "model/object_holder.h"
#include "recording_draw_context.h"

namespace kinds_test {
namespace {

// Builds the record of a sharp-cornered rectangle with its reference size equal to its box. Each
// entry of refs is a style id and its kind. Offset 68 is the first field behind the frame section.
Bytes RectRecord(LONG left, LONG top, LONG right, LONG bottom, std::vector<std::pair<LONG, DWORD>> refs = {})
{
    Bytes r = ObjectRecord(OBJREC_RECTANGLE, sizeof(tagMORRECTRECORD), 0, refs);
    POINT frame[4];
    Box(frame, left, top, right, bottom);
    PutFrame(r, right - left, bottom - top, frame);
    r.at<DWORD>(68) = RECTCORNER_SHARP;
    return r;
}

// The reference size stays 400 by 300 whatever frame is passed, so a frame of another size
// describes a scaled bitmap.
Bytes BitmapRecord(const POINT (&frame)[4], std::vector<std::pair<LONG, DWORD>> refs = {})
{
    Bytes r = ObjectRecord(OBJREC_BITMAP, sizeof(tagMORBITMAPOBJRECORD), 0, refs);
    PutFrame(r, 400, 300, frame);
    return r;
}

// Starts from 0 and ignores the result code: a call that writes nothing reads as 0, which a
// comparison with -1, no style, would catch.
LONG StyleOf(IMorObject* object, int kind)
{
    LONG id = 0;
    object->GetStyleId(kind, &id);
    return id;
}

// Fixture with a model of one page and one extra layer. Tests call Add in document order and then
// Bracket for each group; the object pointers are borrowed from the nodes and end with the model.
class Groups : public KindsTest {
protected:
    // The base fixture goes first because it makes the style table and the objects' surroundings.
    // The new layer is attached behind the page's last one, and Add puts its nodes there.
    void SetUp() override
    {
        KindsTest::SetUp();
        model = new CKWDoc(nullptr, 1, 0);
        page = model->GetPage(1);
        auto* layerData = new CDocLayer;
        ASSERT_TRUE(layerData->Init());
        layer = KDBECreateNode(layerData, 0);
        CStdServer* layers = PageOf(page)->GetLayerServer();
        layers->Attach(layer, layers->GetLast());
    }
    void TearDown() override
    {
        // The objects leave with the model's nodes.
        model->Release();
        KindsTest::TearDown();
    }
    // A node at the top of the layer holding a new object of the class.
    CStdNode* Add(REFCLSID clsid, const Bytes* record = nullptr, IMorObject** out = nullptr)
    {
        IMorObject* object = New(clsid);
        // The record goes in before the object is attached to its holder. EXPECT is used here
        // because a fatal ASSERT cannot be placed in a function that returns a value.
        if (record) {
            EXPECT_EQ(object->SetData(record->head()), S_OK);
        }
        auto* holder = new CObjectHolder;
        holder->AttachObject(object, nullptr);
        CStdNode* node = model->AddObject(page, layer, holder, nullptr, 0);
        EXPECT_NE(node, nullptr);
        // Comes after AddObject, since the holder's location includes the node that call creates.
        holder->SetLocation(page, layer, node);
        if (out) *out = object;
        return node;
    }
    // Links a group in both directions: the start learns its end, the members between get the
    // start as parent, and the end points back to the start. Both nodes must already stand in the
    // layer, with the members between them.
    void Bracket(CStdNode* start, CStdNode* end)
    {
        kmf::doc::NodeObject(start)->SetGroupEnd(end);
        kmf::doc::SetGroupMemberParents(start, start);
        kmf::doc::NodeObject(end)->SetGroupLink(start);
    }
    // [group, A, [inner, B], end]
    void Build()
    {
        // A covers 0 to 100 both ways, B covers 300 to 500 across and 200 to 400 down. The gap
        // between them lets the tests tell a hit on a member from a hit on the group's box.
        const Bytes a = RectRecord(0, 0, 100, 100), b = RectRecord(300, 200, 500, 400);
        outerNode = Add(CLSID_CGroupObject, nullptr, &outer);
        Add(CLSID_CRectObject, &a, &rectA);
        innerNode = Add(CLSID_CGroupObject, nullptr, &inner);
        Add(CLSID_CRectObject, &b, &rectB);
        CStdNode* innerEnd = Add(CLSID_CGroupEndObject);
        CStdNode* outerEnd = Add(CLSID_CGroupEndObject);
        // The inner pair is bracketed before the outer one, once all six nodes are in place.
        Bracket(innerNode, innerEnd);
        Bracket(outerNode, outerEnd);
    }

    // Released in TearDown; the nodes and objects below belong to it and must not be released on
    // their own.
    CKWDoc* model = nullptr;
    CStdNode* page = nullptr;
    CStdNode* layer = nullptr;
    CStdNode* outerNode = nullptr;
    CStdNode* innerNode = nullptr;
    IMorObject* outer = nullptr;
    IMorObject* inner = nullptr;
    IMorObject* rectA = nullptr;
    IMorObject* rectB = nullptr;
};

TEST_F(Groups, BoundsHitsAndDrawingGoThroughTheMembers)
{
    Build();
    RECT r{};
    // The union of A and B, with B reached through the nested group: 0, 0 from A and 500, 400 from
    // B.
    ASSERT_EQ(outer->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(r.bottom, 400);
    ASSERT_EQ(inner->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_EQ(r.left, 300);
    // With BOUNDS_UNITE the rectangle passed in is kept and widened: left stays at -50 because B
    // starts at 300, and right grows from 10 to 500.
    r = RECT{-50, -50, 10, 10};
    ASSERT_EQ(inner->GetBounds(&r, BOUNDS_POINTS | BOUNDS_UNITE), S_OK);
    EXPECT_EQ(r.left, -50);
    EXPECT_EQ(r.right, 500);

    // The members are unfilled rectangles: asked for their inside.
    const struct {
        POINT p;
        HRESULT outerHit, innerHit;
    } rows[] = {{{50, 50}, S_OK, S_FALSE}, {{400, 300}, S_OK, S_OK}, {{200, 150}, S_FALSE, S_FALSE}};
    // The point (200, 150) lies within the outer group's box but in neither member, so it must
    // miss. (50, 50) is in A, which the inner group does not hold.
    for (const auto& row : rows) {
        EXPECT_EQ(outer->HitTest(&row.p, 0, 1, nullptr), row.outerHit) << row.p.x << "," << row.p.y;
        EXPECT_EQ(inner->HitTest(&row.p, 0, 1, nullptr), row.innerHit) << row.p.x << "," << row.p.y;
    }

    kmf_fake_draw::RecordingDrawContext dc;
    dc.styles = doc.styles;
    ASSERT_EQ(outer->Draw(&dc), S_OK);
    int outlines = 0;
    // One outline for each of the two rectangles; the four bracket nodes add none.
    for (const std::string& name : dc.Names()) outlines += name == "AddMegaline";
    EXPECT_EQ(outlines, 2);

    // Moving the group moves every member, nested ones included.
    const tagTRANSFORMMATRIX2D move{1, 0, 0, 1, 1000, 0};
    // The last two numbers of the matrix are the shift, 1000 across and 0 down. B goes from 300 to
    // 1300 and the group from 0..500 to 1000..1500.
    ASSERT_EQ(outer->Transform(&move), S_OK);
    ASSERT_EQ(rectB->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_EQ(r.left, 1300);
    ASSERT_EQ(outer->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_EQ(r.left, 1000);
    EXPECT_EQ(r.right, 1500);
}

// Gives a shadow to B alone, the member in the nested group that forms the right and bottom edge
// of the whole, so that any shadow offset to the right and down must show in the outer group's
// box.
TEST_F(Groups, MemberShadowsCountInTheGroupsBoundsWithThePen)
{
    Build();
    shadow = style_test::Create(doc.styles, CLSID_CShadowStyle, style_test::Packed([](void* b, UINT n) {
                                    tagMORSHADOWSTYLEDATA data{};
                                    data.cbSize = sizeof data;
                                    data.dwType = SHADOW_SOLID;
                                    data.x.nUnits = 70;
                                    data.y.nUnits = 30;
                                    return stylePackShadow(b, n, &data);
                                }));
    ASSERT_NE(shadow, -1);
    // A record that carries nothing but a style reference: a 28 byte header, no block, one id with
    // its kind.
    Bytes give = ObjectRecord(STYLEREC_APPLYSTYLES, 28, 0, {{shadow, STYLEKIND_SHADOW}});
    ASSERT_EQ(rectB->SetData(give.head()), S_OK);
    RECT r{};
    // Point bounds leave the shadow out; the pen bounds of the nodes hold it.
    ASSERT_EQ(outer->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_EQ(r.right, 500);
    ASSERT_EQ(outer->GetBounds(&r, BOUNDS_PEN), S_OK);
    // Just asks for more than the bare box, without fixing how far a shadow of offset 70, 30
    // reaches.
    EXPECT_GT(r.right, 500);
    EXPECT_GT(r.bottom, 400);
    // The object's own bounds never hold a shadow.
    ASSERT_EQ(rectB->GetBounds(&r, BOUNDS_PEN), S_OK);
    // Staying at exactly 500 also shows that no pen width was added: B has no pen.
    EXPECT_EQ(r.right, 500);
}

TEST_F(Groups, AnEmptyGroupHasNothing)
{
    CStdNode* start = Add(CLSID_CGroupObject, nullptr, &outer);
    Bracket(start, Add(CLSID_CGroupEndObject));
    // Filled with other values first, so the zeros checked below must have been written by
    // GetBounds. An empty group succeeds with a zero box.
    RECT r{1, 2, 3, 4};
    ASSERT_EQ(outer->GetBounds(&r, BOUNDS_PEN), S_OK);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
    const POINT p{0, 0};
    // The origin lies on that zero box, yet there is no member to hit.
    EXPECT_EQ(outer->HitTest(&p, 100, 1, nullptr), S_FALSE);
    kmf_fake_draw::RecordingDrawContext dc;
    ASSERT_EQ(outer->Draw(&dc), S_OK);
    EXPECT_TRUE(dc.calls.empty());
}

// Sends style records to the outer group and follows where each kind lands: pen and fill on the
// rectangles, nested ones included, the shadow on the group that received it.
TEST_F(Groups, StylesSplitBetweenMembersAndGroup)
{
    Build();
    shadow = style_test::Create(doc.styles, CLSID_CShadowStyle, style_test::Packed([](void* b, UINT n) {
                                    tagMORSHADOWSTYLEDATA data{};
                                    data.cbSize = sizeof data;
                                    data.dwType = SHADOW_SOLID;
                                    data.x.nUnits = 50;
                                    data.y.nUnits = 50;
                                    return stylePackShadow(b, n, &data);
                                }));
    ASSERT_NE(shadow, -1);
    // A pen reaches every member, through the nested group too; the groups
    // themselves have none.
    Bytes apply = ObjectRecord(STYLEREC_APPLYSTYLES, 28, 0, {{pen, STYLEKIND_PEN}});
    ASSERT_EQ(outer->SetData(apply.head()), S_OK);
    EXPECT_EQ(StyleOf(rectA, STYLEKIND_PEN), pen);
    EXPECT_EQ(StyleOf(rectB, STYLEKIND_PEN), pen);
    EXPECT_EQ(StyleOf(outer, STYLEKIND_PEN), -1);
    // Fill to the members, shadow to the group alone.
    Bytes both = ObjectRecord(STYLEREC_APPLYSTYLES, 28, 0, {{fill, STYLEKIND_FILL}, {shadow, STYLEKIND_SHADOW}});
    ASSERT_EQ(outer->SetData(both.head()), S_OK);
    EXPECT_EQ(StyleOf(rectA, STYLEKIND_FILL), fill);
    EXPECT_EQ(StyleOf(rectB, STYLEKIND_FILL), fill);
    EXPECT_EQ(StyleOf(outer, STYLEKIND_SHADOW), shadow);
    // The shadow must not be passed down, neither to a rectangle nor to the nested group;
    // otherwise it would be drawn more than once.
    EXPECT_EQ(StyleOf(rectA, STYLEKIND_SHADOW), -1);
    EXPECT_EQ(StyleOf(inner, STYLEKIND_SHADOW), -1);
    // A quick colour change reaches the members' fills.
    DWORD colour[11] = {44, STYLEREC_APPLYCOLOR, 0, 0, 0, 0, 0xFFFFFFFFu, 2, 1, RGB(9, 8, 7), 0};
    // The array is a whole record laid out by hand: 11 values of 4 bytes make the 44 given as its
    // size. A must end up with another fill id than before; for B it is enough to have a fill at
    // all.
    ASSERT_EQ(outer->SetData(reinterpret_cast<const tagMORTRANSPORTHEADER*>(colour)), S_OK);
    EXPECT_NE(StyleOf(rectA, STYLEKIND_FILL), fill);
    EXPECT_NE(StyleOf(rectB, STYLEKIND_FILL), -1);

    // The group's own record: shadow and transparency only.
    const Bytes record = DataOf(outer);
    // A 28 byte header and two references of 8 bytes: first both ids, at 28 and 32, then their two
    // kinds.
    EXPECT_EQ(record.size, 28u + 16);
    EXPECT_EQ(record.head()->dwKind, OBJREC_GROUP);
    EXPECT_EQ(record.at<LONG>(28), -1);     // transparency
    EXPECT_EQ(record.at<LONG>(32), shadow); // shadow
    IMorObject* copy = New(CLSID_CGroupObject);
    ASSERT_EQ(copy->SetData(record.head()), S_OK);
    // The copy writes the same bytes back, so reading a record loses nothing the group stores.
    EXPECT_TRUE(DataOf(copy) == record);
}

// Covers the bare bracket objects outside a layer: their types and record kinds, and the records
// and buffers they must turn down.
TEST_F(Groups, RecordsAndRefusals)
{
    IMorObject* start = New(CLSID_CGroupObject);
    IMorObject* end = New(CLSID_CGroupEndObject);
    EXPECT_EQ(start->GetType(), OBJTYPE_GROUP);
    EXPECT_EQ(end->GetType(), OBJTYPE_GROUP_END);
    CLSID tool{};
    EXPECT_EQ(start->GetEditToolCLSID(&tool), S_FALSE);
    EXPECT_TRUE(tool == GUID{});
    const Bytes endRecord = DataOf(end);
    // The header alone: an end bracket stores no styles and no frame.
    EXPECT_EQ(endRecord.size, 28u);
    EXPECT_EQ(endRecord.head()->dwKind, OBJREC_GROUP_END);
    ASSERT_EQ(end->SetData(endRecord.head()), S_OK);
    DWORD size = 0;
    EXPECT_EQ(end->GetDataSize(OBJREC_OUTLINE, &size, FALSE), E_FAIL);
    EXPECT_EQ(end->SetFramePoints(nullptr), S_FALSE);
    EXPECT_EQ(start->IsDataKindSupported(OBJREC_GROUP, 0), S_OK);
    EXPECT_EQ(end->IsDataKindSupported(OBJREC_GROUP, 0), S_FALSE);

    IMorObject* placed = NewPlaced(CLSID_CGroupObject);
    ASSERT_EQ(placed->SetData(DataOf(start).head()), S_OK);
    Bytes far = ObjectRecord(OBJREC_GROUP, 28, 0, {{-1, 3}});
    // The record is 28 + 8 = 36 bytes long, so ids said to start at 64 lie outside it.
    far.head()->dwRefIds = 64;
    ExpectRefused(placed, far);
    Bytes apply = ObjectRecord(STYLEREC_APPLYSTYLES, 28, 0, {{pen, 2}});
    // Three references need 24 bytes and the record holds the 8 of one.
    apply.head()->nRefs = 3;
    ExpectRefused(placed, apply);
    ExpectShortBufferRefused(placed, OBJREC_GROUP);
    ExpectShortBufferRefused(end, OBJREC_GROUP_END);
}

// ---- blends -----------------------------------------------------------------

Bytes BlendRecord(int steps, float angle, const std::vector<tagFILLSTOP>& stops,
                  std::vector<std::pair<LONG, DWORD>> refs = {})
{
    // A head of 24 bytes and 16 for each stop: two stops make a block of 56. Without stops the
    // offset of the list is 0, which is how a block without colours is written.
    const DWORD block = BLENDDATA_STOPS + 16 * static_cast<DWORD>(stops.size());
    Bytes r = ObjectRecord(OBJREC_BLEND, 28, block, refs);
    tagMORBLENDDATA head{block, 0, static_cast<INT>(stops.size()), stops.empty() ? 0u : BLENDDATA_STOPS, steps, angle};
    std::memcpy(r.data() + 28, &head, sizeof head);
    if (!stops.empty()) std::memcpy(r.data() + 28 + BLENDDATA_STOPS, stops.data(), 16 * stops.size());
    return r;
}

// Builds an outline record for one straight open line. Its points are packed into a single block,
// which is copied in behind the 68 byte frame section; the record then holds its own copy and the
// pack is freed.
Bytes PathRecord(POINT a, POINT b)
{
    POINT points[2] = {a, b};
    INT types[2] = {MPT_LINE, MPT_END};
    tagMEGAPLINE line{points, types, 2, 0};
    tagMEGAPPLINE mppl{&line, 1};
    tagMEGAPACK* pack = mpplMegaPackAllocFromMPPL(&mppl);
    Bytes r = ObjectRecord(OBJREC_OUTLINE, 68, pack->cbSize);
    POINT frame[4];
    // A horizontal line gives a frame of height 0, as for the path in BuildBlend.
    Box(frame, a.x, a.y, b.x, b.y);
    PutFrame(r, b.x - a.x, b.y - a.y, frame);
    std::memcpy(r.data() + 68, pack, pack->cbSize);
    mpplMegaPackFree(pack);
    return r;
}

class Blends : public Groups {
protected:
    // [blend, start rect, path, end rect, (extra), end]
    void BuildBlend(bool extra = false)
    {
        // Both shapes are 200 by 100 and centred on the ends of the path, at (0, 500) and (1000,
        // 500). The bounds expected in the tests follow from these numbers.
        const Bytes start = RectRecord(-100, 450, 100, 550, {{fill, 1}});
        const Bytes end = RectRecord(900, 450, 1100, 550, {{fill, 1}});
        const Bytes path = PathRecord({0, 500}, {1000, 500});
        const Bytes data = BlendRecord(4, 0.0f, {});
        blendNode = Add(CLSID_CBlendObject, &data, &blend);
        Add(CLSID_CRectObject, &start);
        Add(CLSID_CCurveObject, &path);
        Add(CLSID_CRectObject, &end);
        // A fourth outline member, for the test that such a group draws nothing.
        if (extra) Add(CLSID_CRectObject, &end);
        // The end bracket is added while the arguments are evaluated, so it stands behind all
        // members before Bracket links them.
        Bracket(blendNode, Add(CLSID_CGroupEndObject));
    }
    CStdNode* blendNode = nullptr;
    IMorObject* blend = nullptr;
};

TEST_F(Blends, RecordsRoundTripAndBadBlocksAreRefused)
{
    IMorObject* a = NewPlaced(CLSID_CBlendObject);
    const std::vector<tagFILLSTOP> stops = {{{1, RGB(255, 0, 0), 0}, 0.25f}, {{1, RGB(0, 0, 255), 0}, 0.75f}};
    // The references are listed in the order in which the object writes its own, ids of -1
    // included; the byte comparison below depends on that.
    const Bytes record = BlendRecord(12, 0.5f, stops, {{-1, 4}, {-1, 3}});
    ASSERT_EQ(a->SetData(record.head()), S_OK);
    EXPECT_TRUE(DataOf(a) == record);
    IMorObject* b = New(CLSID_CBlendObject);
    ASSERT_EQ(b->SetData(DataOf(a).head()), S_OK);
    EXPECT_TRUE(DataOf(b) == record);
    EXPECT_EQ(a->GetType(), OBJTYPE_BLEND);
    EXPECT_EQ(a->Request(OBJREQ_CAN, reinterpret_cast<void*>(OBJCAN_TO_CURVES)), S_OK);
    EXPECT_EQ(a->Request(OBJREQ_CAN, reinterpret_cast<void*>(OBJCAN_PERSPECTIVE)), S_FALSE);

    // Each row damages one value of a valid record with two stops, whose block is 24 + 32 = 56
    // bytes. Offsets count from the record's start, with the block at 28: its size first, the stop
    // count at + 8 and the list's offset at + 12. A list at 40 would end at 72, and one at 8 would
    // overlap the head.
    const struct {
        const char* what;
        DWORD offset;
        DWORD value;
    } rows[] = {
        {"block larger than the record", 28, 24 + 32 + 100},
        {"block size and stop count disagree", 28, 24 + 16},
        {"negative stop count", 28 + 8, 0xFFFFFFFFu},
        {"stops past the block", 28 + 12, 40},
        {"stops in the head", 28 + 12, 8},
        {"stops misaligned", 28 + 12, 26},
    };
    for (const auto& row : rows) {
        // Built anew for each row, so one damaged value does not carry over into the next case.
        Bytes bad = BlendRecord(12, 0.5f, stops);
        bad.at<DWORD>(row.offset) = row.value;
        SCOPED_TRACE(row.what);
        ExpectRefused(a, bad);
    }
    // A block of 8 bytes cannot hold even the 24 byte head.
    Bytes tiny = ObjectRecord(OBJREC_BLEND, 28, 8);
    ExpectRefused(a, tiny);
    ExpectShortBufferRefused(a, OBJREC_BLEND);

    // A block made without a colour list has no stop offset.
    const Bytes plain = BlendRecord(3, 0.0f, {});
    // Exactly the head is enough when there are no stops; one byte less is refused, and so is a
    // null pointer.
    EXPECT_TRUE(blendValidateData(reinterpret_cast<const tagMORBLENDDATA*>(plain.data() + 28), 24));
    EXPECT_FALSE(blendValidateData(reinterpret_cast<const tagMORBLENDDATA*>(plain.data() + 28), 23));
    EXPECT_FALSE(blendValidateData(nullptr, 100));
}

TEST_F(Blends, BoundsHitsAndDrawingOfThreeMembers)
{
    BuildBlend();
    // The path's bounds widened by half the larger shape side plus one.
    RECT r{};
    ASSERT_EQ(blend->GetBounds(&r, BOUNDS_PEN), S_OK);
    // The longer side is 200, so the margin is 100 + 1. The path runs from 0 to 1000 at height
    // 500, which gives -101 to 1101 across and 399 to 601 down.
    EXPECT_TRUE(r.left == -101 && r.top == 399 && r.right == 1101 && r.bottom == 601)
        << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    ASSERT_EQ(blend->GetBounds(&r, BOUNDS_POINTS), S_OK);
    // The union of the two end shapes, without the margin.
    EXPECT_TRUE(r.left == -100 && r.top == 450 && r.right == 1100 && r.bottom == 550);
    // The steps lie along the path between the shapes.
    ASSERT_EQ(blend->GetBounds(&r, BOUNDS_EXACT), S_OK);
    // One unit of slack on either side for the rounding of the outlines.
    EXPECT_LE(r.left, -99);
    EXPECT_GE(r.right, 1099);
    // The middle lies on the path, between the two end shapes, so only a step can be hit there.
    // The other point is below 601, outside even the widened box.
    const POINT middle{500, 500}, above{500, 700};
    int where = 0;
    EXPECT_EQ(blend->HitTest(&middle, 0, 0, &where), S_OK);
    EXPECT_EQ(where, 1);
    EXPECT_EQ(blend->HitTest(&above, 0, 0, nullptr), S_FALSE);
    kmf_fake_draw::RecordingDrawContext dc;
    dc.styles = doc.styles;
    ASSERT_EQ(blend->Draw(&dc), S_OK);
    // The blend goes out as a single call; its members are not drawn one by one.
    EXPECT_EQ(dc.Names(), std::vector<std::string>{"DrawBlend"});
}

// Keeps every converted shape with its styles.
class Curves final : public IMorStyledOutlineList {
public:
    // The list takes over the outlines given to Add and frees them here, so a test may look at
    // them as long as the list lives.
    ~Curves()
    {
        for (tagMEGAPPLINE* o : outlines) mtFreeMegaline(o);
    }
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override
    {
        *out = iid == IID_IMorStyledOutlineList ? static_cast<IMorStyledOutlineList*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the list lives on the test's stack and must not delete itself. For the same
    // reason QueryInterface hands out the pointer without counting it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SetStyleTable(IUnknown*) override { return S_OK; }
    STDMETHODIMP Clone(IMorStyledOutlineList**, const tagTRANSFORMMATRIX2D*) override { return E_NOTIMPL; }
    // Files one entry in each of the three vectors, so an index means the same shape in all of
    // them.
    STDMETHODIMP Add(tagMEGAPPLINE* outline, int count, const LONG* ids, const int* kinds) override
    {
        outlines.push_back(outline);
        LONG f = -1, p = -1;
        // Kind 2 is the fill and anything else is taken as the pen. These are not the numbers used
        // in records, where BuildBlend gives a fill as kind 1.
        for (int i = 0; i < count; ++i) (kinds[i] == 2 ? f : p) = ids[i];
        // A converted curve takes its own uses of the styles.
        if (f != -1) styles->AddRefStyle(f);
        if (p != -1) styles->AddRefStyle(p);
        fills.push_back(f);
        pens.push_back(p);
        return S_OK;
    }
    // From here on the methods just report success and leave their output arguments unwritten; the
    // test reads the vectors directly.
    STDMETHODIMP Clear() override { return S_OK; }
    STDMETHODIMP IsEmpty(int*) override { return S_OK; }
    STDMETHODIMP GetCount(int*) override { return S_OK; }
    STDMETHODIMP GetBounds(RECT*) override { return S_OK; }
    STDMETHODIMP GetFirst(void**) override { return S_OK; }
    STDMETHODIMP GetNext(void**) override { return S_OK; }
    STDMETHODIMP GetItem(void*, tagMEGAPPLINE**) override { return S_OK; }
    STDMETHODIMP GetStyle(void*, int, LONG*) override { return S_OK; }
    STDMETHODIMP SetStyle(void*, int, LONG) override { return S_OK; }

    // Borrowed, and to be set before the conversion, since Add calls it as soon as a style id
    // arrives.
    IMorStyleTable* styles = nullptr;
    std::vector<tagMEGAPPLINE*> outlines;
    std::vector<LONG> fills, pens;
};

TEST_F(Blends, ConversionToCurvesGivesEveryStepItsStyles)
{
    BuildBlend();
    Curves curves;
    curves.styles = doc.styles;
    EXPECT_EQ(blend->Request(OBJREQ_TO_CURVES, nullptr), E_INVALIDARG);
    // The pointer travels as void*, so it has to be an IUnknown* before it loses its type; the
    // address of the class itself need not be the same.
    ASSERT_EQ(blend->Request(OBJREQ_TO_CURVES, static_cast<IUnknown*>(&curves)), S_OK);
    // The start shape, four steps and the end shape.
    ASSERT_GE(curves.outlines.size(), 6u);
    for (size_t i = 0; i < curves.outlines.size(); ++i) {
        ASSERT_NE(curves.outlines[i], nullptr);
        EXPECT_EQ(curves.pens[i], -1) << "the members have no pen";
        ASSERT_NE(curves.fills[i], -1) << "shape " << i;
        // The curve's use is the only one: the creation's was given back.
        EXPECT_GE(Uses(curves.fills[i]), 1);
    }
    // The blend is left as it was.
    RECT r{};
    ASSERT_EQ(blend->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_EQ(r.left, -100);
    // Gives back the use that Add took for each shape. An id that occurs twice was counted twice
    // and is released twice. No pens are released, because all were checked to be -1.
    for (LONG id : curves.fills) doc.styles->ReleaseStyle(id);
}

// A blend takes a start, a path and an end. With a fourth outline it still answers successfully,
// but with a zero box, no hit and no drawing.
TEST_F(Blends, FourOutlineMembersMakeNoBlend)
{
    BuildBlend(true);
    RECT r{5, 5, 5, 5};
    ASSERT_EQ(blend->GetBounds(&r, BOUNDS_PEN), S_OK);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0);
    ASSERT_EQ(blend->GetBounds(&r, BOUNDS_EXACT), S_OK);
    EXPECT_TRUE(r.left == 0 && r.right == 0);
    const POINT middle{500, 500};
    EXPECT_EQ(blend->HitTest(&middle, 0, 0, nullptr), S_FALSE);
    kmf_fake_draw::RecordingDrawContext dc;
    ASSERT_EQ(blend->Draw(&dc), S_OK);
    EXPECT_TRUE(dc.calls.empty());
}

// ---- bitmaps -----------------------------------------------------------------

class Bitmaps : public KindsTest {};

TEST_F(Bitmaps, RecordCarriesTheBitmapStyleAlways)
{
    IMorObject* bitmap = New(CLSID_CBitmapObject);
    // Fresh: transparency, shadow and bitmap style, all none.
    const Bytes fresh = DataOf(bitmap);
    // A 68 byte frame section and three references of 8 bytes. The ids fill 68 to 79, so the third
    // is at 76; the kinds follow from 80, the third at 68 + 12 + 8 = 88.
    EXPECT_EQ(fresh.size, 68u + 24);
    ASSERT_EQ(fresh.head()->nRefs, 3u);
    EXPECT_EQ(fresh.at<LONG>(76), -1);
    EXPECT_EQ(fresh.at<DWORD>(68 + 12 + 8), DWORD(STYLEKIND_BITMAP));
    kmf_fake_draw::RecordingDrawContext dc;
    // Drawing is handed to the context even while no image is set.
    ASSERT_EQ(bitmap->Draw(&dc), S_OK);
    EXPECT_EQ(dc.Names(), std::vector<std::string>{"DrawBitmap"});

    // Any style of the table stands in for the image here: the object only
    // counts its use.
    const LONG image = fill;
    const LONG uses = Uses(image);
    POINT frame[4];
    Box(frame, 100, 100, 500, 400);
    const Bytes record = BitmapRecord(frame, {{-1, 4}, {-1, 3}, {image, 5}});
    ASSERT_EQ(bitmap->SetData(record.head()), S_OK);
    // Taking the record adds exactly one use. The copy made from it below adds its own, and each
    // is given back separately.
    EXPECT_EQ(Uses(image), uses + 1);
    EXPECT_TRUE(DataOf(bitmap) == record);
    EXPECT_EQ(StyleOf(bitmap, STYLEKIND_BITMAP), image);
    IMorObject* copy = New(CLSID_CBitmapObject);
    ASSERT_EQ(copy->SetData(DataOf(bitmap).head()), S_OK);
    EXPECT_EQ(Uses(image), uses + 2);
    // A reference of -1 lets the style go; the last release does too.
    ASSERT_EQ(copy->SetData(BitmapRecord(frame, {{-1, 5}}).head()), S_OK);
    EXPECT_EQ(Uses(image), uses + 1);
    EXPECT_EQ(copy->GetStyleId(STYLEKIND_BITMAP, nullptr), E_INVALIDARG);
    // Taken off the fixture's list first, so that the list no longer holds the object once the
    // release below has destroyed it.
    made.erase(std::find(made.begin(), made.end(), bitmap));
    bitmap->Release();
    EXPECT_EQ(Uses(image), uses);
}

TEST_F(Bitmaps, FrameBoundsHitsAndTransforms)
{
    IMorObject* bitmap = NewPlaced(CLSID_CBitmapObject);
    POINT frame[4];
    Box(frame, 100, 100, 500, 400);
    ASSERT_EQ(bitmap->SetData(BitmapRecord(frame).head()), S_OK);
    // The three kinds agree because a bitmap has no stroke that could reach beyond its frame.
    for (const DWORD mode : {BOUNDS_POINTS, BOUNDS_PEN, BOUNDS_EXACT}) {
        RECT r{};
        ASSERT_EQ(bitmap->GetBounds(&r, mode), S_OK);
        EXPECT_TRUE(r.left == 100 && r.top == 100 && r.right == 500 && r.bottom == 400) << mode;
    }
    const POINT in{300, 250}, out{600, 250};
    int where = 0;
    EXPECT_EQ(bitmap->HitTest(&in, 0, 0, &where), S_OK);
    EXPECT_EQ(where, HIT_INSIDE_FRAME);
    EXPECT_EQ(bitmap->HitTest(&out, 0, 0, nullptr), S_FALSE);
    // A quarter turn about the origin: (x, y) -> (-y, x).
    const int frames = g_frameUndoRecords;
    const tagTRANSFORMMATRIX2D turn{0, 1, -1, 0, 0, 0};
    ASSERT_EQ(bitmap->Transform(&turn), S_OK);
    // One transform leaves one undo record of the frame.
    EXPECT_EQ(g_frameUndoRecords, frames + 1);
    RECT r{};
    ASSERT_EQ(bitmap->GetBounds(&r, BOUNDS_POINTS), S_OK);
    // Across comes from the negated heights, 100..400 to -400..-100, and down from the old widths,
    // 100..500. The inside point (300, 250) likewise turns into (-250, 300).
    EXPECT_TRUE(r.left == -400 && r.top == 100 && r.right == -100 && r.bottom == 500);
    const POINT turnedIn{-250, 300};
    EXPECT_EQ(bitmap->HitTest(&turnedIn, 0, 0, nullptr), S_OK);
    // A perspective onto a smaller square.
    POINT* c = nullptr;
    ASSERT_EQ(bitmap->GetFramePoints(&c), S_OK);
    // Copied before the call, so the source points keep their values even if c points at the
    // corners that the perspective rewrites.
    const POINT s[4] = {c[0], c[1], c[2], c[3]};
    const POINT d[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Each corner s[i] is to land on d[i], so the box becomes 0 to 10 both ways.
    ASSERT_EQ(bitmap->ApplyPerspective(&s[0], &s[1], &s[2], &s[3], &d[0], &d[1], &d[2], &d[3]), S_OK);
    ASSERT_EQ(bitmap->GetBounds(&r, BOUNDS_POINTS), S_OK);
    EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 10 && r.bottom == 10);

    // The opposite of a blend, which can become curves but takes no perspective.
    EXPECT_EQ(bitmap->Request(OBJREQ_CAN, reinterpret_cast<void*>(OBJCAN_TO_CURVES)), S_FALSE);
    EXPECT_EQ(bitmap->Request(OBJREQ_CAN, reinterpret_cast<void*>(OBJCAN_PERSPECTIVE)), S_OK);
    CLSID tool{};
    EXPECT_EQ(bitmap->GetEditToolCLSID(&tool), S_OK);
    EXPECT_TRUE(tool == CLSID_CFrameEditTool);
}

TEST_F(Bitmaps, Refusals)
{
    IMorObject* bitmap = NewPlaced(CLSID_CBitmapObject);
    POINT frame[4];
    Box(frame, 0, 0, 10, 10);
    ASSERT_EQ(bitmap->SetData(BitmapRecord(frame, {{fill, 5}}).head()), S_OK);
    Bytes shortRecord = BitmapRecord(frame);
    // One byte less than the 68 of the frame section.
    shortRecord.head()->cbSize = 67;
    ExpectRefused(bitmap, shortRecord);
    Bytes far = BitmapRecord(frame, {{pen, 5}});
    // Far past the record's 76 bytes, and so large that adding the 4 bytes of one slot no longer
    // fits a signed 32 bit number. The check must not be fooled by a sum that wraps.
    far.head()->dwRefSlots = 0x7FFFFFFCu;
    ExpectRefused(bitmap, far);
    // A well-formed record with a frame, but of the rectangle's kind.
    ExpectRefused(bitmap, RectRecord(0, 0, 10, 10));
    ExpectShortBufferRefused(bitmap, OBJREC_BITMAP);
    DWORD size = 0;
    // Another kind's size is answered with E_NOTIMPL here, where the group's end bracket gives
    // E_FAIL.
    EXPECT_EQ(bitmap->GetDataSize(OBJREC_OUTLINE, &size, FALSE), E_NOTIMPL);
}

} // namespace
} // namespace kinds_test
