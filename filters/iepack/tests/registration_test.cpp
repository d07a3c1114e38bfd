// iepack's filters reach the core's filter list at start-up, as the native
// filter does, through the capabilities add-in, in a program that runs the
// real core library; a PNG that another program put on the desktop's
// clipboard pastes through the raster filter as one bitmap object, and a
// metafile of another program or of a data object through the metafile
// filter as one group of its shapes, one undo step.
#include "iepack/filters.h"

#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/data_transfer.h"
#include "kmf/interfaces/document.h"
#include "kmf/interfaces/filters.h"
#include "kmf/interfaces/notification.h"
#include "kmf/interfaces/undo.h"
#include "kmf/records/document.h"
#include "kmf/records/objects.h"
#include "kmf/runtime/library.h"
#include "win/com.h"
#include "win/gdi.h"
#include "win/memory.h"
#include "win/metafile.h"
#include "win/module.h"
#include "win/ole.h"
#include "win/user.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fetches the notification service, which hands out the filter list and creates documents. The
// result may be null, so callers assert it; each test calls this after KmfInit and releases the
// service before KmfDone.
IMorNotificationService* Service()
{
    return static_cast<IMorNotificationService*>(
        KmfGetStockClassObject(CLSID_CNotificationService, IID_IMorNotificationService));
}

// Walks the filter enumerator one entry at a time and collects the names. If there is no list the
// result is empty, which the caller sees as a count of 0 for each name.
std::vector<std::string> FilterNames(IMorNotificationService* service)
{
    std::vector<std::string> names;
    IEnumMorFilterObject* list = nullptr;
    if (FAILED(service->EnumerateFilters(0, nullptr, nullptr, &list)) || !list) return names;
    IMorFilterInfo* info = nullptr;
    ULONG fetched = 0;
    while (list->Next(1, &info, &fetched) == S_OK && fetched == 1) {
        // A std::string cannot be built from a null pointer, so a filter without a name is listed
        // as an empty string.
        names.emplace_back(info->GetName() ? info->GetName() : "");
        info->Release();
    }
    list->Release();
    return names;
}

TEST(PackFilterRegistration, EachStartUpRegistersBothFiltersOnce)
{
    // The second round shows that a shutdown and a new start leave the list as it was: the counts
    // must again be 1, neither 0 because a registration was lost nor 2 because an old one stayed.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
        // The test never loads the module itself, so finding it here means the start-up did.
        EXPECT_NE(GetModuleHandleA("iepack.dll"), nullptr);
        IMorNotificationService* service = Service();
        ASSERT_NE(service, nullptr);
        const std::vector<std::string> names = FilterNames(service);
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string(kRasterFilterName)), 1);
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string("Windows Metafile")), 1);
        // The native filter stays first for the suite's own data.
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string("KMF40")), 1);
        service->Release();
        EXPECT_EQ(KmfDone(0), 0);
    }
}

TEST(PackFilterRegistration, PastingAnotherProgramsPngMakesABitmapObject)
{
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    IMorNotificationService* service = Service();
    ASSERT_NE(service, nullptr);
    IUnknown* made = nullptr;
    ASSERT_EQ(service->CreateDocument(&made, 0, 0), S_OK);
    IMorDocument* document = nullptr;
    ASSERT_EQ(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document)), S_OK);
    // The document pointer now holds a reference of its own, so the one from CreateDocument can go
    // at once.
    made->Release();
    IMorDataTransfer* transfer = nullptr;
    ASSERT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);

    // The desktop's clipboard holds a PNG alone, as an image program leaves it.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(20, 140, 60));
    picture.setDotsPerMeterX(3780); // 96 dpi
    picture.setDotsPerMeterY(3780);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    auto* mime = new QMimeData;
    // setData offers nothing but the encoded bytes, whereas setImageData would offer a Qt image
    // and not PNG data alone. The clipboard takes ownership of the QMimeData, so it is not deleted
    // here.
    mime->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(mime);

    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    EXPECT_EQ(transfer->CanPaste(data), S_OK);
    ASSERT_EQ(transfer->Paste(nullptr, data, nullptr, nullptr, nullptr), S_OK);
    data->Release();

    tagMORDOCSTATISTICS statistics{};
    // The structure states its size before the call; it is used again below for the count after
    // the refused paste.
    statistics.cbSize = sizeof statistics;
    ASSERT_EQ(document->GetStatistics(&statistics), S_OK);
    EXPECT_EQ(statistics.nObjects[OBJTYPE_BITMAP], 1u);
    // 40 x 20 pixels at 96 dpi: 10583 x 5292 micrometres.
    RECT bounds{};
    ASSERT_EQ(document->GetPageObjectsBounds(1, 0, nullptr, &bounds, nullptr), S_OK);
    // The margin absorbs rounding: 40 pixels at the stored 3780 dots per metre are 10582
    // micrometres, one less than at exactly 96 dpi.
    EXPECT_NEAR(bounds.right - bounds.left, 10583, 30);
    EXPECT_NEAR(bounds.bottom - bounds.top, 5292, 30);

    // Text alone is nothing these filters read.
    QGuiApplication::clipboard()->setText(QStringLiteral("no picture"));
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    // S_FALSE is a success code, so CanPaste is compared with it directly, while Paste has to
    // return a real failure.
    EXPECT_EQ(transfer->CanPaste(data), S_FALSE);
    EXPECT_TRUE(FAILED(transfer->Paste(nullptr, data, nullptr, nullptr, nullptr)));
    data->Release();
    ASSERT_EQ(document->GetStatistics(&statistics), S_OK);
    // The same single bitmap as before, so the failed paste neither added an object nor removed
    // one.
    EXPECT_EQ(statistics.nObjects[OBJTYPE_BITMAP], 1u);

    QGuiApplication::clipboard()->clear();
    transfer->Release();
    document->Release();
    service->Release();
    EXPECT_EQ(KmfDone(0), 0);
}

// ---- metafiles ------------------------------------------------------------------------

// A Windows metafile filling its window of 2000 by 1000 units with a
// rectangle, an ellipse inside it unless plain.
HMETAFILE WindowMetafile(bool plain)
{
    HDC dc = CreateMetaFileA(nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    // The window only sets the proportions of the drawing. Its physical size comes from whatever
    // carries the metafile: the box of a placeable header or the extents of a picture block. The
    // caller owns the returned handle.
    SetWindowExtEx(dc, 2000, 1000, nullptr);
    Rectangle(dc, 0, 0, 2000, 1000);
    if (!plain) Ellipse(dc, 500, 250, 1500, 750);
    return CloseMetaFile(dc);
}

QByteArray WindowsBits(HMETAFILE wmf)
{
    // The first call, without a buffer, returns the number of bytes needed; the second fills an
    // array of exactly that size.
    QByteArray bits(static_cast<int>(GetMetaFileBitsEx(wmf, 0, nullptr)), '\0');
    GetMetaFileBitsEx(wmf, static_cast<UINT>(bits.size()), bits.data());
    return bits;
}

// The metafile as a placeable file: box (0, 0) - (2000, 1000) at 1000 units
// per inch, 2 by 1 inches.
QByteArray PlaceableFile(HMETAFILE wmf)
{
    QByteArray head;
    const auto put16 = [&head](int v) {
        head.append(static_cast<char>(v & 0xFF));
        head.append(static_cast<char>((v >> 8) & 0xFF));
    };
    // Ten words, low byte first: the placeable key with its low word first, an unused handle, the
    // box as left, top, right and bottom, the units per inch, and two reserved words.
    for (int v : {0xCDD7, 0x9AC6, 0, 0, 0, 2000, 1000, 1000, 0, 0}) put16(v);
    uint16_t sum = 0;
    // The checksum is the XOR of the ten words before it, here 0x50C1, and completes the 22 bytes.
    // The casts to uint8_t matter: a char such as 0xCD may be negative, and its sign bits would
    // spoil the upper half of the word.
    for (int i = 0; i < 20; i += 2)
        sum ^= static_cast<uint16_t>(static_cast<uint8_t>(head[i]) | static_cast<uint8_t>(head[i + 1]) << 8);
    put16(sum);
    return head + WindowsBits(wmf);
}

// An enhanced metafile of a rectangle and an ellipse in pixels of the
// reference device.
HENHMETAFILE ShapesEnhanced()
{
    // With no bounding rectangle given, the frame is taken from what is drawn: from (10, 10) to
    // (500, 250), the 490 x 240 pixels the paste test expects.
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    Rectangle(dc, 10, 10, 200, 100);
    Ellipse(dc, 300, 150, 500, 250);
    return CloseEnhMetaFile(dc);
}

QByteArray EnhancedBits(HENHMETAFILE emf)
{
    QByteArray bits(static_cast<int>(GetEnhMetaFileBits(emf, 0, nullptr)), '\0');
    GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), reinterpret_cast<BYTE*>(bits.data()));
    return bits;
}

// The library's data object holding metafiles, as a copy of the suite
// makes it.
IDataObject* LibraryDataObject(HENHMETAFILE emf, HMETAFILE wmf, LONG xExt, LONG yExt)
{
    IDataObject* data = nullptr;
    if (KmfCreateDataObject(&data) != S_OK) return nullptr;
    if (emf) {
        FORMATETC etc{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
        STGMEDIUM medium{};
        medium.tymed = TYMED_ENHMF;
        medium.hEnhMetaFile = emf;
        // TRUE hands the medium over to the data object, so neither this function nor its caller
        // deletes the metafile. The same holds for the picture block below.
        EXPECT_EQ(data->SetData(&etc, &medium, TRUE), S_OK);
    }
    if (wmf) {
        // Under MM_ANISOTROPIC the extents are hundredths of a millimetre, so 2540 x 1270 should
        // paste as 25400 x 12700 micrometres. The structure travels in a movable global block,
        // which must be locked while it is filled.
        const METAFILEPICT pict{MM_ANISOTROPIC, xExt, yExt, wmf};
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof pict);
        std::memcpy(GlobalLock(block), &pict, sizeof pict);
        GlobalUnlock(block);
        FORMATETC etc{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
        STGMEDIUM medium{};
        medium.tymed = TYMED_MFPICT;
        medium.hMetaFilePict = block;
        EXPECT_EQ(data->SetData(&etc, &medium, TRUE), S_OK);
    }
    return data;
}

// The desktop's clipboard holding one metafile type alone, as another
// program leaves it, read back as a data object.
IDataObject* DesktopDataObject(const char* mime, const QByteArray& bytes)
{
    auto* content = new QMimeData;
    content->setData(QString::fromLatin1(mime), bytes);
    // This replaces whatever the clipboard held, so only one such offer can stand at a time. The
    // caller releases the returned object; null means the clipboard could not be read.
    QGuiApplication::clipboard()->setMimeData(content);
    IDataObject* data = nullptr;
    return OleGetClipboard(&data) == S_OK ? data : nullptr;
}

TEST(PackFilterRegistration, PastingAMetafileMakesOneGroupOfItsShapes)
{
    ASSERT_EQ(KmfInit(1, nullptr, nullptr), 0);
    IMorNotificationService* service = Service();
    ASSERT_NE(service, nullptr);
    // The reference device's micrometres per pixel.
    HDC ref = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    // HORZSIZE is in millimetres and HORZRES in pixels. A device 320 mm wide with 1280 pixels
    // would give 250 micrometres per pixel, and 490 pixels would then be 122500 wide.
    const double umX = GetDeviceCaps(ref, HORZSIZE) * 1000.0 / GetDeviceCaps(ref, HORZRES);
    const double umY = GetDeviceCaps(ref, VERTSIZE) * 1000.0 / GetDeviceCaps(ref, VERTRES);
    // A metafile DC is ended by closing it, which yields a metafile that has to be deleted in
    // turn, though it was opened only to ask for the device's measures.
    DeleteEnhMetaFile(CloseEnhMetaFile(ref));

    struct Case {
        const char* name;
        // A function and not a finished object, because the desktop cases share one clipboard:
        // built together with the table, the second would overwrite the first.
        std::function<IDataObject*()> offer;
        DWORD ellipses;
        double width, height; // micrometres
    };
    const Case cases[] = {
        {"another program's enhanced metafile (image/x-emf)",
         [] {
             HENHMETAFILE emf = ShapesEnhanced();
             const QByteArray bits = EnhancedBits(emf);
             // The bits are a copy, so the metafile can go before they are offered.
             DeleteEnhMetaFile(emf);
             return DesktopDataObject("image/x-emf", bits);
         },
         1, 490 * umX, 240 * umY},
        {"another program's placeable metafile (image/x-wmf)",
         [] {
             HMETAFILE wmf = WindowMetafile(false);
             const QByteArray file = PlaceableFile(wmf);
             DeleteMetaFile(wmf);
             return DesktopDataObject("image/x-wmf", file);
         },
         1, 50800, 25400},
        {"a picture block of 2540 x 1270 hundredths of a millimetre",
         [] { return LibraryDataObject(nullptr, WindowMetafile(false), 2540, 1270); }, 1, 25400, 12700},
        {"both: the enhanced metafile",
         [] { return LibraryDataObject(ShapesEnhanced(), WindowMetafile(true), 2540, 1270); }, 1, 490 * umX, 240 * umY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IUnknown* made = nullptr;
        ASSERT_EQ(service->CreateDocument(&made, 0, 0), S_OK);
        IMorDocument* document = nullptr;
        ASSERT_EQ(made->QueryInterface(IID_IMorDocument, reinterpret_cast<void**>(&document)), S_OK);
        made->Release();
        IMorDataTransfer* transfer = nullptr;
        ASSERT_EQ(document->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&transfer)), S_OK);
        IMorUndoManager* undo = nullptr;
        ASSERT_EQ(document->GetUndoManager(&undo), S_OK);
        // Empties the undo list of anything left from creating the document, so the steps counted
        // below belong to the paste alone.
        undo->Flush(0);

        IDataObject* data = c.offer();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(transfer->CanPaste(data), S_OK);
        ASSERT_EQ(transfer->Paste(nullptr, data, nullptr, nullptr, nullptr), S_OK);
        data->Release();

        tagMORDOCSTATISTICS statistics{};
        statistics.cbSize = sizeof statistics;
        ASSERT_EQ(document->GetStatistics(&statistics), S_OK);
        // The statistics count the shapes inside a group as well as the group itself. Each case
        // has a new document, so the counts start from nothing.
        EXPECT_EQ(statistics.nObjects[OBJTYPE_GROUP], 1u);
        EXPECT_EQ(statistics.nObjects[OBJTYPE_RECTANGLE], 1u);
        EXPECT_EQ(statistics.nObjects[OBJTYPE_ELLIPSE], c.ellipses);
        EXPECT_EQ(statistics.nObjects[OBJTYPE_BITMAP], 0u) << "a metafile, not its picture";
        RECT bounds{};
        ASSERT_EQ(document->GetPageObjectsBounds(1, 0, nullptr, &bounds, nullptr), S_OK);
        EXPECT_NEAR(bounds.right - bounds.left, c.width, c.width * 0.03);
        EXPECT_NEAR(bounds.bottom - bounds.top, c.height, c.height * 0.03);

        // One step takes the whole picture back.
        ASSERT_EQ(undo->Undo(), S_OK);
        ASSERT_EQ(document->GetStatistics(&statistics), S_OK);
        EXPECT_EQ(statistics.nObjects[OBJTYPE_GROUP] + statistics.nObjects[OBJTYPE_RECTANGLE], 0u);
        // S_FALSE means no step was left, so the single Undo above covered the group and its
        // shapes together.
        EXPECT_EQ(undo->Undo(), S_FALSE);

        undo->Release();
        transfer->Release();
        document->Release();
    }
    QGuiApplication::clipboard()->clear();
    service->Release();
    EXPECT_EQ(KmfDone(0), 0);
}

} // namespace
