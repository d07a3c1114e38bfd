// Pictures through the core library, with the core's pictures faked
// through the library's bridge, and preview bitmaps.
#include "core_bridge.h"
#include "fake_vector_core.h"
#include "kvl32c.h"
#include "wmf_fixtures.h"

#include "kbl32c.h"
#include "win/gdi.h"
#include "win/metafile.h"
#include "win/module.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <cstring>

using namespace kvl_test;
using kvl_fake_core::GetLog;

namespace {

// Each test runs against the fake core: the bridge goes in before KVLInitLibraries and comes out
// after KVLFreeLibraries, so the library never holds the core without it. Images loaded through
// Load are deleted in TearDown, where the live picture count then has to be 0.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TempFolder("core");
        kvl_fake_core::Install();
        // The reset keeps the count of live pictures, so one leaked by an earlier test still shows
        // in TearDown.
        kvl_fake_core::ResetLog();
        ASSERT_EQ(KVLInitLibraries(), 1);
        // The fake import only records the path and never reads the file, so the three bytes carry
        // no meaning.
        WriteBytes(P("drawing.cdr"), {1, 2, 3});
    }
    void TearDown() override
    {
        // The images have to go first: a loaded image holds a core picture, and the count below
        // would otherwise not be 0.
        for (short h : handles) KVLDeleteImage(h);
        EXPECT_EQ(GetLog().pictures, 0) << "every core picture was released";
        EXPECT_EQ(KVLFreeLibraries(), 1) << "the last call frees the core library";
        kvl_fake_core::Uninstall();
    }
    short Load(const std::string& path)
    {
        const short h = KVLLoadImage(path.c_str(), 0);
        // A failed load gives 0 and is not remembered, so tests can use Load for expected failures
        // too.
        if (h) handles.push_back(h);
        return h;
    }
    std::string P(const char* name) const { return folder + "/" + name; }
    std::string folder;
    std::vector<short> handles;
};

TEST_F(CoreTest, ImportAnswers)
{
    const short h = Load(P("drawing.cdr"));
    ASSERT_NE(h, 0);
    EXPECT_EQ(GetLog().imports, 1);
    EXPECT_EQ(GetLog().lastPath, P("drawing.cdr"));
    EXPECT_EQ(GetLog().pictures, 1);
    // The fake page is 20000 wide, so 299 shows that a core image does not report its page extent
    // as its width.
    EXPECT_EQ(KVLWidth(h), 299);
    EXPECT_EQ(KVLDeleteImage(h), 1);
    // The last load below gets number 1 again; with the old entry kept, TearDown would delete that
    // handle twice.
    handles.clear();
    EXPECT_EQ(GetLog().pictures, 0);

    struct Case {
        HRESULT answer;
        bool noClass;
    };
    // 1 is a success code in COM terms, yet the load must fail: only the answer 0 counts as an
    // import. In the third case the import would succeed, but the class object is refused before
    // it is reached.
    for (const Case c : {Case{1, false}, Case{E_FAIL, false}, Case{0, true}}) {
        GetLog().importAnswer = c.answer;
        GetLog().noClassObject = c.noClass;
        EXPECT_EQ(Load(P("drawing.cdr")), 0) << c.answer;
        // With the first two answers a picture already exists when the import is refused, so the
        // count of 0 shows that the failing path releases it.
        EXPECT_EQ(GetLog().pictures, 0);
    }
    GetLog().importAnswer = 0;
    GetLog().noClassObject = false;
    EXPECT_EQ(Load(P("drawing.cdr")), 1) << "failed loads took no handle";
}

TEST_F(CoreTest, DrawingAndMetafiles)
{
    const short h = Load(P("drawing.cdr"));
    ASSERT_NE(h, 0);
    const short target = KBLCreateImage(200, 100, 24);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, KBLGetBitmap(target));
    EXPECT_EQ(KVLStretchDraw(dc, 10, 20, 110, 70, h), 1);
    SelectObject(dc, old);
    DeleteDC(dc);
    KBLDeleteImage(target);
    EXPECT_EQ(GetLog().draws, 1);
    EXPECT_EQ(GetLog().lastPage, 1);
    // RECT is four integers without padding, so comparing the bytes compares the coordinates.
    const RECT drawn{10, 20, 110, 70};
    EXPECT_EQ(std::memcmp(&GetLog().lastTarget, &drawn, sizeof(RECT)), 0);
    EXPECT_EQ(GetLog().lastSource.right, 20000) << "the page extent is the source";
    const DWORD drawDevice[4] = {1, 1, 6, 0x20004};
    EXPECT_EQ(std::memcmp(GetLog().lastDeviceType, drawDevice, sizeof drawDevice), 0);

    // An hMF of -1 marks a question about the size only. The other fields start at -1 as well, so
    // the checks below show that each one was written.
    METAFILEPICT size{-1, -1, -1, reinterpret_cast<HMETAFILE>(-1)};
    ASSERT_EQ(KVLGetMetafile(&size, h), 1);
    EXPECT_EQ(size.hMF, nullptr);
    EXPECT_EQ(size.mm, MM_ANISOTROPIC);
    // The answer is a proportion and not a physical size: the fake page of 20000 x 10000 is 2:1,
    // and 32000 x 16000 keeps that ratio.
    EXPECT_EQ(size.xExt, 32000);
    EXPECT_EQ(size.yExt, 16000);
    EXPECT_EQ(GetLog().metafiles, 0) << "a size question makes no metafile";

    METAFILEPICT mfp{};
    ASSERT_EQ(KVLGetMetafile(&mfp, h), 1);
    ASSERT_NE(mfp.hMF, nullptr);
    // With a real metafile the extents are the fake's own: 20000 document units / 10 = 2000
    // hundredths of a millimetre.
    EXPECT_EQ(mfp.xExt, 2000);
    // The last two words differ from the 6 and 0x20004 of the drawing call, so drawing and
    // metafile requests each pass their own device record.
    const DWORD metaDevice[4] = {1, 1, 4, 0};
    EXPECT_EQ(std::memcmp(GetLog().lastDeviceType, metaDevice, sizeof metaDevice), 0);
    DeleteMetaFile(mfp.hMF);

    // An empty page has no proportion: the size question answers 0 x 0.
    GetLog().extent = RECT{0, 0, 0, 5000};
    // Only the width is 0 here, the height being 5000, and still both extents must come back as 0
    // in place of the -1 they start with.
    METAFILEPICT empty{-1, -1, -1, reinterpret_cast<HMETAFILE>(-1)};
    ASSERT_EQ(KVLGetMetafile(&empty, h), 1);
    EXPECT_EQ(empty.xExt, 0);
    EXPECT_EQ(empty.yExt, 0);
}

TEST_F(CoreTest, SavingACoreImageGoesThroughItsMetafile)
{
    const short h = Load(P("drawing.cdr"));
    ASSERT_NE(h, 0);
    ASSERT_EQ(KVLSaveImage(h, P("out.wmf").c_str(), 1010, 0), 1);
    EXPECT_EQ(GetLog().metafiles, 1);
    const auto bytes = ReadBytes(P("out.wmf"));
    // 22 bytes is the length of the placeable header, which the next check reads from.
    ASSERT_GE(bytes.size(), 22u);
    // The right edge of the box is the little-endian word at 10. The fake's 2000 hundredths of a
    // millimetre are 20 mm, and 20 / 25.4 * 1000 = 787.4, stored as 787.
    EXPECT_EQ(bytes[10] | bytes[11] << 8, 787) << "20 mm at 1000 units per inch";
}

TEST_F(CoreTest, WithoutTheDocumentInterfaceNothingIsDrawn)
{
    const short h = Load(P("drawing.cdr"));
    ASSERT_NE(h, 0);
    // The picture looks at this flag on each QueryInterface, so setting it after the load still
    // affects the loaded picture.
    GetLog().noDocumentInterface = true;
    HDC dc = CreateCompatibleDC(nullptr);
    // The call answers 1 even so; only the draw count tells that nothing reached the picture.
    EXPECT_EQ(KVLStretchDraw(dc, 0, 0, 10, 10, h), 1);
    DeleteDC(dc);
    EXPECT_EQ(GetLog().draws, 0);
}

TEST_F(CoreTest, UseCountAndTheLastFree)
{
    // SetUp made the first call, so this is the second. The free below pairs with it and leaves
    // the last one to TearDown.
    EXPECT_EQ(KVLInitLibraries(), 2);
    EXPECT_EQ(KVLFreeLibraries(), 1) << "earlier calls only lower the count";
    EXPECT_NE(Load(P("drawing.cdr")), 0) << "the core is still loaded";
}

// This test stays outside the fixture because KVLInitLibraries must not be called: a bridge in
// place is not enough, and the load fails before the import is asked.
TEST(CoreMissingTest, ImportFailsWithoutTheCore)
{
    kvl_fake_core::Install();
    kvl_fake_core::ResetLog();
    const std::string folder = TempFolder("nocore");
    WriteBytes(folder + "/a.cdr", {1});
    EXPECT_EQ(KVLLoadImage((folder + "/a.cdr").c_str(), 0), 0);
    EXPECT_EQ(GetLog().imports, 0);
    kvl_fake_core::Uninstall();
}

TEST(CoreDefaultsTest, TheBridgeImportsThroughTheDocumentsDataTransfer)
{
    // The bridge's own import is the document's insertion of the file: a
    // document that cannot insert files gives no picture, and it is released
    // again.
    kvl_fake_core::InstallClassObjectOnly();
    kvl_fake_core::ResetLog();
    ASSERT_EQ(KVLInitLibraries(), 1);
    const std::string folder = TempFolder("defaults");
    WriteBytes(folder + "/a.cdr", {1});
    EXPECT_EQ(KVLLoadImage((folder + "/a.cdr").c_str(), 0), 0);
    // The fake's import is not in this bridge, so the counter cannot move; the refusal itself
    // shows in the 0 handle above.
    EXPECT_EQ(GetLog().imports, 0);
    EXPECT_EQ(GetLog().pictures, 0);
    EXPECT_EQ(KVLFreeLibraries(), 1);
    kvl_fake_core::Uninstall();
}

// ---- previews ----------------------------------------------------------------------------------

QImage CoreImageOf(short image)
{
    const int w = KBLWidth(image), h = KBLHeight(image);
    QImage out(w, h, QImage::Format_RGB32);
    const auto* bits = KBLGetBits(image);
    // Rows of a 24-bit bitmap are padded to a multiple of four bytes: a width of 50 gives 150
    // bytes, rounded up to 152.
    const int stride = (w * 3 + 3) & ~3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The rows are stored bottom up and the pixels as blue, green, red. With a height of
            // 50, y = 0 reads stored row 49.
            const uint8_t* p = bits + (h - 1 - y) * stride + x * 3;
            out.setPixel(x, y, qRgb(p[2], p[1], p[0]));
        }
    return out;
}

// A plain native drawing whose header names a stored preview of w x h.
void WriteNativeWithPreview(const std::string& path, int w, int h)
{
    std::vector<uint8_t> bytes(92, 0);
    const uint32_t magic[2] = {0xD4015ADDu, 0x12345678u};
    std::memcpy(bytes.data() + 4, magic, sizeof magic);
    // The preview follows the header directly, so this offset has to equal the header's length
    // above; change both together.
    const uint32_t offset = 92;
    std::memcpy(bytes.data() + 36, &offset, sizeof offset);
    QImage preview(w, h, QImage::Format_RGB32);
    preview.fill(qRgb(0, 128, 255));
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    preview.save(&buffer, "BMP");
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    WriteBytes(path, bytes);
}

TEST(PreviewTest, PlainMetafileIsDrawnCentred)
{
    const std::string folder = TempFolder("preview");
    WmfDrawing plain;
    plain.placeable = false;
    plain.windowWidth = 100;
    plain.windowHeight = 100;
    // The square reaches one unit past the window of 100 x 100, so the whole window is black and
    // the edge checks below hold.
    plain.shapes = {{Shape::Rectangle, 0, 0, 101, 101, 0x000000}};
    ASSERT_TRUE(WriteWmf(folder + "/plain.wmf", plain));
    const short image = KVLLoadImagePreviewOffset((folder + "/plain.wmf").c_str(), 0, 100, 50, 0);
    ASSERT_NE(image, 0);
    EXPECT_EQ(KBLWidth(image), 100);
    EXPECT_EQ(KBLHeight(image), 50);
    const QImage shown = CoreImageOf(image);
    KBLDeleteImage(image);
    shown.save(QString::fromStdString(folder + "/preview.png"));
    // 299 x 299 into 100 x 50: a 50 x 50 square from x = 25.
    EXPECT_EQ(shown.pixel(20, 25), qRgb(255, 255, 255));
    // The square covers x from 25 to 74: 26 and 73 lie one pixel inside its edges, 20 and 80
    // clearly outside.
    EXPECT_EQ(shown.pixel(26, 25), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(73, 25), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(80, 25), qRgb(255, 255, 255));
    EXPECT_EQ(KVLLoadImagePreviewOffset((folder + "/missing.wmf").c_str(), 0, 100, 50, 0), 0);
    EXPECT_EQ(KVLLoadImagePreviewOffset((folder + "/plain.txt").c_str(), 0, 100, 50, 0), 0);
}

TEST_F(CoreTest, StoredPreviewsOfNativeDrawings)
{
    WriteNativeWithPreview(P("stored.kmf"), 200, 150);
    const short small = KVLLoadImagePreviewOffset(P("stored.kmf").c_str(), 0, 100, 100, 0);
    ASSERT_NE(small, 0);
    // The width limits the fit: 200 x 150 into 100 x 100 is a factor of 0.5, which gives 100 x 75.
    // A stored preview comes back in its own fitted size, whereas a drawn one fills the requested
    // box.
    EXPECT_EQ(KBLWidth(small), 100);
    EXPECT_EQ(KBLHeight(small), 75);
    EXPECT_EQ(CoreImageOf(small).pixel(50, 40), qRgb(0, 128, 255));
    KBLDeleteImage(small);
    EXPECT_EQ(GetLog().imports, 0) << "the stored preview served";

    // Too small for 400 x 400: the picture is drawn instead.
    const short large = KVLLoadImagePreviewOffset(P("stored.kmf").c_str(), 0, 400, 400, 0);
    ASSERT_NE(large, 0);
    EXPECT_EQ(KBLWidth(large), 400);
    EXPECT_EQ(KBLHeight(large), 400);
    // The picture imported here never passed through Load, so TearDown's count of 0 also shows
    // that the preview call released it.
    EXPECT_EQ(GetLog().imports, 1);
    EXPECT_EQ(GetLog().draws, 1);
    // Black instead of the stored preview's blue tells that the picture was drawn and the preview
    // was not merely enlarged.
    EXPECT_EQ(CoreImageOf(large).pixel(200, 200), qRgb(0, 0, 0)) << "the stand-in fills its target";
    KBLDeleteImage(large);
}

} // namespace
