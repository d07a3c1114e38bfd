// The native drawing file: save, load and save again give the same bytes;
// damaged files (cut short, bits flipped, framing broken under a fixed
// checksum, a newer version) are refused with their own error before the
// document is touched; a save that fails, or a process killed at any point
// of a save, leaves the old file whole; the desktop's MIME package matches
// the format.
#include "iekmf40.h"
#include "kv_test_scratch.h"
#include "kv_test_kills.h"
#include "kmf_file_internal.h"
#include "real_documents.h"
#include "stream_test_util.h"

#include "kmf/document/record_stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A file that can't be opened gives an empty vector and no error, so a comparison with real
// content fails by itself.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The trailer's checksum made right again after a deliberate change.
void FixChecksum(Bytes& bytes)
{
    // Sums everything but the last four bytes, then stores the sum there lowest byte first:
    // 0x11223344 becomes 44 33 22 11. Call it after the last change, as any later one makes the
    // sum wrong again. The bytes must number at least four.
    const auto crc = static_cast<std::uint32_t>(crc32_z(0, bytes.data(), bytes.size() - 4));
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<unsigned char>(crc >> (8 * i));
}

// The document's exported records as one string. Equal strings before and after a call show that
// the call left the records alone.
std::string Stream(IMorDocument* doc)
{
    stream_test::CollectingSink sink;
    EXPECT_EQ(ExportDocumentRecords(&sink, nullptr, doc), S_OK);
    return sink.Joined();
}

class KmfFile : public testing::Test {
protected:
    void SetUp() override
    {
        stream_test::InstallEverything();
        std::string pattern = (KvTestScratch() / "kmf_file_test.XXXXXX").string();
        // mkdtemp replaces the X's in place, so each test gets a folder of its own and can count
        // the files in it.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        // Cleared first, so that no later save calls a probe left behind by a test.
        kmf::file::SetSaveProbe(nullptr);
        // Files() returns a finished list with the directory already closed, so files can be
        // removed while walking it. All must go, since rmdir fails on a folder that isn't empty.
        for (const std::string& name : Files()) std::remove((folder + "/" + name).c_str());
        ::rmdir(folder.c_str());
        test_docs::RemoveDocumentLinks();
    }
    // Lists everything except the two dot entries, hidden files included, so a temporary file left
    // by a save shows up under any name.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(folder.c_str())) {
            while (dirent* entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..")) names.push_back(entry->d_name);
            ::closedir(dir);
        }
        return names;
    }
    std::string Path(const char* name) const { return folder + "/" + name; }

    std::string folder;
};

TEST_F(KmfFile, SaveLoadSaveGivesTheSameBytes)
{
    IMorDocument* doc = stream_test::RichDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(KmfFileSave(doc, Path("a.kmf").c_str()), S_OK);
    const Bytes first = ReadFile(Path("a.kmf"));
    // More than header and trailer together, so the file holds at least some record data and the
    // checks below aren't made on an empty drawing.
    ASSERT_GT(first.size(), kKmfHeaderSize + kKmfTrailerSize);
    EXPECT_TRUE(KmfFileIsNative(first.data(), first.size()));
    EXPECT_EQ(KmfFileCheck(first.data(), first.size()), S_OK);
    // The fuzz target's seeds are saved drawings: KMF_CORPUS_OUT names the
    // folder they are renewed in.
    if (const char* corpus = std::getenv("KMF_CORPUS_OUT")) {
        WriteFile(std::string(corpus) + "/rich.kmf", first);
        IMorDocument* empty = stream_test::NewDocument(1);
        ASSERT_EQ(KmfFileSave(empty, (std::string(corpus) + "/empty.kmf").c_str()), S_OK);
        EXPECT_EQ(empty->Release(), 0u);
    }

    // Created with no pages, so the page count compared below has to come from the file.
    IMorDocument* loaded = stream_test::NewDocument(0);
    ASSERT_EQ(KmfFileLoad(loaded, Path("a.kmf").c_str()), S_OK);
    EXPECT_EQ(loaded->GetPageCount(), doc->GetPageCount());
    EXPECT_EQ(KmfCountDocumentObjects(loaded), KmfCountDocumentObjects(doc));
    ASSERT_EQ(KmfFileSave(loaded, Path("b.kmf").c_str()), S_OK);
    EXPECT_TRUE(ReadFile(Path("b.kmf")) == first) << "the loaded drawing saves to the same bytes";
    // Saving over an existing file replaces it and leaves nothing beside it.
    ASSERT_EQ(KmfFileSave(loaded, Path("a.kmf").c_str()), S_OK);
    EXPECT_TRUE(ReadFile(Path("a.kmf")) == first);
    // Only a.kmf and b.kmf. A temporary left by any of the three saves would be a third.
    EXPECT_EQ(Files().size(), 2u);
    EXPECT_EQ(loaded->Release(), 0u);
    EXPECT_EQ(doc->Release(), 0u);
}

// The container's bytes around no records: header, trailer, and the
// standard CRC-32 (as PNG and gzip sum) of every byte before it, which
// files saved by every earlier build carry.
TEST_F(KmfFile, TheContainerOfNoRecordsIsTheseBytes)
{
    const Bytes expected = {0x89, 0x4B, 0x4D, 0x46, 0x0D, 0x0A, 0x1A, 0x0A, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x4B, 0x4D, 0x46, 0x45, 0x4E, 0x44, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB9, 0x06, 0x34, 0x8B};
    Bytes out;
    // Writer and checker are both held against the fixed bytes. A change made to the two alike
    // would still pass a save and load test, but it fails here.
    ASSERT_EQ(kmf::file::FileBytes(Bytes(), 0, &out), S_OK);
    EXPECT_TRUE(out == expected);
    EXPECT_EQ(KmfFileCheck(expected.data(), expected.size()), S_OK);
}

TEST_F(KmfFile, DamagedFilesAreRefusedBeforeTheDocumentIsTouched)
{
    IMorDocument* source = stream_test::RichDocument();
    ASSERT_EQ(KmfFileSave(source, Path("good.kmf").c_str()), S_OK);
    EXPECT_EQ(source->Release(), 0u);
    // The cases are all made from this one good file, so each differs from it only by its own
    // damage.
    const Bytes good = ReadFile(Path("good.kmf"));
    const size_t n = good.size();

    struct Case {
        std::string name;
        Bytes bytes;
        HRESULT expected;
    };
    std::vector<Case> cases;
    // An empty file has no magic to recognise, so it isn't native. The other cuts still begin like
    // a native file and count as cut short, from 5 bytes up to the one that lacks only the last
    // byte. The cut at n - 25 takes the whole trailer and one byte before it.
    for (const size_t cut : {size_t(0), size_t(5), size_t(16), size_t(40), n / 2, n - 25, n - 1})
        cases.push_back({"cut to " + std::to_string(cut), Bytes(good.begin(), good.begin() + long(cut)),
                         cut == 0 ? KMFFILE_E_NOT_NATIVE : KMFFILE_E_TRUNCATED});
    // The checksum isn't put right here, so it is wrong in all of these. Byte 9 lies in the
    // version, and the error expected for it shows that the version is judged before the checksum.
    // The flip at n - 2 hits the stored checksum itself.
    for (const size_t at : {size_t(9), size_t(14), size_t(20), n / 3, n / 2, n - 10, n - 2}) {
        Bytes flipped = good;
        flipped[at] ^= 0x10;
        cases.push_back(
            {"bit flipped at " + std::to_string(at), flipped, at == 9 ? KMFFILE_E_VERSION : KMFFILE_E_CHECKSUM});
    }
    {
        Bytes other = good;
        // The checksum is left wrong on purpose: the magic has to be judged first for this error
        // to come out.
        other[1] = 'X';
        cases.push_back({"other magic", other, KMFFILE_E_NOT_NATIVE});
        Bytes newer = good;
        newer[8] = 2;
        // With a fitting checksum, the version is the only thing wrong with the file.
        FixChecksum(newer);
        cases.push_back({"newer version", newer, KMFFILE_E_VERSION});
        // A frame longer than the stream, under a checksum that fits.
        Bytes longFrame = good;
        // Raises the third byte of the first frame's length. With the low byte first that is at
        // least 0x7F0000, or 8323072 bytes, far more than the file holds.
        longFrame[kKmfHeaderSize + 2] = 0x7F;
        FixChecksum(longFrame);
        cases.push_back({"frame past the end", longFrame, KMFFILE_E_RECORD});
        // A record whose own size exceeds its frame.
        Bytes bigRecord = good;
        // Skips the four bytes of the frame's length and changes the second byte of the record's
        // own size, so the frame still fits the file but not its record.
        bigRecord[kKmfHeaderSize + 4 + 1] = 0x7F;
        FixChecksum(bigRecord);
        cases.push_back({"record larger than its frame", bigRecord, KMFFILE_E_RECORD});
        Bytes count = good;
        // The count lies just before the four checksum bytes. Flipping its lowest bit makes it
        // wrong by one, so 12 would become 13.
        count[n - 8] ^= 1;
        FixChecksum(count);
        cases.push_back({"wrong record count", count, KMFFILE_E_RECORD});
    }

    // One document takes all the bad loads in turn, so a trace left by any of them shows in the
    // single comparison after the loop.
    IMorDocument* open = stream_test::RichDocument();
    const std::string before = Stream(open);
    for (const Case& c : cases) {
        WriteFile(Path("bad.kmf"), c.bytes);
        const HRESULT hr = KmfFileLoad(open, Path("bad.kmf").c_str());
        EXPECT_EQ(hr, c.expected) << c.name << " gave " << std::hex << hr;
        // The text must differ from the one for a general failure, so the user learns what is
        // wrong with the file.
        EXPECT_STRNE(KmfFileErrorText(hr), KmfFileErrorText(E_FAIL)) << c.name;
        // The check without a document has to reach the same verdict as the load.
        EXPECT_EQ(KmfFileCheck(c.bytes.data(), c.bytes.size()), c.expected) << c.name;
    }
    EXPECT_EQ(Stream(open), before) << "the open document is untouched";
    // Win32 error 2 is "file not found".
    EXPECT_EQ(KmfFileLoad(open, Path("missing.kmf").c_str()), HRESULT_FROM_WIN32(2));
    EXPECT_EQ(open->Release(), 0u);
}

TEST_F(KmfFile, AFailedSaveLeavesTheOldFileAndNoTemporary)
{
    const Bytes old = {'o', 'l', 'd'};
    WriteFile(Path("keep.kmf"), old);
    // A document object without its model cannot be written.
    IUnknown* bare = test_docs::NewDocumentObject();
    ASSERT_NE(bare, nullptr);
    // Takes the only reference. The zero expected from Release below shows that the object came
    // without one and that the failed save kept none.
    bare->AddRef();
    EXPECT_TRUE(FAILED(KmfFileSave(bare, Path("keep.kmf").c_str())));
    EXPECT_TRUE(ReadFile(Path("keep.kmf")) == old);
    // Comparing the whole list proves both that the old file is there and that no temporary stayed
    // beside it.
    EXPECT_EQ(Files(), std::vector<std::string>{"keep.kmf"});
    EXPECT_EQ(bare->Release(), 0u);
    IMorDocument* doc = stream_test::NewDocument(1);
    // The folder doesn't exist, so the save fails with the same "not found" error as a missing
    // file.
    EXPECT_EQ(KmfFileSave(doc, (folder + "/no/such/folder/x.kmf").c_str()), HRESULT_FROM_WIN32(2));
    EXPECT_EQ(KmfFileSave(doc, nullptr), E_INVALIDARG);
    EXPECT_EQ(doc->Release(), 0u);
}

// The stage and byte count at which the child kills itself.
int g_killStage = 0;
// The probe gets just a stage and a byte count, so its target has to come through globals. The
// child sets them after the fork, and the parent's copies stay at zero.
unsigned long long g_killAfter = 0;

void KillHere(int stage, unsigned long long written)
{
    // At or past the count, because the probe may never see that exact number: a target of 42857
    // is met by a report of 65536. SIGKILL can't be caught, so no cleanup code runs, as in a real
    // crash.
    if (stage == g_killStage && written >= g_killAfter) ::raise(SIGKILL);
}

TEST_F(KmfFile, AProcessKilledDuringASaveLeavesTheOldFileOrTheNewOneWhole)
{
    IMorDocument* small = stream_test::NewDocument(1);
    ASSERT_EQ(KmfFileSave(small, Path("target.kmf").c_str()), S_OK);
    EXPECT_EQ(small->Release(), 0u);
    const Bytes old = ReadFile(Path("target.kmf"));
    // The new drawing is large enough for many writes.
    IMorDocument* big = stream_test::RichDocument();
    {
        // The extra records go into the existing document through a reader, which must be finished
        // before the drawing is saved.
        IMorRecordSink* reader = nullptr;
        ASSERT_EQ(KmfCreateRecordReader(big, 0, &reader), S_OK);
        for (int i = 0; i < 3000; ++i) {
            stream_test::Bytes r = stream_test::RectRecord(i, i, i + 100, i + 50);
            ASSERT_EQ(KmfReadRecord(reader, r.data(), r.size), S_OK);
        }
        ASSERT_EQ(KmfFinishRecordReader(reader), S_OK);
    }
    ASSERT_EQ(KmfFileSave(big, Path("reference.kmf").c_str()), S_OK);
    const Bytes fresh = ReadFile(Path("reference.kmf"));
    // Over 262144 bytes. This also keeps the step of the loop below, a seventh of the size, well
    // above zero; a zero step would never end.
    ASSERT_GT(fresh.size(), 4u * 64 * 1024);
    std::remove(Path("reference.kmf").c_str());

    struct Point {
        int stage;
        unsigned long long after;
        bool renamed;
    };
    // The target may change only at the rename: a kill after opening or syncing must leave the old
    // bytes, and one after the rename the new ones.
    std::vector<Point> points = {{kmf::file::SAVE_STAGE_OPENED, 0, false},
                                 {kmf::file::SAVE_STAGE_SYNCED, 0, false},
                                 {kmf::file::SAVE_STAGE_RENAMED, 0, true}};
    // Spreads the kills over the whole length. For 300000 bytes the step is 42857, giving eight
    // points from 0 to 299999.
    for (unsigned long long at = 0; at < fresh.size(); at += fresh.size() / 7)
        points.push_back({kmf::file::SAVE_STAGE_WRITTEN, at, false});
    for (const Point& p : points) {
        const Bytes before = ReadFile(Path("target.kmf"));
        // The child inherits the finished drawing in its copy of the memory, so it can save at
        // once, and its death doesn't touch the parent's.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            g_killStage = p.stage;
            g_killAfter = p.after;
            kmf::file::SetSaveProbe(&KillHere);
            KmfFileSave(big, Path("target.kmf").c_str());
            ::_exit(3); // the kill point was never reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child that finished its save exits normally with 3 and fails here, so a kill point
        // that is never reached can't pass unnoticed.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << p.stage << " " << p.after;
        const Bytes now = ReadFile(Path("target.kmf"));
        EXPECT_TRUE(now == before || now == fresh) << "a mix at " << p.stage << " " << p.after;
        // Stricter than the line above, which accepts either file: the stage decides which of the
        // two it must be.
        EXPECT_TRUE(now == (p.renamed ? fresh : before)) << p.stage << " " << p.after;
        // Put the old file back for the next point.
        WriteFile(Path("target.kmf"), old);
    }
    EXPECT_EQ(big->Release(), 0u);
}

// A hundred saves of two drawings killed at random moments: the file is
// one of them whole and loads as it, and nothing stays beside it.
TEST_F(KmfFile, SavesKilledAtRandomLeaveOneDrawingWholeAndNothingBesideIt)
{
    IMorDocument* drawings[2] = {stream_test::RichDocument(), stream_test::RichDocument()};
    {
        IMorRecordSink* reader = nullptr;
        ASSERT_EQ(KmfCreateRecordReader(drawings[1], 0, &reader), S_OK);
        // The extra rectangles make the second drawing differ from the first, which was built the
        // same way.
        for (int i = 0; i < 400; ++i) {
            stream_test::Bytes r = stream_test::RectRecord(i, 2 * i, i + 70, i + 30);
            ASSERT_EQ(KmfReadRecord(reader, r.data(), r.size), S_OK);
        }
        ASSERT_EQ(KmfFinishRecordReader(reader), S_OK);
    }
    Bytes saved[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(KmfFileSave(drawings[i], Path("target.kmf").c_str()), S_OK);
        saved[i] = ReadFile(Path("target.kmf"));
    }
    // If both saved alike, the check below could not tell which drawing is on disk.
    ASSERT_FALSE(saved[0] == saved[1]);
    // Even rounds save the first drawing and odd ones the second, so a save mostly replaces the
    // other drawing's file.
    auto save = [&](int n) { KmfFileSave(drawings[n % 2], Path("target.kmf").c_str()); };
    kvtest::KillSavesAtRandom(100, save, [&](int round) {
        const Bytes now = ReadFile(Path("target.kmf"));
        const int which = now == saved[0] ? 0 : now == saved[1] ? 1 : -1;
        // Leaves only this callback when it fails, but that is enough to keep -1 from being used
        // as an index below.
        ASSERT_GE(which, 0) << "neither drawing whole, round " << round;
        IMorDocument* loaded = stream_test::NewDocument(0);
        EXPECT_EQ(KmfFileLoad(loaded, Path("target.kmf").c_str()), S_OK);
        EXPECT_EQ(KmfCountDocumentObjects(loaded), KmfCountDocumentObjects(drawings[which]));
        EXPECT_EQ(loaded->Release(), 0u);
        // Given a way to save once more, so the folder is judged with a complete save to follow
        // the killed one.
        kvtest::ExpectNothingLeftBeside(folder, "target.kmf", [&] { save(0); });
    });
    for (IMorDocument* d : drawings) EXPECT_EQ(d->Release(), 0u);
}

TEST_F(KmfFile, TheMimePackageNamesTheGlobAndTheMagic)
{
    std::ifstream in(KMF_MIME_PACKAGE);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty());
    EXPECT_NE(xml.find("<glob pattern=\"*.kmf\"/>"), std::string::npos);
    // The magic value, its escapes decoded, is the file's magic.
    const std::string key = "value=\"";
    // Searches from the first match element. If there is none, the search starts past the end and
    // finds nothing, so the next line catches both cases.
    const size_t at = xml.find(key, xml.find("<match"));
    ASSERT_NE(at, std::string::npos);
    const std::string value = xml.substr(at + key.size(), xml.find('"', at + key.size()) - at - key.size());
    std::string decoded;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            decoded += value[i];
            continue;
        }
        const char e = value[++i];
        if (e == 'x') {
            // Reads exactly two hex digits, so "\x89" gives the one byte 0x89. Skipping 2 lands on
            // the last digit, and the loop's own step moves past it. Octal escapes aren't
            // understood.
            decoded += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += e == 'r' ? '\r' : e == 'n' ? '\n' : e;
        }
    }
    // Built with an explicit length, so the bytes are compared in full and not as a C string.
    EXPECT_EQ(decoded, std::string(reinterpret_cast<const char*>(kKmfMagic), sizeof kKmfMagic));
}

} // namespace
