// The suite's drawings told by their content whatever their names: the
// native filter's files and drawings kept as the platform's storages, with
// the preview stored in a storage's "preview.bmp" stream. Other programs'
// databases and compound files are no drawings.
#include "iekmf40.h"
#include "kbl32c.h"
#include "kvl32c.h"
#include "wmf_fixtures.h"

#include "win/codepage.h"
#include "win/storage.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>

using namespace kvl_test;

namespace {

std::vector<uint8_t> BmpBytes(int w, int h, QRgb colour)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    return {bmp.begin(), bmp.end()};
}

bool WriteStream(IStorage* storage, const char16_t* name, const std::vector<uint8_t>& bytes)
{
    IStream* stream = nullptr;
    if (storage->CreateStream(name, STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, 0, &stream) != S_OK)
        return false;
    ULONG written = 0;
    const bool ok =
        stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written) == S_OK && written == bytes.size();
    stream->Release();
    return ok;
}

// A storage of the platform with the streams given (an empty vector: none).
void WriteStorage(const std::string& path, const std::vector<uint8_t>& header, const std::vector<uint8_t>& preview)
{
    const std::u16string name = kvUtf8ToWide(path.c_str());
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(name.c_str(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_CREATE, 0, &storage), S_OK);
    if (!header.empty()) EXPECT_TRUE(WriteStream(storage, u"Header", header));
    if (!preview.empty()) EXPECT_TRUE(WriteStream(storage, u"preview.bmp", preview));
    EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    storage->Release();
}

// A drawing's Header: its key at 4, the version at 8, the kind at 72 and
// the value at 76.
std::vector<uint8_t> DrawingHeader(uint32_t version)
{
    std::vector<uint8_t> header(84, 0);
    const uint32_t key = 0x24522690u;
    std::memcpy(header.data() + 4, &key, 4);
    std::memcpy(header.data() + 8, &version, 4);
    const uint16_t kind = 3;
    std::memcpy(header.data() + 72, &kind, 2);
    const uint32_t value = 0x01020304u;
    std::memcpy(header.data() + 76, &value, 4);
    return header;
}

class NativeTest : public ::testing::Test {
protected:
    void SetUp() override { folder = TempFolder("native"); }
    std::string P(const char* name) const { return folder + "/" + name; }
    std::string folder;
};

TEST_F(NativeTest, TheSuitesDrawingFilesWhateverTheirNames)
{
    // The native filter's header; what follows is the filter's to check.
    std::vector<uint8_t> drawing(kKmfMagic, kKmfMagic + sizeof kKmfMagic);
    drawing.resize(64, 0);
    WriteBytes(P("drawing.dat"), drawing);
    EXPECT_EQ(KVLGetFormatFileExt(P("drawing.dat").c_str()), 0);
    EXPECT_EQ(KVLGetFormatFile(P("drawing.dat").c_str()), KVL_FORMAT_KMF);
    KVLInfo info{};
    ASSERT_EQ(KVLGetInfoFile(P("drawing.dat").c_str(), &info), 1);
    EXPECT_EQ(info.code, KVL_FORMAT_KMF);
    EXPECT_EQ(info.fileSize, 64);
    EXPECT_EQ(info.width, 299);

    drawing[3] ^= 0xFF; // one byte of the magic changed
    WriteBytes(P("other.dat"), drawing);
    EXPECT_EQ(KVLGetFormatFile(P("other.dat").c_str()), 0);
}

TEST_F(NativeTest, DrawingStoragesAndTheirStoredPreviews)
{
    WriteStorage(P("stored.dat"), DrawingHeader(0x30000), BmpBytes(200, 150, qRgb(0, 128, 255)));
    EXPECT_EQ(KVLGetFormatFile(P("stored.dat").c_str()), KVL_FORMAT_KMF);
    KVLInfo info{};
    ASSERT_EQ(KVLGetInfoFile(P("stored.dat").c_str(), &info), 1);
    EXPECT_EQ(info.headerValue, 0x01020304);

    // Previews are asked by the drawing's name.
    WriteBytes(P("stored.kmf"), ReadBytes(P("stored.dat")));
    const short small = KVLLoadImagePreviewOffset(P("stored.kmf").c_str(), 0, 100, 100, 0);
    ASSERT_NE(small, 0) << "the preview.bmp stream";
    EXPECT_EQ(KBLWidth(small), 100);
    EXPECT_EQ(KBLHeight(small), 75);
    const BYTE* pixel = KBLGetBits(small) + 40 * ((100 * 3 + 3) & ~3) + 50 * 3;
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 128);
    EXPECT_EQ(pixel[2], 0);
    KBLDeleteImage(small);
    // Too small for the box, and nothing to draw it from without the core.
    EXPECT_EQ(KVLLoadImagePreviewOffset(P("stored.kmf").c_str(), 0, 400, 400, 0), 0);
}

TEST_F(NativeTest, StoragesThatAreNoDrawings)
{
    // A newer version, a short Header, none: no drawing by content, and
    // under a drawing's name no information either.
    WriteStorage(P("newer.dat"), DrawingHeader(0x30001), {});
    std::vector<uint8_t> shortHeader = DrawingHeader(1);
    shortHeader.resize(83);
    WriteStorage(P("short.dat"), shortHeader, {});
    WriteStorage(P("cache.dat"), {}, BmpBytes(20, 20, qRgb(0, 0, 0)));
    for (const char* name : {"newer.dat", "short.dat", "cache.dat"}) {
        EXPECT_EQ(KVLGetFormatFile(P(name).c_str()), 0) << name;
        const std::string kmf = P(name) + ".kmf";
        WriteBytes(kmf, ReadBytes(P(name)));
        EXPECT_EQ(KVLGetFormatFile(kmf.c_str()), KVL_FORMAT_KMF2) << "the extension alone";
        KVLInfo info{};
        EXPECT_EQ(KVLGetInfoFile(kmf.c_str(), &info), 0) << name;
    }
}

TEST_F(NativeTest, OtherProgramsFilesAreNoDrawings)
{
    // Another program's SQLite database with a Header table of a drawing's bytes.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(P("foreign.dat").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE Header(data BLOB); INSERT INTO Header VALUES(x'00');", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(KVLGetFormatFile(P("foreign.dat").c_str()), 0);
    WriteBytes(P("foreign.kmf"), ReadBytes(P("foreign.dat")));
    KVLInfo info{};
    EXPECT_EQ(KVLGetInfoFile(P("foreign.kmf").c_str(), &info), 1) << "a plain file under a drawing's name";
    EXPECT_EQ(info.headerValue, 0);
    EXPECT_EQ(KVLLoadImagePreviewOffset(P("foreign.kmf").c_str(), 0, 10, 10, 0), 0);

    // A compound file of another system: its signature and a first sector.
    std::vector<uint8_t> compound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    compound.resize(1024, 0);
    WriteBytes(P("compound.dat"), compound);
    EXPECT_EQ(KVLGetFormatFile(P("compound.dat").c_str()), 0);
}

} // namespace
