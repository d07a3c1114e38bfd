// The OLE clipboard: formats promised and made on request, what the
// desktop's clipboard sees, reading back, flushing, and losing the
// clipboard to another owner.
#include "kv_test_ole_data.h"

#include "win/clipboard_mime.h"
#include "win/gdi.h"
#include "win/metafile.h"
#include "win/ole.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

using namespace oletest;

namespace {

// Puts test data objects on the OLE clipboard and reads them back through the Win32 clipboard,
// through OleGetClipboard and through Qt's clipboard. Request counts show when data is really
// made, and reference counts show when the clipboard takes and drops an object. The same two
// counts tell flushing, replacement and loss to another owner apart. The last test duplicates
// single handles without any clipboard.
constexpr char kDrawingName[] = "KMF4{65F2E155-0799-4ebd-866A-4B63312348C9}";

// Records into memory, since no file name is given. The caller owns the handle and deletes it.
HMETAFILE SmallMetafile()
{
    HDC dc = CreateMetaFileA(nullptr);
    Rectangle(dc, 0, 0, 100, 50);
    return CloseMetaFile(dc);
}

// Takes any object still on the clipboard off after each test. Data that another owner put there
// stays, so a test cannot count on starting with an empty clipboard.
class OleClipboard : public ::testing::Test {
protected:
    void TearDown() override
    {
        OleSetClipboard(nullptr);
        Drain();
    }
};

TEST_F(OleClipboard, FormatsArePromisedAndMadeWhenRead)
{
    const auto drawing = static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kDrawingName));
    MadeData data;
    data.OfferBlock(CF_TEXT, std::string("plan\0", 5));
    data.OfferBlock(drawing, "\x01\x02\x03");
    ASSERT_EQ(OleSetClipboard(&data), S_OK);
    // The clipboard holds one reference beside the test's own.
    EXPECT_EQ(data.refs, 2);
    EXPECT_EQ(OleIsCurrentClipboard(&data), S_OK);
    EXPECT_TRUE(IsClipboardFormatAvailable(drawing));
    // Neither setting the object nor asking whether a format is available makes the data.
    EXPECT_EQ(data.Asked(CF_TEXT), 0);

    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(BytesOf(GetClipboardData(drawing)), "\x01\x02\x03");
    CloseClipboard();
    // Reading one format makes just that one; the text is still only promised.
    EXPECT_EQ(data.Asked(drawing), 1);
    EXPECT_EQ(data.Asked(CF_TEXT), 0);

    // The desktop sees the drawing block under its own type.
    Drain();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasFormat(QStringLiteral("application/x-kavren-drawing")))
        << mime->formats().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(mime->text(), QStringLiteral("plan"));
    EXPECT_EQ(OleSetClipboard(nullptr), S_OK);
    EXPECT_EQ(data.refs, 1);
}

TEST_F(OleClipboard, WhatTheClipboardHoldsReadsBackAsCopies)
{
    MadeData data;
    data.OfferBlock(CF_TEXT, std::string("copy me\0", 8));
    const HMETAFILE metafile = SmallMetafile();
    // Each request gets a new picture with its own copy of the metafile, so the receiver can free
    // what it was given without touching the original.
    data.Offer(CF_METAFILEPICT, TYMED_MFPICT, [metafile](const FORMATETC&, STGMEDIUM* m) {
        // Under MM_ANISOTROPIC the extents are in hundredths of a millimetre: 5080 by 2540 is 50.8
        // by 25.4 mm, or 2 by 1 inches.
        METAFILEPICT picture{MM_ANISOTROPIC, 5080, 2540, CopyMetaFileA(metafile, nullptr)};
        m->tymed = TYMED_MFPICT;
        m->hMetaFilePict = Block(std::string(reinterpret_cast<const char*>(&picture), sizeof picture));
        return true;
    });
    ASSERT_EQ(OleSetClipboard(&data), S_OK);

    IDataObject* read = nullptr;
    ASSERT_EQ(OleGetClipboard(&read), S_OK);
    std::vector<CLIPFORMAT> listed;
    IEnumFORMATETC* list = nullptr;
    ASSERT_EQ(read->EnumFormatEtc(DATADIR_GET, &list), S_OK);
    FORMATETC f{};
    while (list->Next(1, &f, nullptr) == S_OK) listed.push_back(f.cfFormat);
    list->Release();
    EXPECT_NE(std::find(listed.begin(), listed.end(), CF_TEXT), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), CF_METAFILEPICT), listed.end());

    FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    ASSERT_EQ(read->GetData(&text, &medium), S_OK);
    // No outside owner is named, so ReleaseStgMedium frees the handle itself; the medium has to be
    // a real copy.
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    // Only the 7 letters are compared, because the block also holds a terminator and may be larger
    // than what was asked for.
    EXPECT_EQ(BytesOf(medium.hGlobal).substr(0, 7), "copy me");
    ReleaseStgMedium(&medium);
    // As a stream too.
    text.tymed = TYMED_ISTREAM;
    // The same format asked for in another medium: the text offered only as a memory block comes
    // back as a stream.
    ASSERT_EQ(read->GetData(&text, &medium), S_OK);
    ASSERT_EQ(medium.tymed, static_cast<DWORD>(TYMED_ISTREAM));
    char got[7] = {};
    ULONG n = 0;
    EXPECT_EQ(medium.pstm->Read(got, 7, &n), S_OK);
    EXPECT_EQ(std::string(got, n), "copy me");
    ReleaseStgMedium(&medium);

    FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    ASSERT_EQ(read->GetData(&picture, &medium), S_OK);
    ASSERT_EQ(medium.tymed, static_cast<DWORD>(TYMED_MFPICT));
    const auto* p = static_cast<const METAFILEPICT*>(GlobalLock(medium.hMetaFilePict));
    EXPECT_EQ(p->xExt, 5080);
    EXPECT_EQ(p->yExt, 2540);
    EXPECT_GT(GetMetaFileBitsEx(p->hMF, 0, nullptr), 0u);
    GlobalUnlock(medium.hMetaFilePict);
    ReleaseStgMedium(&medium);
    // Only the old metafile kind was offered, and reading does not turn it into an enhanced one.
    FORMATETC bogus{CF_ENHMETAFILE, nullptr, DVASPECT_CONTENT, -1, TYMED_ENHMF};
    EXPECT_EQ(read->GetData(&bogus, &medium), DV_E_FORMATETC);
    read->Release();

    // The desktop gets the picture as a placeable metafile with its box.
    Drain();
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime && mime->hasFormat(QStringLiteral("image/x-wmf")));
    const QByteArray wmf = mime->data(QStringLiteral("image/x-wmf"));
    // A placeable metafile starts with a 22-byte header, so anything useful has to be longer.
    ASSERT_GT(wmf.size(), 22);
    // The header's key 0x9AC6CDD7 is stored low byte first, which puts 0xD7 at offset 0 and 0x9A
    // at offset 3.
    EXPECT_EQ(static_cast<unsigned char>(wmf[0]), 0xD7);
    EXPECT_EQ(static_cast<unsigned char>(wmf[3]), 0x9A);
    EXPECT_EQ(OleSetClipboard(nullptr), S_OK);
    // Deleted only after the object is off the clipboard, because the offer copies from this
    // handle whenever it is asked.
    DeleteMetaFile(metafile);
}

TEST_F(OleClipboard, FlushingRendersEverythingAndLetsTheObjectGo)
{
    MadeData data;
    data.OfferBlock(CF_TEXT, std::string("kept\0", 5));
    data.OfferBlock(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Kavren OLE test")), "xyz");
    ASSERT_EQ(OleSetClipboard(&data), S_OK);
    ASSERT_EQ(OleFlushClipboard(), S_OK);
    EXPECT_EQ(data.refs, 1);
    // The flush itself made the text, once; the read below is served from what was stored.
    EXPECT_EQ(data.Asked(CF_TEXT), 1);
    EXPECT_EQ(OleIsCurrentClipboard(&data), S_FALSE);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(BytesOf(GetClipboardData(CF_TEXT)).substr(0, 4), "kept");
    CloseClipboard();
    // With no object left to render, a second flush still succeeds.
    EXPECT_EQ(OleFlushClipboard(), S_OK);
}

TEST_F(OleClipboard, AnotherOwnerTakesTheClipboardAndTheObjectGoes)
{
    MadeData data;
    data.OfferBlock(CF_TEXT, std::string("first\0", 6));
    ASSERT_EQ(OleSetClipboard(&data), S_OK);
    MadeData next;
    next.OfferBlock(CF_TEXT, std::string("second\0", 7));
    ASSERT_EQ(OleSetClipboard(&next), S_OK);
    // Setting a new object drops the reference to the one before it.
    EXPECT_EQ(data.refs, 1);
    EXPECT_EQ(next.refs, 2);

    HWND other = MakeWindow(WS_POPUP);
    ASSERT_TRUE(OpenClipboard(other));
    // Emptying makes the window that opened the clipboard its owner, and the OLE side lets go of
    // its object in response.
    EmptyClipboard();
    // The clipboard owns the block from here on, so the test must not free it.
    SetClipboardData(CF_TEXT, Block(std::string("third\0", 6)));
    CloseClipboard();
    EXPECT_EQ(next.refs, 1);
    EXPECT_EQ(OleIsCurrentClipboard(&next), S_FALSE);
    // Taking nothing off a clipboard another owner holds leaves it.
    EXPECT_EQ(OleSetClipboard(nullptr), S_OK);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_EQ(BytesOf(GetClipboardData(CF_TEXT)).substr(0, 5), "third");
    CloseClipboard();
    DestroyWindow(other);
}

TEST_F(OleClipboard, TakingTheObjectOffEmptiesTheClipboard)
{
    MadeData data;
    data.OfferBlock(CF_TEXT, std::string("gone\0", 5));
    ASSERT_EQ(OleSetClipboard(&data), S_OK);
    ASSERT_EQ(OleSetClipboard(nullptr), S_OK);
    EXPECT_EQ(data.refs, 1);
    // The promised formats go with the object; a promise left behind would have nothing to make
    // its data.
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(OleGetClipboard(nullptr), E_INVALIDARG);
}

TEST(OleDuplicateData, CopiesEveryKindOfHandle)
{
    HGLOBAL block = Block("abc");
    HANDLE copy = OleDuplicateData(block, CF_TEXT, 0);
    ASSERT_NE(copy, nullptr);
    // A different handle, so both can be freed on their own.
    EXPECT_NE(copy, block);
    EXPECT_EQ(BytesOf(copy), "abc");
    GlobalFree(copy);
    GlobalFree(block);

    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    Ellipse(dc, 0, 0, 10, 10);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    auto emfCopy = static_cast<HENHMETAFILE>(OleDuplicateData(emf, CF_ENHMETAFILE, 0));
    ASSERT_NE(emfCopy, nullptr);
    // Asked without a buffer, both calls return only the size needed, so this compares lengths and
    // not contents.
    EXPECT_EQ(GetEnhMetaFileBits(emfCopy, 0, nullptr), GetEnhMetaFileBits(emf, 0, nullptr));
    DeleteEnhMetaFile(emfCopy);
    DeleteEnhMetaFile(emf);

    // A picture block too short to hold its record is not copied.
    HGLOBAL shortPicture = Block("xy");
    // A METAFILEPICT has to be read to find the metafile inside it, and two bytes cannot hold one.
    EXPECT_EQ(OleDuplicateData(shortPicture, CF_METAFILEPICT, 0), nullptr);
    GlobalFree(shortPicture);
    EXPECT_EQ(OleDuplicateData(nullptr, CF_TEXT, 0), nullptr);
}

} // namespace
