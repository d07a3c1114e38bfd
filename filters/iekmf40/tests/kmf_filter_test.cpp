// The native filter in the core's filter list: its description, a copy of
// drawings through the clipboard and a paste into another document, a save
// through the document's data transfer and an open of what it wrote, a
// private block written as a dropped file and inserted, and damaged blocks
// refused before anything reaches the document.
#include "iekmf40.h"
#include "kv_test_scratch.h"
#include "kmf_file_internal.h"

#include "fake_neighbours.h"
#include "selection_test_util.h"
#include "kmf/exchange/data_object.h"
#include "kmf/guids.h"
#include "kmf/interfaces/filters.h"
#include "kmf/records/drawing_block.h"
#include "kmf/records/import_job.h"
#include "kmf/records/objects.h"
#include "kmf/render/page.h"
#include "kmf/runtime/library.h"
#include "lend_class.h"
#include "real_documents.h"
#include "stream_test_util.h"
#include "transfer_test_util.h"
#include "win/memory.h"
#include "win/hglobal_storage.h"
#include "win/ole.h"
#include "win/user.h"

#include "kmf/document/record_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using FileBytes = std::vector<unsigned char>;
using stream_test::Bytes;

// A file that cannot be opened gives an empty vector, because the stream iterator then equals the
// end iterator at once. The save test therefore asserts that the bytes are not empty before it
// compares them with anything.
FileBytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return FileBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so no bytes of a longer earlier file stay behind the new ones.
void WriteAll(const std::string& path, const FileBytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Flattens a document to its exported records in one string, so that two documents compare with a
// single equality. The export is checked with EXPECT because a gtest ASSERT cannot be used in a
// function that returns a value; after a failed export the caller still gets whatever the sink
// collected.
std::string StreamOf(IMorDocument* doc)
{
    stream_test::CollectingSink sink;
    EXPECT_EQ(ExportDocumentRecords(&sink, nullptr, doc), S_OK);
    return sink.Joined();
}

CLIPFORMAT Drawing()
{
    // The number of a registered format is handed out at run time, so it is asked for by name; the
    // same name gives the same number for as long as the session lasts.
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(kKmfPrivateFormatName));
}

// The private block of a data object, all of its memory.
FileBytes BlockOf(IDataObject* data)
{
    // An aspect index of -1 asks for the whole content, and the null device means the data is not
    // tied to a target device.
    FORMATETC etc{Drawing(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&etc, &medium) != S_OK) return {};
    FileBytes bytes;
    if (medium.tymed == TYMED_HGLOBAL) {
        const auto* at = static_cast<const unsigned char*>(GlobalLock(medium.hGlobal));
        // GlobalSize may report more than was asked for at allocation, so the copy can carry slack
        // bytes after the block. The size stated in the block header is what marks its real end.
        bytes.assign(at, at + GlobalSize(medium.hGlobal));
        GlobalUnlock(medium.hGlobal);
    }
    // Gives up the memory behind the medium, so it has to come after the bytes have been copied
    // out.
    ReleaseStgMedium(&medium);
    return bytes;
}

// A data object holding bytes under the private format.
IDataObject* ObjectWith(const FileBytes& bytes)
{
    // The caller owns the returned reference and releases it; null stands for any failure on the
    // way.
    IDataObject* data = nullptr;
    if (KmfCreateDataObject(&data) != S_OK) return nullptr;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    // An empty vector has nothing to copy and its data pointer may be null, so the damaged case
    // without bytes goes on with the allocation untouched.
    if (!bytes.empty()) {
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
    }
    FORMATETC etc{Drawing(), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    // TRUE hands the memory to the data object when the call succeeds. When it fails the memory
    // still belongs to this function, which is why only that branch frees it.
    if (data->SetData(&etc, &medium, TRUE) != S_OK) {
        GlobalFree(memory);
        data->Release();
        return nullptr;
    }
    return data;
}

// Overwrites four bytes in the machine's own byte order; the vector must already reach at + 4. The
// copy is made with memcpy because the offset need not be aligned for a DWORD.
void PutWord(FileBytes& bytes, size_t at, DWORD value)
{
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Sets up the filter by hand for each test: its class object is lent under its CLSID, its
// description is registered in the filter list, and a fresh directory takes the files. The
// document and its transfer come from the base fixture.
class NativeFilter : public transfer_test::TransferFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(transfer_test::InstallSelection());
        // No tool is in progress: the documents' tool events are answered S_OK.
        kmf_fake_neighbours::InstallIdleToolHost();
        kmf::InstallPageRenderer();
        TransferFixture::SetUp();
        // The document belongs to the base fixture, so this can only follow the base SetUp.
        selection = transfer_test::SelectionOf(doc);
        ASSERT_NE(selection, nullptr);
        ASSERT_EQ(
            kmf::file::GetFilterClassObject(CLSID_NativeFilter, IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            S_OK);
        // The description registered below stands for a class known by its CLSID; lending the
        // class object makes that CLSID resolve to the factory just obtained. TearDown has to
        // return it under the same path and CLSID.
        ASSERT_TRUE(KmfLendClass(KMF_LEND_CLASS_PATH, CLSID_NativeFilter, factory));
        ASSERT_EQ(kmf::file::GetFilterInfo(0, &info), S_OK);
        ASSERT_EQ(ieRegisterFilter(info, nullptr), S_OK);
        // mkdtemp replaces the six X characters in place, so it needs a writable string of its
        // own. Each test gets a different directory.
        std::string pattern = (KvTestScratch() / "kmf_filter_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // Kept only once the directory exists, so a SetUp that stopped earlier leaves TearDown no
        // directory to clear.
        folder = pattern;
    }
    // gtest runs this even when an ASSERT ended SetUp early, so info and factory are tested for
    // null before they are released.
    void TearDown() override
    {
        // Empties the clipboard first, so a data object left there by a copy is let go while the
        // filter and the documents still exist.
        OleSetClipboard(nullptr);
        // The list is emptied before the fixture drops its own reference to the description and
        // takes the class back, so no registered entry outlives what it describes.
        ieFreeFilters();
        if (info) info->Release();
        KmfReturnClass(KMF_LEND_CLASS_PATH, CLSID_NativeFilter);
        if (factory) factory->Release();
        if (DIR* dir = ::opendir(folder.c_str())) {
            // rmdir removes only an empty directory, so the files in it go first. The entries for
            // the directory itself and its parent are skipped.
            while (dirent* entry = ::readdir(dir))
                if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
                    std::remove((folder + "/" + entry->d_name).c_str());
            ::closedir(dir);
        }
        ::rmdir(folder.c_str());
        TransferFixture::TearDown();
        test_docs::RemoveDocumentLinks();
    }
    std::string Path(const char* name) const { return folder + "/" + name; }

    // Places records on page 1 of a document, selected.
    static void Place(IMorDataTransfer* into, const std::vector<Bytes>& records)
    {
        void* context = nullptr;
        ASSERT_EQ(into->CreateContextToDocument(&context), S_OK);
        into->SetTransferParameter(context, 1, 1);
        // Names the page the objects go to, so it has to be transferred before them in the same
        // context.
        Bytes position = stream_test::PageTargetRecord(1);
        ASSERT_EQ(into->TransferRecord(position.head(), 0, context), S_OK);
        for (const Bytes& r : records) {
            // TransferRecord takes a pointer to a record that may be written to, while the list is
            // const, so each record is sent as a copy.
            Bytes copy = r;
            ASSERT_EQ(into->TransferRecord(copy.head(), 0, context), S_OK);
        }
        into->FreeTransferContext(context);
    }
    // The private block a copy of the two test objects puts on the
    // clipboard.
    FileBytes CopiedBlock()
    {
        Place(transfer, {stream_test::RectRecord(1000, 2000, 51000, 22000), stream_test::EllipseRecord(30000, 15000)});
        const tagMorClipboardOptions drawingOnly{36, 1, 0, 0, 1, 0, 0, 96, 0};
        EXPECT_EQ(transfer->CopyToClipboard(&drawingOnly), S_OK);
        IDataObject* data = nullptr;
        // A failure here shows up as an empty block, which every caller checks before it reads the
        // header.
        if (OleGetClipboard(&data) != S_OK) return {};
        FileBytes block = BlockOf(data);
        // The bytes are a copy, so they outlive this reference. The clipboard keeps its own
        // content, and the paste test fetches it again from there.
        data->Release();
        return block;
    }
    // A second document with its data transfer, for pasting into.
    void SecondDocument(IMorDocument** second, IMorDataTransfer** secondTransfer)
    {
        *second = stream_test::NewDocument(1);
        // A failed ASSERT in a helper leaves only the helper, not the test that called it. Callers
        // therefore check secondTransfer once more. They also release both pointers.
        ASSERT_NE(*second, nullptr);
        ASSERT_EQ((*second)->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(secondTransfer)), S_OK);
        IMorSelection* other = transfer_test::SelectionOf(*second);
        ASSERT_NE(other, nullptr);
    }

    IMorSelection* selection = nullptr;
    // The factory and info hold one reference each, taken in SetUp and released in TearDown.
    IClassFactory* factory = nullptr;
    IMorFilterInfo* info = nullptr;
    std::string folder;
};

TEST_F(NativeFilter, TheDescriptionNamesTheNativeFilterAndItsDataFormat)
{
    EXPECT_STREQ(info->GetName(), "KMF40");
    const DWORD caps = info->GetCapabilities();
    EXPECT_TRUE(caps & KMF_FILTER_READ_DATA);  // 8
    EXPECT_TRUE(caps & KMF_FILTER_WRITE_DATA); // 0x800
    EXPECT_TRUE(caps & KMF_FILTER_OPEN);
    EXPECT_TRUE(caps & KMF_FILTER_SAVE);
    EXPECT_TRUE(caps & KMF_FILTER_IMPORT);
    CLSID clsid{};
    ASSERT_EQ(info->GetClassId(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_NativeFilter);
    EXPECT_STREQ(info->GetExtensions(0), ".kmf");
    // There is room for one more format than expected, so a count of 1 is the filter's own answer
    // and not a limit set by the array.
    tagMorFormatDescriptor formats[2]{};
    ASSERT_EQ(info->GetDataObjectFormats(formats, 2), 1u);
    EXPECT_EQ(formats[0].format.cfFormat, Drawing());
    EXPECT_EQ(formats[0].format.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
    // TestFormat takes a pointer it could write through, so a copy is used. Only the clipboard
    // format changes between the two calls, so the refusal can come from nothing else.
    FORMATETC etc = formats[0].format;
    // Zero means the format is accepted and any other value refuses it, the reverse of a truth
    // value. TestSource answers in the same way.
    EXPECT_EQ(info->TestFormat(&etc), 0);
    etc.cfFormat = CF_TEXT;
    EXPECT_NE(info->TestFormat(&etc), 0);
    // One description in the library.
    IMorFilterInfo* none = nullptr;
    // S_FALSE counts as success for the SUCCEEDED macro, so a loop over the descriptions has to
    // compare with S_OK to stop here.
    EXPECT_EQ(kmf::file::GetFilterInfo(1, &none), S_FALSE);
    EXPECT_EQ(none, nullptr);

    // The list knows it as the native filter.
    CLSID native{};
    ASSERT_EQ(ieGetNativeFilterClsid(&native), S_OK);
    EXPECT_EQ(native, CLSID_NativeFilter);
}

TEST_F(NativeFilter, ACopyGivesAWholeBlockAndAPasteGivesTheSameObjects)
{
    const FileBytes block = CopiedBlock();
    // Checked first, because the header is copied out of the front of the block next.
    ASSERT_GE(block.size(), kKmfBlockHeaderSize);
    tagKMFBLOCKHEADER header{};
    std::memcpy(&header, block.data(), sizeof header);
    EXPECT_TRUE(KmfBlockHeaderValid(header));
    EXPECT_EQ(header.styleKind, 0u);
    // The memory may be larger than the block, so the two sizes need not be equal.
    EXPECT_LE(header.blockSize, block.size());
    EXPECT_GT(header.blockSize, kKmfBlockHeaderSize);
    // The file check is given the stated size, without any slack, while ParseRecords below is
    // given all the memory and has to find the end from the header.
    EXPECT_EQ(KmfFileCheck(block.data(), header.blockSize), S_OK);
    std::vector<kmf::file::RecordSpan> records;
    ASSERT_EQ(kmf::file::ParseRecords(block.data(), block.size(), &records), S_OK);
    int objects = 0;
    for (const auto& r : records) {
        DWORD kind = 0;
        // A record starts with its own size in four bytes and its kind in the next four. The mask
        // drops the bits of that word that are not part of the kind.
        std::memcpy(&kind, r.bytes + 4, 4);
        kind &= TRANSPORT_KIND_MASK;
        // The block may hold other records besides the objects, so only these two kinds are
        // counted.
        if (kind == OBJREC_RECTANGLE || kind == OBJREC_ELLIPSE) ++objects;
    }
    EXPECT_EQ(objects, 2);
    // The clipboard fuzz target's block seed is this block:
    // KMF_CLIPBOARD_CORPUS_OUT names the folder it is renewed in.
    if (const char* corpus = std::getenv("KMF_CLIPBOARD_CORPUS_OUT")) {
        FileBytes seed{3}; // the target's selector of private blocks
        seed.insert(seed.end(), block.begin(), block.end());
        WriteAll(std::string(corpus) + "/drawing-block", seed);
    }

    IMorDocument* second = nullptr;
    IMorDataTransfer* secondTransfer = nullptr;
    SecondDocument(&second, &secondTransfer);
    ASSERT_NE(secondTransfer, nullptr);
    IDataObject* data = nullptr;
    ASSERT_EQ(OleGetClipboard(&data), S_OK);
    EXPECT_EQ(secondTransfer->CanPaste(data), S_OK);
    ASSERT_EQ(secondTransfer->Paste(nullptr, data, nullptr, nullptr, nullptr), S_OK);
    data->Release();

    const auto source = stream_test::ObjectsOf(doc, 1);
    const auto pasted = stream_test::ObjectsOf(second, 1);
    // The sizes are compared before the loop, which indexes both lists with the same i and relies
    // on both giving the objects in the same order.
    ASSERT_EQ(pasted.size(), source.size());
    ASSERT_EQ(pasted.size(), 2u);
    // The same objects, moved: their own data is the same size and the
    // bounds of all of them keep their extent.
    for (size_t i = 0; i < pasted.size(); ++i)
        EXPECT_EQ(stream_test::DataOf(pasted[i]).kind(), stream_test::DataOf(source[i]).kind());
    RECT a{}, ao{}, ai{}, b{}, bo{}, bi{};
    ASSERT_EQ(doc->GetPageObjectsBounds(1, 0, &a, &ao, &ai), S_OK);
    ASSERT_EQ(second->GetPageObjectsBounds(1, 0, &b, &bo, &bi), S_OK);
    EXPECT_EQ(b.right - b.left, a.right - a.left);
    EXPECT_EQ(b.bottom - b.top, a.bottom - a.top);
    secondTransfer->Release();
    second->Release();
}

TEST_F(NativeFilter, ASaveThroughTheTransferOpensAsTheSameDocument)
{
    IMorDocument* rich = stream_test::RichDocument();
    ASSERT_NE(rich, nullptr);
    IMorDataTransfer* richTransfer = nullptr;
    ASSERT_EQ(rich->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&richTransfer)), S_OK);
    const std::string path = Path("drawing.kmf");
    ASSERT_EQ(richTransfer->Save(path.c_str(), TRUE, nullptr, nullptr, 0), S_OK);
    const FileBytes saved = ReadAll(path);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(KmfFileCheck(saved.data(), saved.size()), S_OK);
    // Nothing was left beside the file.
    int entries = 0;
    // Counts the name of a hidden file too: ".tmp" has four characters and is counted, while "."
    // and ".." are not. A leftover temporary file would make the count 2.
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) entries += e->d_name[0] != '.' || std::strlen(e->d_name) > 2;
        ::closedir(dir);
    }
    EXPECT_EQ(entries, 1);

    // Opened as the notification service opens a document.
    IMorDocument* opened = stream_test::NewDocument(0);
    IMorDataTransfer* openedTransfer = nullptr;
    ASSERT_EQ(opened->QueryInterface(IID_IMorDataTransfer, reinterpret_cast<void**>(&openedTransfer)), S_OK);
    tagMorImportJob job{};
    ASSERT_EQ(openedTransfer->OpenImportFile(nullptr, path.c_str(), nullptr, &job, IMPORT_OPEN_AS_DOCUMENT), S_OK);
    // Added with an or, so that state bits set by OpenImportFile stay. These fields are filled
    // after that call because it is given the same job to work on.
    job.stateWord |= IMPORT_STATE_NO_PLACEMENT;
    job.layer = -1;
    job.page = 1;
    job.multiPage = 1;
    job.filterValues[0] = 1;
    ASSERT_EQ(openedTransfer->RunImport(&job, nullptr, nullptr, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(opened->GetPageCount(), rich->GetPageCount());
    // Compares all exported records, which covers far more than the page count above.
    EXPECT_EQ(StreamOf(opened), StreamOf(rich));
    // And the same bytes as the file calls write.
    ASSERT_EQ(KmfFileSave(opened, Path("again.kmf").c_str()), S_OK);
    EXPECT_EQ(ReadAll(Path("again.kmf")), saved);

    openedTransfer->Release();
    opened->Release();
    richTransfer->Release();
    rich->Release();
}

TEST_F(NativeFilter, ABlockDroppedAsAFileInserts)
{
    const FileBytes block = CopiedBlock();
    ASSERT_FALSE(block.empty());
    const std::string path = Path("Drawing.kmf");
    // Writes the whole clipboard memory, so the file may carry slack after the stated block size
    // and still has to be taken.
    WriteAll(path, block);
    EXPECT_TRUE(KmfFileIsNative(block.data(), block.size()));

    IMorDocument* second = nullptr;
    IMorDataTransfer* secondTransfer = nullptr;
    SecondDocument(&second, &secondTransfer);
    ASSERT_NE(secondTransfer, nullptr);
    ASSERT_EQ(secondTransfer->InsertFile(nullptr, path.c_str(), nullptr, 0), S_OK);
    EXPECT_EQ(stream_test::ObjectsOf(second, 1).size(), 2u);
    secondTransfer->Release();
    second->Release();
}

TEST_F(NativeFilter, DamagedBlocksAreRefusedAndTheDocumentStaysAsItWas)
{
    const FileBytes good = CopiedBlock();
    // The cases below patch two words right behind the header, the length of the first frame and
    // the first record's own size, so eight bytes must be there.
    ASSERT_GT(good.size(), kKmfBlockHeaderSize + 8);
    tagKMFBLOCKHEADER header{};
    std::memcpy(&header, good.data(), sizeof header);
    const DWORD size = header.blockSize;

    std::vector<std::pair<const char*, FileBytes>> damaged;
    damaged.emplace_back("empty", FileBytes{});
    damaged.emplace_back("header cut", FileBytes(good.begin(), good.begin() + 40));
    // The header still states the full size, so the block claims three bytes more than it has.
    damaged.emplace_back("body cut", FileBytes(good.begin(), good.begin() + size - 3));
    FileBytes longer = good;
    PutWord(longer, kKmfBlockSize, size + 64);
    damaged.emplace_back("size past the memory", longer);
    FileBytes frame = good;
    // A length 16 below 2^31: adding an offset of 16 or more no longer fits a signed 32-bit
    // number, so a bounds check done in such a sum would be misled.
    PutWord(frame, kKmfBlockHeaderSize, 0x7FFFFFF0u);
    damaged.emplace_back("frame past the end", frame);
    FileBytes tiny = good;
    // Three bytes cannot even hold the size word that starts a record.
    PutWord(tiny, kKmfBlockHeaderSize, 3);
    damaged.emplace_back("frame shorter than a record head", tiny);
    FileBytes mismatch = good;
    // The frame keeps its true length while the record inside claims 8 bytes; the two have to
    // agree.
    PutWord(mismatch, kKmfBlockHeaderSize + 4, 8); // the record's own size
    damaged.emplace_back("record size against its frame", mismatch);
    FileBytes magic = good;
    PutWord(magic, 4, 0xD4015ADEu);
    damaged.emplace_back("wrong magic", magic);
    FileBytes small = good;
    PutWord(small, kKmfBlockSize, 40);
    damaged.emplace_back("size inside the header", small);
    // A fill style whose record is only a transport head, framed well, after
    // the objects: nothing of the block is inserted.
    FileBytes style(good.begin(), good.begin() + size);
    const DWORD head[7] = {sizeof(tagMORTRANSPORTHEADER), STYLEREC_FILL, 0, 0, 0, 0, 500};
    const DWORD length = sizeof head;
    // Appends a frame the way the block stores it, length first and then the record. The copy was
    // cut at the stated size, so the new frame follows the last one with no slack between them.
    style.insert(style.end(), reinterpret_cast<const unsigned char*>(&length),
                 reinterpret_cast<const unsigned char*>(&length) + 4);
    style.insert(style.end(), reinterpret_cast<const unsigned char*>(head),
                 reinterpret_cast<const unsigned char*>(head) + sizeof head);
    // Seven words and the length word add 28 + 4 = 32 bytes. The stated size must grow with them,
    // or the new frame would lie outside the block and never be read.
    PutWord(style, kKmfBlockSize, static_cast<DWORD>(style.size()));
    damaged.emplace_back("style record too short", style);

    IMorDocument* second = nullptr;
    IMorDataTransfer* secondTransfer = nullptr;
    SecondDocument(&second, &secondTransfer);
    ASSERT_NE(secondTransfer, nullptr);
    // All cases paste into the same document, so an object left by one of them would be seen at
    // once.
    for (const auto& [what, bytes] : damaged) {
        SCOPED_TRACE(what);
        std::vector<kmf::file::RecordSpan> records;
        // This block has sound frames, so it is left out of the parser check; its fault lies in
        // the content of a record, and only the paste has to refuse it.
        if (std::strcmp(what, "style record too short") != 0) {
            EXPECT_NE(kmf::file::ParseRecords(bytes.data(), bytes.size(), &records), S_OK);
        }
        IDataObject* data = ObjectWith(bytes);
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(FAILED(secondTransfer->Paste(nullptr, data, nullptr, nullptr, nullptr)));
        data->Release();
        EXPECT_TRUE(stream_test::ObjectsOf(second, 1).empty());
    }
    // The good block still pastes.
    IDataObject* data = ObjectWith(good);
    ASSERT_EQ(secondTransfer->Paste(nullptr, data, nullptr, nullptr, nullptr), S_OK);
    data->Release();
    // Exactly two objects: the refused pastes neither added anything nor stopped a later one from
    // working.
    EXPECT_EQ(stream_test::ObjectsOf(second, 1).size(), 2u);
    secondTransfer->Release();
    second->Release();
}

TEST_F(NativeFilter, AContentTestReadsTheHeadOfAFileOrAStream)
{
    // The extension is not the filter's own, so an accepted file must have been known by its
    // content.
    const std::string path = Path("a.bin");
    IMorDocument* empty = stream_test::NewDocument(1);
    ASSERT_EQ(KmfFileSave(empty, path.c_str()), S_OK);
    empty->Release();
    tagMorFilterSource source{KMF_SOURCE_PATH, const_cast<char*>(path.c_str())};
    EXPECT_EQ(info->TestSource(&source), 0);
    WriteAll(Path("b.bin"), FileBytes{'G', 'I', 'F', '8', '9', 'a'});
    // The source holds a bare pointer into this string, so the string is a named variable that
    // lives until the test of the source is done.
    const std::string other = Path("b.bin");
    tagMorFilterSource gif{KMF_SOURCE_PATH, const_cast<char*>(other.c_str())};
    EXPECT_NE(info->TestSource(&gif), 0);
    const std::string missing = Path("none.kmf");
    tagMorFilterSource none{KMF_SOURCE_PATH, const_cast<char*>(missing.c_str())};
    // The extension fits here but there is no file to read, so the name alone is not enough.
    EXPECT_NE(info->TestSource(&none), 0);
    EXPECT_NE(info->TestSource(nullptr), 0);
    // A data object without the private block.
    IDataObject* data = nullptr;
    ASSERT_EQ(KmfCreateDataObject(&data), S_OK);
    // With this kind of source the second field carries an interface pointer instead of a path.
    tagMorFilterSource object{KMF_SOURCE_INTERFACE, data};
    EXPECT_NE(info->TestSource(&object), 0);
    data->Release();
}

} // namespace
