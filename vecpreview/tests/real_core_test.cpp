// Pictures through the real core library, loaded by name as the programs load
// it, with nothing standing in: a drawing that the core itself saved is told
// by its content, imported into an invisible document, drawn, measured and
// previewed.
#include "kvl32c.h"
#include "wmf_fixtures.h"

#include "kbl32c.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/notification.h"
#include "win/gdi.h"
#include "win/metafile.h"
#include "win/module.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace kvl_test;

namespace {

template <class T>
void Release(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

// An enhanced metafile of one red rectangle filling its 40 x 20 mm frame.
bool WriteRedRectangle(const std::string& path)
{
    const RECT frame{0, 0, 4000, 2000};
    HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), &frame, nullptr);
    if (!dc) return false;
    SetMapMode(dc, MM_HIMETRIC);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ oldBrush = SelectObject(dc, red);
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 0, 0, 4000, -2000);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(red);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    if (!emf) return false;
    DeleteEnhMetaFile(emf);
    return true;
}

// A drawing made and saved by the loaded core from a metafile.
HRESULT SaveDrawing(HMODULE core, const std::string& metafile, const std::string& drawing)
{
    auto get = kvGetProc<HRESULT (*)(REFCLSID, REFIID, void**)>(core, "DllGetClassObject");
    if (!get) return E_FAIL;
    IClassFactory* factory = nullptr;
    HRESULT hr = get(CLSID_CNotificationService, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    IMorNotificationService* service = nullptr;
    hr = factory->CreateInstance(nullptr, IID_IMorNotificationService, reinterpret_cast<void**>(&service));
    Release(factory);
    if (FAILED(hr)) return hr;
    IUnknown* document = nullptr;
    hr = service->CreateDocument(&document, 0, 0);
    Release(service);
    if (FAILED(hr) || !document) return E_FAIL;
    IMorDataTransfer* transfer = nullptr;
    hr = document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer));
    Release(document);
    if (FAILED(hr)) return hr;
    hr = transfer->InsertFile(nullptr, metafile.c_str(), nullptr, 0);
    if (hr == S_OK) hr = transfer->Save(drawing.c_str(), TRUE, nullptr, nullptr, 0);
    Release(transfer);
    return hr;
}

// The colour at (x, y) of a 24-bit image, top-down, as 0xRRGGBB.
uint32_t PixelAt(short image, int x, int y)
{
    const int w = KBLWidth(image), h = KBLHeight(image);
    const BYTE* p = KBLGetBits(image) + (h - 1 - y) * ((w * 3 + 3) & ~3) + x * 3;
    return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
}

class RealCoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_EQ(GetModuleHandleA("KMF40.dll"), nullptr) << "the library loads the core itself";
        ASSERT_EQ(KVLInitLibraries(), 1);
        // A core loaded into a running application starts on the next turn.
        QCoreApplication::processEvents();
    }
    static void TearDownTestSuite() { EXPECT_TRUE(KVLFreeLibraries()) << "the last call frees the core"; }
    void SetUp() override
    {
        core = GetModuleHandleA("KMF40.dll");
        ASSERT_NE(core, nullptr);
        folder = TempFolder("realcore");
        ASSERT_TRUE(WriteRedRectangle(P("red.emf")));
        ASSERT_EQ(SaveDrawing(core, P("red.emf"), P("red.kmf")), S_OK);
    }
    std::string P(const char* name) const { return folder + "/" + name; }
    HMODULE core = nullptr;
    std::string folder;
};

TEST_F(RealCoreTest, ADrawingOfTheCoreImportedDrawnAndPreviewed)
{
    EXPECT_EQ(KVLGetFormatFile(P("red.kmf").c_str()), KVL_FORMAT_KMF) << "by content";
    WriteBytes(P("red.dat"), ReadBytes(P("red.kmf")));
    EXPECT_EQ(KVLGetFormatFile(P("red.dat").c_str()), KVL_FORMAT_KMF) << "whatever its name";

    const short picture = KVLLoadImage(P("red.kmf").c_str(), 0);
    ASSERT_NE(picture, 0) << "imported through the core's data exchange";
    METAFILEPICT size{-1, -1, -1, reinterpret_cast<HMETAFILE>(-1)};
    ASSERT_EQ(KVLGetMetafile(&size, picture), 1);
    EXPECT_EQ(size.xExt, 32000) << "the page extent of the document";
    EXPECT_NEAR(size.yExt, 16000, 100);

    const short target = KBLCreateImage(200, 100, 24);
    std::memset(KBLGetBits(target), 255, KBLSizeImage(target));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, KBLGetBitmap(target));
    EXPECT_EQ(KVLStretchDraw(dc, 0, 0, 200, 100, picture), 1);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_EQ(PixelAt(target, 100, 50), 0xFF0000u);
    EXPECT_EQ(PixelAt(target, 10, 10), 0xFF0000u) << "the rectangle fills the target";
    KBLDeleteImage(target);
    EXPECT_EQ(KVLDeleteImage(picture), 1);

    // No stored preview: the picture drawn centred into a white box.
    const short preview = KVLLoadImagePreviewOffset(P("red.kmf").c_str(), 0, 100, 100, 0);
    ASSERT_NE(preview, 0);
    EXPECT_EQ(KBLWidth(preview), 100);
    EXPECT_EQ(PixelAt(preview, 50, 50), 0xFF0000u);
    EXPECT_EQ(PixelAt(preview, 50, 5), 0xFFFFFFu);
    KBLDeleteImage(preview);
}

TEST_F(RealCoreTest, FilesThatAreNoDrawingsAreRefused)
{
    // Bytes that are no drawing under a drawing's name: the core's native
    // filter refuses them, and no picture is left behind.
    WriteBytes(P("broken.kmf"), std::vector<uint8_t>(200, 0x42));
    EXPECT_EQ(KVLLoadImage(P("broken.kmf").c_str(), 0), 0);
    std::vector<uint8_t> cut = ReadBytes(P("red.kmf"));
    cut.resize(cut.size() / 2);
    WriteBytes(P("cut.kmf"), cut);
    EXPECT_EQ(KVLLoadImage(P("cut.kmf").c_str(), 0), 0);
    const short good = KVLLoadImage(P("red.kmf").c_str(), 0);
    EXPECT_EQ(good, 1) << "the failed loads took no handle";
    KVLDeleteImage(good);
}

} // namespace
