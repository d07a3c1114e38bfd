// The clipboard copy of a real document: the formats the options ask for,
// the drawing data of every data-writing filter, the bitmap size rule and
// the large-copy question, and what reaches the clipboard.
#include <gtest/gtest.h>

#include "clipboard_copy.h"
#include "fake_filter.h"
#include "selection_test_util.h"
#include "fake_working_filter.h"
#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/records/objects.h"
#include "kmf/text/style_records.h"
#include "kmf/runtime/library.h"
#include "lend_class.h"
#include "stream_test_util.h"
#include "place_records.h"
#include "selection_fixture.h"
#include "win/gdi.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/metafile.h"
#include "win/module.h"
#include "win/ole.h"
#include "win/user.h"
#include "win/user_testing.h"

#include <algorithm>
#include <array>
#include <cstdlib>

using namespace stream_test;
using kmf::exchange::ClipboardBitmapExtent;
using kmf::exchange::ClipboardBitmapSize;

namespace {

// These tests copy objects placed in a real document with CopyToClipboard, then read the result
// back through OleGetClipboard as a pasting program would. The fixture registers one fake
// data-writing filter whose class it lends to the library; a script shared by fixture, factory and
// tests sets how that filter behaves and records what it was sent. Fill colours are checked by
// playing the metafile into a bitmap or by sampling the DIB directly. The size rule is tested
// apart from the clipboard, with a table of bounds and resolutions.
KV_GUID(CLSID_TestClipWriter, 0x5A0E3C21, 0x1B7D, 0x4C2E, 0x9A, 0x40, 0x61, 0x72, 0x83, 0x94, 0xA5, 0xB6);
KV_GUID(CLSID_TestClipBroken, 0x5A0E3C22, 0x1B7D, 0x4C2E, 0x9A, 0x40, 0x61, 0x72, 0x83, 0x94, 0xA5, 0xB6);

// Takes the formats in the order the enumerator gives them. An empty list stands for a clipboard
// without formats and equally for a failed call.
std::vector<CLIPFORMAT> ClipboardFormats()
{
    std::vector<CLIPFORMAT> formats;
    IDataObject* data = nullptr;
    if (OleGetClipboard(&data) != S_OK) return formats;
    IEnumFORMATETC* list = nullptr;
    if (data->EnumFormatEtc(DATADIR_GET, &list) == S_OK) {
        // Asking for one element at a time lets the count pointer be null; Next answers other than
        // S_OK at the end of the list, which ends the loop.
        FORMATETC f{};
        while (list->Next(1, &f, nullptr) == S_OK) formats.push_back(f.cfFormat);
        list->Release();
    }
    data->Release();
    return formats;
}

bool Has(const std::vector<CLIPFORMAT>& formats, CLIPFORMAT f)
{
    return std::find(formats.begin(), formats.end(), f) != formats.end();
}

// The tool events a copy sends its document (a tool in progress ends first).
std::vector<int> g_toolEvents;

// The fixture takes a plain function, so the events go into a global list instead of a member. It
// answers S_OK, so the copy carries on after the event.
HRESULT RecordToolEvent(IUnknown*, IUnknown*, int event, void*)
{
    g_toolEvents.push_back(event);
    return S_OK;
}

class ClipboardCopy : public transfer_test::SelectionFixture {
protected:
    ClipboardCopy() : SelectionFixture(&RecordToolEvent) {}
    void SetUp() override
    {
        // The list outlives the fixture, so it is emptied before the base set-up; events from an
        // earlier test would otherwise break the exact comparison with a single event.
        g_toolEvents.clear();
        SelectionFixture::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so this one has
        // to stop by itself before it uses a half-made fixture.
        if (HasFatalFailure()) return;
        // Registering a name twice gives the same number, so the format the script writes is the
        // one the library registers under this name.
        drawing = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKmfPrivateFormatName));
        script.dataFormat = drawing;
        // The lent class is what a registered filter's clsid leads to. The factory is a member of
        // this fixture, so TearDown must take the class back before the fixture goes.
        ASSERT_TRUE(KmfLendClass(KMF_LEND_CLASS_PATH, CLSID_TestClipWriter, &factory));
        FakeFilterInfo* writer = filters.Add(FakeFilterInfo::Make("Clip writer", KMF_FILTER_WRITE_DATA));
        writer->clsid = CLSID_TestClipWriter;
        ASSERT_EQ(ieRegisterFilter(writer, nullptr), S_OK);
    }
    void TearDown() override
    {
        // The clipboard is emptied first, so that what a test copied is let go while the document
        // and the lent class still exist.
        OleSetClipboard(nullptr);
        KmfReturnClass(KMF_LEND_CLASS_PATH, CLSID_TestClipWriter);
        TransferFixture::TearDown();
    }
    // Places records on page 1; with select the objects made are selected.
    void Place(const std::vector<Bytes>& records, bool select = true)
    {
        transfer_test::PlaceRecords(transfer, records, 1, select);
    }
    // The first value is cbSize, and the copy refuses a record that states another size. The
    // arguments switch the four outputs on or off with 1 and 0; dpi matters for the bitmap.
    tagMorClipboardOptions Options(DWORD drawingData, DWORD metafile, DWORD bitmap, DWORD emf, DWORD dpi = 96)
    {
        return tagMorClipboardOptions{36, drawingData, 0, metafile, 1, 0, bitmap, dpi, emf};
    }

    CLIPFORMAT drawing = 0;
    // Declared before the factory, which keeps its address: members are destroyed in reverse
    // order, so the script outlives the factory.
    FakeFilterScript script;
    FakeFilterFactory factory{&script};
    FilterListGuard filters;
};

TEST_F(ClipboardCopy, TheDefaultsGiveTheDrawingDataAndAMetafilePicture)
{
    Place({RectRecord(1000, 2000, 51000, 22000)});
    ASSERT_EQ(transfer_test::SelectedObjects(selection).size(), 1u);
    // A null options pointer asks for the defaults, which the four checks below pin down: drawing
    // data and metafile picture, but neither bitmap nor enhanced metafile.
    ASSERT_EQ(transfer->CopyToClipboard(nullptr), S_OK);
    EXPECT_EQ(g_toolEvents, std::vector<int>{14});
    const std::vector<CLIPFORMAT> formats = ClipboardFormats();
    EXPECT_TRUE(Has(formats, drawing));
    EXPECT_TRUE(Has(formats, CF_METAFILEPICT));
    EXPECT_FALSE(Has(formats, CF_DIB));
    EXPECT_FALSE(Has(formats, CF_ENHMETAFILE));
    // The filter wrote the selection: two page sizes, (0, 0) then the
    // bounds of the page's objects.
    EXPECT_EQ(script.beginCount, 2);
    ASSERT_EQ(script.pageSizes.size(), 2u);
    EXPECT_EQ(script.pageSizes[0].width, 0);
    // The rectangle runs from 1000 to 51000 micrometres, so 50000 is the least width; the outline
    // may add to it.
    EXPECT_GE(script.pageSizes[1].width, 50000);
    EXPECT_EQ(script.Count("EndWrite"), 1);
    // The kind is read four bytes into the record, by memcpy because the buffer promises no
    // alignment, and masked because the word can carry other bits beside the kind.
    const bool rectangleSent = std::any_of(script.received.begin(), script.received.end(), [](const auto& r) {
        DWORD kind;
        std::memcpy(&kind, r.data() + 4, 4);
        return (kind & TRANSPORT_KIND_MASK) == OBJREC_RECTANGLE;
    });
    EXPECT_TRUE(rectangleSent);

    // The picture: anisotropic, the selection's size (with its outline) in
    // hundredths of a millimetre.
    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    FORMATETC etc{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&etc, &medium), S_OK);
    const auto* picture = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    EXPECT_EQ(picture->mm, MM_ANISOTROPIC);
    // 50000 x 20000 micrometres are 5000 x 2000 hundredths of a millimetre. The upper bounds leave
    // 200, or 2 mm, for the outline.
    EXPECT_GE(picture->xExt, 5000);
    EXPECT_LE(picture->xExt, 5200);
    EXPECT_GE(picture->yExt, 2000);
    EXPECT_LE(picture->yExt, 2200);
    GlobalUnlock(medium.hMetaFilePict);
    ReleaseStgMedium(&medium);
    data->Release();
}

TEST_F(ClipboardCopy, EveryFormatAskedForIsPlaced)
{
    Place({RectRecord(0, 0, 25400, 12700), EllipseRecord(25400, 25400)});
    const tagMorClipboardOptions all = Options(1, 1, 1, 1, 96);
    ASSERT_EQ(transfer->CopyToClipboard(&all), S_OK);
    const std::vector<CLIPFORMAT> formats = ClipboardFormats();
    // The casts give the braced list a single element type; the CF_ constants are not CLIPFORMAT
    // values, and the loop could not deduce one otherwise.
    for (CLIPFORMAT f : {drawing, CLIPFORMAT(CF_METAFILEPICT), CLIPFORMAT(CF_DIB), CLIPFORMAT(CF_ENHMETAFILE)})
        EXPECT_TRUE(Has(formats, f)) << f;

    // 25.4 mm at 96 dots per inch: 96 pixels, white where nothing is drawn.
    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    FORMATETC etc{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&etc, &medium), S_OK);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(medium.hGlobal));
    // 25400 micrometres x 96 / 25400 is 96. The image is one pixel wider than that, and the bound
    // of 98 leaves one more for the outline.
    EXPECT_GE(header->biWidth, 96);
    EXPECT_LE(header->biWidth, 98);
    EXPECT_EQ(header->biBitCount, 24);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    data->Release();
}

// The drawing data does not depend on a selection, while the three pictures need selected objects
// to draw. The copy still succeeds with the pictures left out.
TEST_F(ClipboardCopy, NothingSelectedStillPlacesWhatTheFiltersWrote)
{
    Place({RectRecord(0, 0, 1000, 1000)}, false);
    const tagMorClipboardOptions all = Options(1, 1, 1, 1);
    ASSERT_EQ(transfer->CopyToClipboard(&all), S_OK);
    const std::vector<CLIPFORMAT> formats = ClipboardFormats();
    EXPECT_TRUE(Has(formats, drawing));
    EXPECT_FALSE(Has(formats, CF_METAFILEPICT));
    EXPECT_FALSE(Has(formats, CF_DIB));
    EXPECT_FALSE(Has(formats, CF_ENHMETAFILE));
}

TEST_F(ClipboardCopy, AFilterThatCannotWriteIsPassedOver)
{
    FakeFilterInfo* broken = filters.Add(FakeFilterInfo::Make("Broken writer", KMF_FILTER_WRITE_DATA));
    broken->clsid = CLSID_TestClipBroken; // no class behind it
    ASSERT_EQ(ieRegisterFilter(broken, nullptr), S_OK);
    // Two failures in one copy: the filter added here has no class to create, and the fixture's
    // own writer refuses at BeginWrite. The single BeginWrite counted below is that of the
    // fixture's writer.
    script.beginWrite = E_FAIL;
    Place({RectRecord(0, 0, 1000, 1000)});
    ASSERT_EQ(transfer->CopyToClipboard(nullptr), S_OK);
    EXPECT_EQ(script.Count("BeginWrite"), 1);
    EXPECT_TRUE(Has(ClipboardFormats(), CF_METAFILEPICT));
    EXPECT_FALSE(Has(ClipboardFormats(), drawing));
}

TEST_F(ClipboardCopy, AnOptionsRecordOfAnotherSizeIsRefused)
{
    Place({RectRecord(0, 0, 1000, 1000)});
    tagMorClipboardOptions wrong = Options(1, 1, 0, 0);
    // Four bytes short of the 36 expected. The refusal must come before a filter is started, which
    // the zero BeginWrite count shows.
    wrong.cbSize = 32;
    EXPECT_EQ(transfer->CopyToClipboard(&wrong), E_INVALIDARG);
    EXPECT_EQ(script.Count("BeginWrite"), 0);
    EXPECT_FALSE(Has(ClipboardFormats(), drawing));
}

TEST(ClipboardBitmapSize, PixelsComeFromMicrometresInSixtyFourBits)
{
    // Pixels are micrometres x dpi / 25400, rounded down: 1000 at 600 dpi gives 23.6, so 23. The
    // second case has a negative origin, so the extent must be right minus left. In the fourth,
    // 65534 pixels plus the extra one still pass. In the last, both sides are shorter than that
    // and the image is refused all the same, so the two sides together count as well.
    struct Case {
        RECT bounds;
        DWORD dpi;
        HRESULT result;
        unsigned long long width, height;
    } const cases[] = {
        {{0, 0, 254000, 254000}, 96, S_OK, 960, 960},
        {{-1000, -2000, 24400, 10700}, 300, S_OK, 300, 150},
        // Wrapped in 32 bits once; now simply too large to make.
        {{0, 0, 2000000000, 1000}, 600, S_FALSE, 47244094, 23},
        {{0, 0, 65534 * 254, 254}, 100, S_OK, 65534, 1},
        {{0, 0, 16000000, 16000000}, 96, S_FALSE, 60472, 60472},
    };
    for (const Case& c : cases) {
        ClipboardBitmapExtent size;
        EXPECT_EQ(ClipboardBitmapSize(c.bounds, c.dpi, &size), c.result) << c.bounds.right;
        // Checked for S_FALSE too: the extent is filled in even when the image is too large to
        // make.
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
        // The byte count takes neither the extra pixel nor row padding into account: 960 x 960
        // gives 2764800.
        EXPECT_EQ(size.bytes, c.width * c.height * 3);
    }
}

// Solid fill styles with stream ids of their own.
Bytes SolidFill(LONG id, COLORREF colour)
{
    // The first call, without a buffer, gives the size needed; the second packs the record. The id
    // is set afterwards, so that a shape record can name this fill by it.
    const UINT size = stylePackSolidFill(nullptr, 0, colour, STYLEREC_FILL, FALSE);
    Bytes r(size);
    stylePackSolidFill(r.data(), size, colour, STYLEREC_FILL, FALSE);
    r.head()->nRecordId = id;
    return r;
}

// The colour at the centre of an enhanced metafile played into a white
// 64 x 64 bitmap.
COLORREF CentreOf(HENHMETAFILE picture)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 64;
    info.bmiHeader.biHeight = 64;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT all{0, 0, 64, 64};
    // A new DIB section starts out black; painted white, it shows a picture that draws nothing at
    // the centre as white.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    PlayEnhMetaFile(dc, picture, &all);
    const COLORREF centre = GetPixel(dc, 32, 32);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return centre;
}

// The copy draws the selection alone: an object that is not selected but
// lies inside the selection's bounds is not in the picture.
TEST_F(ClipboardCopy, OnlyTheSelectedObjectsAreDrawn)
{
    Place({SolidFill(500, RGB(200, 30, 30)), RectRecord(0, 0, 25400, 25400, {{500, STYLEKIND_FILL}})});
    // Scaled to 64 pixels, 8000 to 17000 of 25400 micrometres covers about 20 to 43, so pixel 32
    // lies inside this rectangle and would turn blue if it were drawn.
    Place({SolidFill(501, RGB(30, 30, 200)), RectRecord(8000, 8000, 17000, 17000, {{501, STYLEKIND_FILL}})}, false);
    ASSERT_EQ(transfer_test::SelectedObjects(selection).size(), 1u);
    const tagMorClipboardOptions emf = Options(0, 0, 0, 1);
    ASSERT_EQ(transfer->CopyToClipboard(&emf), S_OK);
    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    FORMATETC etc{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&etc, &medium), S_OK);
    EXPECT_EQ(CentreOf(medium.hEnhMetaFile), RGB(200, 30, 30));
    ReleaseStgMedium(&medium);
    data->Release();

    // Both selected: the inner one is drawn over the outer one.
    selection->ClearAll();
    Place({SolidFill(502, RGB(200, 30, 30)), RectRecord(0, 0, 25400, 25400, {{502, STYLEKIND_FILL}}),
           SolidFill(503, RGB(30, 30, 200)), RectRecord(8000, 8000, 17000, 17000, {{503, STYLEKIND_FILL}})});
    ASSERT_EQ(transfer_test::SelectedObjects(selection).size(), 2u);
    ASSERT_EQ(transfer->CopyToClipboard(&emf), S_OK);
    // The second copy replaced the clipboard's contents and the first data object has been
    // released, so the object is fetched anew.
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    ASSERT_EQ(data->GetData(&etc, &medium), S_OK);
    EXPECT_EQ(CentreOf(medium.hEnhMetaFile), RGB(30, 30, 200));
    ReleaseStgMedium(&medium);
    data->Release();
}

// The bitmap is drawn at the anti-aliased quality into the image the copy
// hands over: inside a filled shape every pixel has the shape's colour.
TEST_F(ClipboardCopy, TheBitmapHoldsTheShapeInItsColour)
{
    Place({SolidFill(510, RGB(200, 30, 30)), RectRecord(0, 0, 25400, 25400, {{510, STYLEKIND_FILL}})});
    const tagMorClipboardOptions bitmap = Options(0, 0, 1, 0, 96);
    ASSERT_EQ(transfer->CopyToClipboard(&bitmap), S_OK);
    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    FORMATETC etc{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&etc, &medium), S_OK);
    const SIZE_T size = GlobalSize(medium.hGlobal);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(medium.hGlobal));
    ASSERT_NE(header, nullptr);
    ASSERT_EQ(header->biBitCount, 24);
    // A DIB with its top row first states a negative height. The row order does not matter here,
    // since the samples should all have one colour.
    const LONG width = header->biWidth, height = std::abs(header->biHeight);
    ASSERT_GE(width, 96);
    ASSERT_GE(height, 96);
    // DIB rows are padded to four bytes: 97 pixels take 291 bytes, rounded up to 292.
    const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    ASSERT_GE(size, header->biSize + stride * static_cast<size_t>(height));
    // With 24 bits per pixel no colour table is expected, so the pixels are read from straight
    // after the header.
    const BYTE* bits = reinterpret_cast<const BYTE*>(header) + header->biSize;
    int shape = 0, other = 0;
    // Rows and columns well inside the rectangle's outline.
    for (LONG y = 8; y < height - 8; y += 4)
        for (LONG x = 8; x < width - 8; x += 4) {
            // The bytes of a pixel lie in the order blue, green, red, hence the reversed indexes
            // below.
            const BYTE* p = bits + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
            if (RGB(p[2], p[1], p[0]) == RGB(200, 30, 30))
                ++shape;
            else
                ++other;
        }
    // Without this check, a loop that sampled no pixel would pass the next one.
    EXPECT_GT(shape, 0);
    EXPECT_EQ(other, 0);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    data->Release();
}

// The large-copy question belongs to the drawing application: asked there,
// never in another program.
TEST_F(ClipboardCopy, ALargeBitmapIsQuestionedOnlyInTheDrawingApplication)
{
    // At 96 dpi this is 960 x 960 pixels, 2764800 bytes, enough to bring up the question.
    Place({RectRecord(0, 0, 254000, 254000)});
    int asked = 0;
    int answer = IDNO;
    // The answerer holds asked and answer by reference, so changing answer later changes the
    // reply. It is removed at the end of the test, before these locals go.
    kvSetMessageBoxAnswerer([&](HWND, const char*, const char*, UINT) {
        ++asked;
        return answer;
    });
    const tagMorClipboardOptions bitmap = Options(0, 0, 1, 0, 96);
    ASSERT_EQ(transfer->CopyToClipboard(&bitmap), S_OK);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(Has(ClipboardFormats(), CF_DIB));

    // Loading this module is what makes the process count as the drawing application, as the next
    // check confirms.
    ASSERT_NE(LoadLibraryA(KMF_FAKE_DRAWAPP_PATH), nullptr);
    ASSERT_TRUE(KmfIsMorvaneRunning());
    ASSERT_EQ(transfer->CopyToClipboard(&bitmap), S_OK);
    EXPECT_EQ(asked, 1);
    // Answering No leaves the bitmap out, yet the copy itself still returns S_OK.
    EXPECT_FALSE(Has(ClipboardFormats(), CF_DIB));
    answer = IDYES;
    ASSERT_EQ(transfer->CopyToClipboard(&bitmap), S_OK);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Has(ClipboardFormats(), CF_DIB));
    // GetModuleHandleA adds no reference, so this one FreeLibrary balances the LoadLibraryA above.
    FreeLibrary(GetModuleHandleA(KMF_FAKE_DRAWAPP_PATH));
    kvSetMessageBoxAnswerer({});
}

} // namespace
