// What every style class shares: names, reference slots and their uses,
// records of other kinds, comparison, the private state and the common part
// of packs.
#include "style_test_util.h"

#include <functional>

using namespace style_test;

namespace {

// The helpers work on the fixture's table. An id from Create belongs to a published style; one
// from Blank belongs to a style that is still private.
class StyleObjects : public TableTest {
protected:
    // A published pen with the given arrows.
    LONG Pen(LONG start = -1, LONG end = -1, COLORREF colour = RGB(1, 2, 3))
    {
        return Create(table, CLSID_CPenStyle, SolidPen(20, colour, start, end));
    }
    // The new arrow starts with one use, its creator's, so a count of 1 in these tests means that
    // no slot refers to it.
    LONG NewArrow() { return Create(table, CLSID_CArrowStyle, Arrow(1.5f)); }

    // A private pen of the caller's, not yet filled.
    IMorStyle* Blank(LONG* id)
    {
        IMorStyle* style = nullptr;
        EXPECT_EQ(table->CreateStyle(CLSID_CPenStyle, id, &style), S_OK);
        return style;
    }

    std::vector<LONG> Slots(IMorStyle* style)
    {
        std::vector<LONG> ids;
        for (UINT i = 0; i < style->GetRefCount(); ++i) {
            // Starts at -2, which is neither an id nor the empty value -1, so a GetRef that wrote
            // nothing would show in the list.
            LONG id = -2;
            style->GetRef(i, &id);
            ids.push_back(id);
        }
        return ids;
    }

    // The two lists are parallel and the count comes from ids, so slots must be at least as long.
    Bytes ApplyStyles(std::vector<LONG> ids, std::vector<DWORD> slots)
    {
        return Packed(
            [&](void* b, UINT n) { return stylePackApplyStyles(b, n, ids.data(), slots.data(), UINT(ids.size())); });
    }
};

TEST_F(StyleObjects, RecordOfAnotherGraphicKindGivesOnlyItsName)
{
    const LONG a = NewArrow();
    Ref<IMorStyle> pen(StyleOf(Pen(a)));
    const Bytes before = PackOf(pen.p);
    // S_FALSE tells the caller that the record was taken only in part: the name is set, the fill's
    // colour is not.
    EXPECT_EQ(pen->Apply(Named(SolidFill(RGB(0, 0, 255)), "Blue").head()), S_FALSE);
    const char* name = nullptr;
    EXPECT_EQ(pen->GetName(&name), S_OK);
    EXPECT_STREQ(name, "Blue");
    // Body and references are the pen's as before.
    Bytes after = PackOf(pen.p);
    // Only the 56 body bytes from 32 to 87 are compared. The header has to differ: the name offset
    // at 28 is 0 without a name, and 96 - 28 = 68 once the pen with one arrow is called Blue.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.data()) + 32, 56),
              std::string(reinterpret_cast<const char*>(before.data()) + 32, 56));
    EXPECT_EQ(Slots(pen.p), (std::vector<LONG>{a}));
    // Kinds that are not graphic styles' are not taken.
    Bytes font = Packed([](void* b, UINT n) { return stylePackFont(b, n, "Arial", 0, 10, 0, 3, -1, -1); });
    EXPECT_EQ(pen->Apply(font.head()), E_NOTIMPL);
}

TEST_F(StyleObjects, ApplyStylesRecordSetsAndDropsSlots)
{
    const LONG a1 = NewArrow(), a2 = NewArrow(), a3 = NewArrow();
    // One pen per case: its slots before the record, the record's pairs, and the slots expected
    // afterwards.
    struct Case {
        const char* what;
        std::vector<LONG> start; // the pen's slots before
        std::vector<LONG> ids;
        std::vector<DWORD> slots;
        std::vector<LONG> after;
    };
    // Emptying the highest filled slot cuts the count to just past the next filled one, so {a1,
    // -1, a2} without slot 2 becomes {a1}. If no filled slot is left, the count stays. A real id
    // in slot 5 grows two slots to six, with -1 between, but an empty id in slot 7 grows nothing.
    const Case cases[] = {
        {"every filled slot emptied: the slots stay", {a1, a2}, {-1, -1}, {0, 1}, {-1, -1}},
        {"the highest filled slot emptied: the slots shrink", {a1, -1, a2}, {-1}, {2}, {a1}},
        {"a slot beyond grows the style", {a1, a2}, {a3}, {5}, {a1, a2, -1, -1, -1, a3}},
        {"an empty id beyond changes nothing", {a1, a2}, {-1}, {7}, {a1, a2}},
        {"pairs in record order", {a1, a2}, {a3, a1}, {0, 1}, {a3, a1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LONG id = -1;
        Ref<IMorStyle> pen(Blank(&id));
        // SetRef does not grow a style, so the slots must exist before they are filled. New slots
        // are empty, which is why the -1 entries are skipped below.
        ASSERT_EQ(pen->SetRefCount(UINT(c.start.size())), S_OK);
        for (UINT i = 0; i < c.start.size(); ++i)
            if (c.start[i] != -1) {
                ASSERT_EQ(pen->SetRef(i, c.start[i]), S_OK);
            }
        // S_FALSE is the answer even when slots changed, because the record carries no body to
        // apply; a refused record gives E_INVALIDARG.
        EXPECT_EQ(pen->Apply(ApplyStyles(c.ids, c.slots).head()), S_FALSE);
        EXPECT_EQ(Slots(pen.p), c.after);
        // The pen is held by the table's use and by the Ref. Both must go before the arrows'
        // counts can be back at 1 after the loop.
        EXPECT_EQ(table->ReleaseStyle(id), S_OK);
    }
    // Every slot's use went back with the pens.
    for (LONG arrow : {a1, a2, a3}) EXPECT_EQ(Uses(table, arrow), 1);
}

TEST_F(StyleObjects, ReferenceSlotsCountUses)
{
    const LONG a = NewArrow(), b = NewArrow();
    LONG id = -1;
    Ref<IMorStyle> pen(Blank(&id));
    ASSERT_EQ(pen->SetRefCount(2), S_OK);
    EXPECT_EQ(pen->SetRef(0, a), S_OK);
    EXPECT_EQ(Uses(table, a), 2);
    EXPECT_EQ(pen->SetRef(0, a), S_FALSE); // already there: no second use
    EXPECT_EQ(Uses(table, a), 2);
    EXPECT_EQ(pen->SetRef(0, b), S_OK); // replaced: a loses its use
    EXPECT_EQ(Uses(table, a), 1);
    EXPECT_EQ(Uses(table, b), 2);
    // Two slots mean indexes 0 and 1. Index 2 is refused here, whereas an apply-styles record
    // would grow the style.
    EXPECT_EQ(pen->SetRef(2, a), E_INVALIDARG);
    LONG slot = 0;
    // Reading past the last slot succeeds and gives the empty id. The variable starts at 0 so that
    // the -1 must have been written by the call.
    EXPECT_EQ(pen->GetRef(9, &slot), S_OK);
    EXPECT_EQ(slot, -1);
    // An id that names nothing is not stored.
    EXPECT_TRUE(FAILED(pen->SetRef(1, 4000)));
    EXPECT_EQ(Slots(pen.p), (std::vector<LONG>{b, -1}));
    // Shrinking gives the dropped slots' uses back.
    EXPECT_EQ(pen->SetRefCount(0), S_OK);
    EXPECT_EQ(Uses(table, b), 1);
    // One above the limit is refused, so kMaxStyleRefSlots is itself the largest count a caller
    // may hope for.
    EXPECT_EQ(pen->SetRefCount(kMaxStyleRefSlots + 1), E_INVALIDARG);
}

TEST_F(StyleObjects, NoStyleReachesItself)
{
    // Resolving, comparing and the table's use test walk the references; a
    // record that closes a cycle would send them round for ever.
    const LONG a = NewArrow();
    // The pen already refers to the arrow, so any reference from the arrow to the pen would close
    // the cycle.
    const LONG pen = Pen(a);
    Ref<IMorStyle> arrow(StyleOf(a));
    EXPECT_EQ(arrow->Apply(ApplyStyles({pen}, {0}).head()), E_INVALIDARG);
    // The refusal comes before the slots grow; otherwise an empty slot would be left behind.
    EXPECT_EQ(arrow->GetRefCount(), 0u);
    EXPECT_EQ(arrow->Apply(ApplyStyles({a}, {0}).head()), E_INVALIDARG);
    // Slot 0 must exist, or SetRef would be refused for its index and say nothing about the cycle.
    ASSERT_EQ(arrow->SetRefCount(1), S_OK);
    EXPECT_EQ(arrow->SetRef(0, pen), E_INVALIDARG);
    // The used style comes first and its possible user second, so only this order gives 1.
    EXPECT_EQ(table->IsStyleUsedBy(a, pen), 1);
    EXPECT_EQ(table->IsStyleUsedBy(pen, a), 0);
}

TEST_F(StyleObjects, CompareLooksAtClassNameReferencesAndData)
{
    const LONG a = NewArrow();
    struct Case {
        const char* what;
        Bytes first, second;
        // A reference to a GUID, not a copy, so each case has to name a CLSID object that outlives
        // the array, as the global constants do.
        REFCLSID secondClass;
        HRESULT expected;
    };
    const Case cases[] = {
        {"unnamed with equal data", SolidPen(5, 1), SolidPen(5, 1), CLSID_CPenStyle, S_OK},
        {"one name with equal data", Named(SolidPen(5, 1), "P"), Named(SolidPen(5, 1), "P"), CLSID_CPenStyle, S_OK},
        {"different names", Named(SolidPen(5, 1), "P"), Named(SolidPen(5, 1), "Q"), CLSID_CPenStyle, S_FALSE},
        {"named and unnamed", Named(SolidPen(5, 1), "P"), SolidPen(5, 1), CLSID_CPenStyle, S_FALSE},
        {"different references", SolidPen(5, 1, a), SolidPen(5, 1), CLSID_CPenStyle, S_FALSE},
        {"different widths", SolidPen(5, 1), SolidPen(6, 1), CLSID_CPenStyle, S_FALSE},
        {"different classes", SolidFill(1, STYLEREC_FILL), SolidFill(1, STYLEREC_TRANSPARENCY), CLSID_CFillStyle2,
         S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first style's class follows from its record's kind. The second is given by the case,
        // because the last one sets two fill classes with the same colour against each other.
        REFCLSID firstClass = c.first.head()->dwKind == STYLEREC_FILL ? CLSID_CFillStyle : CLSID_CPenStyle;
        Ref<IMorStyle> x(StyleOf(Create(table, firstClass, c.first)));
        Ref<IMorStyle> y(StyleOf(Create(table, c.secondClass, c.second)));
        ASSERT_TRUE(x.p && y.p);
        EXPECT_EQ(x->Compare(y.p), c.expected);
        // The comparison must give the same answer from either side, so each pair is tried both
        // ways.
        EXPECT_EQ(y->Compare(x.p), c.expected);
    }
    // A private style equals none.
    LONG id = -1;
    Ref<IMorStyle> fresh(Blank(&id));
    ASSERT_EQ(fresh->Apply(SolidPen(5, 1).head()), S_OK);
    Ref<IMorStyle> published(StyleOf(Pen(-1, -1, 1)));
    EXPECT_EQ(fresh->Compare(published.p), S_FALSE);
    EXPECT_EQ(published->Compare(fresh.p), S_FALSE);
    EXPECT_EQ(fresh->Compare(nullptr), E_INVALIDARG);
}

TEST_F(StyleObjects, PrivateStateNeedsTheOnlyUser)
{
    LONG id = -1;
    Ref<IMorStyle> pen(Blank(&id));
    EXPECT_TRUE(pen->IsPrivate());
    // Asking for the state the style already has changes nothing and gives S_FALSE.
    EXPECT_EQ(pen->SetPrivate(TRUE), S_FALSE);
    ASSERT_EQ(table->AddRefStyle(id), S_OK);
    // The use added above makes two. Publishing is refused until the id is back to its one user,
    // and then the same call succeeds.
    EXPECT_EQ(pen->SetPrivate(FALSE), E_UNEXPECTED);
    ASSERT_EQ(table->ReleaseStyle(id), S_OK);
    EXPECT_EQ(pen->SetPrivate(FALSE), S_OK);
    EXPECT_FALSE(pen->IsPrivate());
}

TEST_F(StyleObjects, PackedNameFollowsTheCountedPart)
{
    const LONG a = NewArrow();
    Ref<IMorStyle> pen(StyleOf(Create(table, CLSID_CPenStyle, Named(SolidPen(7, 0, -1, a), "Thin"))));
    UINT size = 0;
    ASSERT_EQ(pen->GetPackSize(0, &size), S_OK);
    // The fixed pen takes 88 bytes, its one reference 4 for the id and 4 for the slot, and Thin 5
    // with its terminator: 101 in all.
    EXPECT_EQ(size, 88u + 8u + 5u);
    Bytes packed = PackOf(pen.p);
    EXPECT_EQ(packed.head()->cbSize, 96u); // the name is not counted
    EXPECT_EQ(packed.head()->nRecordId, -1);
    // The name offset counts from its own place at byte 28, not from the start of the record: 28 +
    // 68 = 96, where the name begins.
    EXPECT_EQ(packed.at<DWORD>(28), 96u - 28u);
    EXPECT_STREQ(reinterpret_cast<const char*>(packed.data() + 96), "Thin");
    EXPECT_EQ(packed.at<LONG>(packed.head()->dwRefIds), a);
    // The empty start slot is not packed. The only pair keeps slot number 1, so the arrow stays at
    // the pen's end when the record is applied.
    EXPECT_EQ(packed.at<DWORD>(packed.head()->dwRefSlots), 1u);
}

TEST_F(StyleObjects, PackRefusesAShortBuffer)
{
    Ref<IMorStyle> pen(StyleOf(Create(table, CLSID_CPenStyle, Named(SolidPen(7, 0), "Thin"))));
    UINT size = 0;
    ASSERT_EQ(pen->GetPackSize(0, &size), S_OK);
    Bytes buffer(size);
    // The pattern makes any write by the refused call visible; a buffer one byte short must be
    // left wholly as it was.
    std::memset(buffer.data(), 0x5A, size);
    EXPECT_EQ(pen->Pack(0, size - 1, buffer.head()), E_INVALIDARG);
    for (UINT i = 0; i < size; ++i) ASSERT_EQ(buffer.data()[i], 0x5A) << i;
    // The first argument names the record kind wanted: 0 takes the style's own, STYLEREC_PEN says
    // the same outright, and another kind is refused.
    EXPECT_EQ(pen->Pack(STYLEREC_FILL, size, buffer.head()), E_INVALIDARG);
    EXPECT_EQ(pen->Pack(0, size, nullptr), E_INVALIDARG);
    EXPECT_EQ(pen->Pack(STYLEREC_PEN, size, buffer.head()), S_OK);
}

TEST_F(StyleObjects, RefusedRecordChangesNothing)
{
    const LONG a = NewArrow();
    Ref<IMorStyle> pen(StyleOf(Create(table, CLSID_CPenStyle, Named(SolidPen(7, 0, a), "Kept"))));
    const Bytes before = PackOf(pen.p);
    // The arrow has two uses here, its creator's and the pen's.
    const LONG uses = Uses(table, a);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
    };
    // Each change breaks one rule of an otherwise good record. The overlapping name, for example,
    // has offset 8, which counted from byte 28 is byte 36, inside the body at 32 to 87. Id 7777 is
    // well formed and fails only because the table has no such style.
    const Case cases[] = {
        {"ids outside the size", [](Bytes& r) { r.head()->dwRefIds = 0x7FFFFFF0; }},
        {"a slot far beyond", [](Bytes& r) { r.at<DWORD>(r.head()->dwRefSlots) = 1u << 30; }},
        {"an id the table does not hold", [](Bytes& r) { r.at<LONG>(r.head()->dwRefIds) = 7777; }},
        {"a body size of 52", [](Bytes& r) { r.at<DWORD>(32) = 52; }},
        {"a size below the body", [](Bytes& r) { r.head()->cbSize = 60; }},
        {"a name overlapping the body", [](Bytes& r) { r.at<DWORD>(28) = 8; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Width, colour, name and slot all differ from the kept pen's, so a record applied in part
        // would show in the pack or in the arrow's uses.
        Bytes record = Named(SolidPen(99, RGB(255, 0, 0), -1, a), "Other");
        c.spoil(record);
        EXPECT_EQ(pen->Apply(record.head()), E_INVALIDARG);
        EXPECT_EQ(PackOf(pen.p), before);
        EXPECT_EQ(Uses(table, a), uses);
    }
}

TEST_F(StyleObjects, StyleWithoutTable)
{
    IMorStyle* loose = nullptr;
    // Created directly, the style belongs to no table; the Ref below takes over the reference
    // returned here.
    ASSERT_EQ(KmfCreateInstance(CLSID_CPenStyle, nullptr, CLSCTX_INPROC_SERVER, IID_IMorStyle,
                                reinterpret_cast<void**>(&loose)),
              S_OK);
    Ref<IMorStyle> pen(loose);
    GUID category{};
    // The category can be told only once a table is set, as the same call shows at the end of the
    // test.
    EXPECT_EQ(pen->GetCategory(&category), E_UNEXPECTED);
    EXPECT_EQ(pen->SetStyleTable(nullptr), E_INVALIDARG);
    EXPECT_EQ(pen->Apply(SolidPen(1, 0).head()), S_OK);
    EXPECT_EQ(pen->Apply(SolidPen(1, 0, 10).head()), E_UNEXPECTED); // references need a table
    CLSID clsid{};
    EXPECT_EQ(pen->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_CPenStyle);
    EXPECT_EQ(pen->Reserved(nullptr), E_NOTIMPL);
    ASSERT_EQ(pen->SetStyleTable(table), S_OK);
    EXPECT_EQ(pen->GetCategory(&category), S_OK);
    EXPECT_EQ(category, STYLECAT_GRAPHIC);
}

TEST_F(StyleObjects, DescriptionIsTheStylesOwn)
{
    const LONG a = NewArrow();
    Ref<IMorStyle> pen(StyleOf(Create(table, CLSID_CPenStyle, Named(SolidPen(7, 0, a, -1), "Own"))));
    tagMORSTYLEDESC* description = nullptr;
    ASSERT_EQ(pen->GetDescription(&description), S_OK);
    EXPECT_STREQ(description->lpszName, "Own");
    // The pen was given a start arrow and no end arrow, so the description lists one reference.
    ASSERT_EQ(description->nRefs, 1u);
    EXPECT_EQ(description->lpRefs[0], a);
    EXPECT_EQ(static_cast<tagMORPENRECORDDATA*>(description->lpData)->nWidth, 7);
    ASSERT_EQ(pen->SetName("Renamed"), S_OK);
    // Read through the pointer fetched before the rename: the description is the style's live
    // state, not a copy, and changes under whoever holds it.
    EXPECT_STREQ(description->lpszName, "Renamed");
    ASSERT_EQ(pen->SetName(nullptr), S_OK);
    // Starts non-null so that the test sees GetName set it to null for a style without a name.
    const char* name = "x";
    EXPECT_EQ(pen->GetName(&name), S_FALSE);
    EXPECT_EQ(name, nullptr);
}

} // namespace
