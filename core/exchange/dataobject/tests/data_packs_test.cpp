// The style ids of a data pack: its reference array, the ids nested in text
// and table bodies, the callback's answers, and the use counts of a real
// document's styles.
#include <gtest/gtest.h>

#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/styles.h"
#include "kmf/records/objects.h"
#include "kmf/text/style_records.h"
#include "kmf/text/style_transport.h"
#include "kmf/text/text_data.h"
#include "stream_test_util.h"

#include <cstring>
#include <vector>

using namespace stream_test;

namespace {

struct Walk {
    std::vector<LONG> seen;
    LONG shift = 1000;
    size_t failAt = ~size_t{0};
    HRESULT answer = S_OK;
};

HRESULT Visit(LONG id, LONG* newId, void* user)
{
    auto& walk = *static_cast<Walk*>(user);
    EXPECT_EQ(*newId, id);
    if (walk.seen.size() == walk.failAt) return E_ABORT;
    walk.seen.push_back(id);
    *newId = id + walk.shift;
    return walk.answer;
}

std::vector<LONG> Ids(Bytes& pack)
{
    Walk walk;
    walk.shift = 0;
    EXPECT_GE(KmfDataPackEnumStyles(pack.head(), &Visit, &walk), S_OK);
    return walk.seen;
}

// A text style pack: one paragraph of the given style with one run of the
// given font.
Bytes TextPack(LONG paragraph, LONG font)
{
    tagMORTEXTDATA* block = textDataAlloc(1, 1, 2);
    textDataAlloc_AssignParagraph(block, 0, 1);
    textDataAlloc_AssignStage(block, 0, 0, 2);
    textDataParagraph(block, 0)->nStyle = paragraph;
    tagMORTEXTRUN* run = textDataRun(block, 0, 0);
    run->nFont = font;
    std::memcpy(textDataChars(block, run), u"Hi", 4);
    Bytes pack(sizeof(tagMORSTYLEHEADER) + block->cbSize);
    pack.head()->cbSize = pack.size;
    pack.head()->dwKind = STYLEREC_TEXT | TRANSPORT_BODY_IDS;
    pack.head()->nRecordId = -1;
    std::memcpy(pack.data() + sizeof(tagMORSTYLEHEADER), block, block->cbSize);
    textDataFree(block);
    return pack;
}

// The walk reads text bodies through the styles' readers, which the
// document's installers hand the model.
class DataPacks : public ::testing::Test {
protected:
    static void SetUpTestSuite() { InstallEverything(); }
};

TEST_F(DataPacks, TheArrayIsWalkedAndTheReplacementsStay)
{
    Bytes rect = RectRecord(0, 0, 10, 10, {{30, STYLEKIND_FILL}, {-1, STYLEKIND_PEN}, {31, STYLEKIND_SHADOW}});
    Walk walk;
    walk.answer = S_FALSE;
    // The last answer is the walk's.
    EXPECT_EQ(KmfDataPackEnumStyles(rect.head(), &Visit, &walk), S_FALSE);
    EXPECT_EQ(walk.seen, (std::vector<LONG>{30, 31}));
    EXPECT_EQ(Ids(rect), (std::vector<LONG>{1030, 1031}));

    Bytes bare = RectRecord(0, 0, 10, 10);
    EXPECT_EQ(KmfDataPackEnumStyles(bare.head(), &Visit, &walk), S_OK);
    EXPECT_EQ(KmfDataPackEnumStyles(nullptr, &Visit, &walk), E_INVALIDARG);
}

TEST_F(DataPacks, TextAndTableBodiesAreWalkedAfterTheArray)
{
    Bytes text = TextPack(40, 41);
    Walk walk;
    ASSERT_EQ(KmfDataPackEnumStyles(text.head(), &Visit, &walk), S_OK);
    EXPECT_EQ(walk.seen, (std::vector<LONG>{40, 41}));
    EXPECT_EQ(Ids(text), (std::vector<LONG>{1040, 1041}));

    // Lines first (rows, then columns), then every cell's four ids.
    Bytes table = TableRecord(2, 2, 30, 31, {{5, STYLEKIND_FILL}}, 32);
    walk = Walk{};
    ASSERT_EQ(KmfDataPackEnumStyles(table.head(), &Visit, &walk), S_OK);
    EXPECT_EQ(walk.seen, (std::vector<LONG>{5, 31, 30, 32, 30, 30, 30}));
}

TEST_F(DataPacks, AWalkEndsWhereTheCallbackFailsOrTheKindHasNoWalker)
{
    Bytes table = TableRecord(1, 1, 30, 31, {{5, STYLEKIND_FILL}});
    Walk walk;
    walk.failAt = 1;
    EXPECT_EQ(KmfDataPackEnumStyles(table.head(), &Visit, &walk), E_ABORT);
    EXPECT_EQ(walk.seen, (std::vector<LONG>{5}));

    // A composite pack of a kind without a walker: the array, then the error.
    Bytes odd = RectRecord(0, 0, 10, 10, {{7, STYLEKIND_FILL}});
    odd.head()->dwKind |= TRANSPORT_BODY_IDS;
    walk = Walk{};
    EXPECT_EQ(KmfDataPackEnumStyles(odd.head(), &Visit, &walk), E_UNEXPECTED);
    EXPECT_EQ(walk.seen, (std::vector<LONG>{7}));
    EXPECT_EQ(odd.head()->dwKind & TRANSPORT_BODY_IDS, TRANSPORT_BODY_IDS);

    // Arrays and bodies that reach outside the pack are not walked.
    Bytes wild = RectRecord(0, 0, 10, 10, {{7, STYLEKIND_FILL}});
    wild.head()->nRefs = 0x40000000;
    walk = Walk{};
    EXPECT_EQ(KmfDataPackEnumStyles(wild.head(), &Visit, &walk), E_INVALIDARG);
    EXPECT_TRUE(walk.seen.empty());
    Bytes cut = TextPack(40, 41);
    cut.head()->cbSize -= 4;
    EXPECT_EQ(KmfDataPackEnumStyles(cut.head(), &Visit, &walk), E_INVALIDARG);
}

class DataPackUses : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallEverything();
        doc = NewDocument(1);
        ASSERT_EQ(styleCreateSolidFill(&fill, doc, RGB(1, 2, 3), STYLEREC_FILL, FALSE), S_OK);
        ASSERT_EQ(doc->GetStyleTable(&styles), S_OK);
    }
    void TearDown() override
    {
        if (styles) styles->Release();
        if (doc) doc->Release();
    }
    LONG Uses()
    {
        IMorStyle* style = nullptr;
        EXPECT_EQ(styles->GetStyle(fill, reinterpret_cast<void**>(&style), IID_IMorStyle), S_OK);
        if (!style) return -1;
        const LONG uses = style->GetUseCount();
        style->Release();
        return uses;
    }
    IMorDocument* doc = nullptr;
    IMorStyleTable* styles = nullptr;
    LONG fill = -1;
};

TEST_F(DataPackUses, EachNamedStyleGainsAndLosesOneUse)
{
    Bytes table = TableRecord(1, 2, fill, -1, {{fill, STYLEKIND_FILL}});
    const LONG before = Uses();
    ASSERT_EQ(KmfDataPackAddStyleRef(table.head(), doc), S_OK);
    // Once for the array, once for each of the two cells.
    EXPECT_EQ(Uses(), before + 3);
    ASSERT_EQ(KmfDataPackReleaseStyleRef(table.head(), doc), S_OK);
    EXPECT_EQ(Uses(), before);
    EXPECT_EQ(table.at<LONG>(table.head()->dwRefIds), fill);
    EXPECT_EQ(KmfDataPackAddStyleRef(table.head(), nullptr), E_INVALIDARG);
}

} // namespace
