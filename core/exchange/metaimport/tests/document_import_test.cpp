// Whole imports into a real document through its command processor: a
// metafile record makes one group of objects with their styles and one
// undo entry that takes the whole picture back; records whose sizes
// disagree make nothing.
#include "import_fixture.h"
#include "stream_test_util.h"

#include "kmf/internal/document/command_processor.h"
#include "kmf/exchange/metaimport_install.h"
#include "kmf/interfaces/undo.h"
#include "kmf/records/objects.h"

namespace mfi_test {
namespace {

class DocumentImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        stream_test::InstallEverything();
        kmf::InstallMetafileImportServices();
        doc = stream_test::NewDocument(1);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(kmf::stream::CreateCommandProcessor(doc, &processor), S_OK);
        ASSERT_EQ(processor->CreateContext(&context, 0), S_OK);
        ASSERT_EQ(doc->GetUndoManager(&undo), S_OK);
        undo->Flush(0);
    }
    void TearDown() override
    {
        if (undo) undo->Release();
        if (processor) {
            processor->FreeContext(context);
            processor->Release();
        }
        if (doc) doc->Release();
    }
    HRESULT Execute(std::vector<DWORD>& record)
    {
        return processor->Execute(reinterpret_cast<tagMORTRANSPORTHEADER*>(record.data()), 0, context);
    }
    std::vector<DWORD> KindsOnPage()
    {
        std::vector<DWORD> out;
        for (CAbsObject* o : stream_test::ObjectsOf(doc, 1)) out.push_back(stream_test::DataOf(o).kind());
        return out;
    }

    IMorDocument* doc = nullptr;
    IMorCommandProcessor* processor = nullptr;
    void* context = nullptr;
    IMorUndoManager* undo = nullptr;
};

std::vector<uint8_t> ThreeShapes()
{
    EmfWriter w = StyledPicture(true);
    w.add(EMR_RECTANGLE, {10, 10, 200, 100});
    w.add(EMR_ELLIPSE, {300, 300, 500, 400});
    w.addBytes(EMR_POLYLINE, PolyBody({{0, 0}, {100, 50}, {200, 0}}));
    return w.finish();
}

TEST_F(DocumentImport, OneImportIsOneGroupAndOneUndoEntry)
{
    const std::vector<DWORD> before = KindsOnPage();
    std::vector<DWORD> record = MetafileRecord(ThreeShapes(), true, RECT{1000, 2000, 11000, 12000});
    ASSERT_EQ(Execute(record), S_OK);
    std::vector<DWORD> after = KindsOnPage();
    ASSERT_EQ(after.size(), before.size() + 5);
    const std::vector<DWORD> made(after.end() - 5, after.end());
    EXPECT_EQ(made,
              (std::vector<DWORD>{OBJREC_GROUP, OBJREC_RECTANGLE, OBJREC_ELLIPSE, OBJREC_OUTLINE, OBJREC_GROUP_END}));

    // The rectangle lies where the frame puts it (ten units per logical unit).
    const std::vector<CAbsObject*> objects = stream_test::ObjectsOf(doc, 1);
    const stream_test::Bytes rect = stream_test::DataOf(objects[objects.size() - 4]);
    stream_test::Bytes copy = rect;
    ASSERT_EQ(copy.kind(), static_cast<DWORD>(OBJREC_RECTANGLE));
    EXPECT_EQ(copy.at<LONG>(36), 1100);
    EXPECT_EQ(copy.at<LONG>(40), 2100);
    EXPECT_EQ(copy.at<LONG>(52), 3000);
    EXPECT_EQ(copy.at<LONG>(56), 3000);

    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(KindsOnPage(), before) << "one undo takes the whole picture back";
    EXPECT_EQ(undo->Undo(), S_FALSE) << "and it was the only entry";
    ASSERT_EQ(undo->Redo(), S_OK);
    EXPECT_EQ(KindsOnPage().size(), before.size() + 5);
}

TEST_F(DocumentImport, AWindowsMetafileImportsAsOneGroupToo)
{
    HDC dc = CreateMetaFileA(nullptr);
    Rectangle(dc, 10, 10, 200, 100);
    Ellipse(dc, 300, 300, 500, 400);
    HMETAFILE wmf = CloseMetaFile(dc);
    std::vector<uint8_t> bits(GetMetaFileBitsEx(wmf, 0, nullptr));
    GetMetaFileBitsEx(wmf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(wmf);
    const size_t before = KindsOnPage().size();
    std::vector<DWORD> record = MetafileRecord(bits, false, RECT{0, 0, 5000, 4000});
    ASSERT_EQ(Execute(record), S_OK);
    const std::vector<DWORD> after = KindsOnPage();
    ASSERT_EQ(after.size(), before + 4);
    EXPECT_EQ(std::vector<DWORD>(after.end() - 4, after.end()),
              (std::vector<DWORD>{OBJREC_GROUP, OBJREC_RECTANGLE, OBJREC_ELLIPSE, OBJREC_GROUP_END}));
    ASSERT_EQ(undo->Undo(), S_OK);
    EXPECT_EQ(KindsOnPage().size(), before);
    EXPECT_EQ(undo->Undo(), S_FALSE);
}

TEST_F(DocumentImport, RecordsWhoseSizesDisagreeMakeNothing)
{
    const size_t before = KindsOnPage().size();
    const std::vector<uint8_t> bits = ThreeShapes();
    std::vector<DWORD> record = MetafileRecord(bits, true, RECT{0, 0, 5000, 4000});
    std::vector<DWORD> shorter = record;
    shorter[0] -= 4; // the record's size no longer covers the bits it says
    EXPECT_EQ(Execute(shorter), E_INVALIDARG);
    std::vector<DWORD> lying = record;
    // The picture's own size word (nBytes at 48 of the bits) says less than
    // the record carries. (Saying more is a picture cut short, which is
    // imported as far as it goes.)
    lying[23 + 12] -= 4;
    EXPECT_EQ(Execute(lying), E_INVALIDARG);
    EXPECT_EQ(KindsOnPage().size(), before);
    EXPECT_EQ(undo->Undo(), S_FALSE);
}

} // namespace
} // namespace mfi_test
