// The library's data object: entries and their order, the shell formats
// made from the private block, media handed out and given back, the format
// enumerator, and the file name a drop takes from the object's text.
#include <gtest/gtest.h>

#include "kmf/internal/exchange/data_object.h"
#include "kmf/exchange/data_object.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/user.h"

#include <cstring>
#include <string>
#include <vector>

using kmf::exchange::DropFileName;

namespace {

// Drives a fresh data object through its IDataObject methods, and checks DropFileName directly as
// a plain function. Small helpers build format descriptions and global memory blocks. The fixture
// creates the object and expects its last release to return zero, so a medium that still holds the
// object fails the test. Put hands a block over to the object; Listed and Descriptor read back
// what it then offers. Registering the same name again gives the same id, which is how the tests
// address the formats the object makes itself.
CLIPFORMAT Format(const char* name)
{
    return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name));
}

FORMATETC Etc(CLIPFORMAT format, DWORD tymed = TYMED_HGLOBAL)
{
    return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, tymed};
}

// The caller owns the block until it passes it on, in most tests to the object through Put.
HGLOBAL Block(const std::vector<BYTE>& bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
    GlobalUnlock(block);
    return block;
}

// A private block of total bytes stating size stated (offset 56) and the
// style flag (offset 44); the other bytes count up.
std::vector<BYTE> PrivateBytes(size_t total, DWORD stated, DWORD styleFlag = 0)
{
    std::vector<BYTE> bytes(total);
    // The step of 7 is odd, so values repeat only after 256 bytes and a copy from a wrong offset
    // shows up.
    for (size_t i = 0; i < total; ++i) bytes[i] = static_cast<BYTE>(i * 7 + 1);
    // Written after the fill, which would overwrite both fields. The size field ends at byte 60,
    // so total must be at least that.
    std::memcpy(bytes.data() + kKmfBlockStyleFlag, &styleFlag, 4);
    std::memcpy(bytes.data() + kKmfBlockSize, &stated, 4);
    return bytes;
}

std::vector<BYTE> BytesOf(HGLOBAL block)
{
    const SIZE_T size = GlobalSize(block);
    const auto* from = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> bytes(from, from + size);
    GlobalUnlock(block);
    return bytes;
}

// A release object that counts what it is given back.
class Owner final : public IUnknown {
public:
    // Starts with the giver's one reference. Release only counts and deletes nothing, so an Owner
    // can live on the stack and be inspected afterwards.
    int refs = 1;
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--refs); }
};

class DataObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(KmfCreateDataObject(&object), S_OK);
        privateFormat = Format(kKmfPrivateFormatName);
        contents = Format(kKmfFileContentsFormatName);
        group = Format(kKmfFileGroupDescriptorFormatName);
    }
    void TearDown() override
    {
        // A test that releases the object itself sets the pointer to null to skip this.
        if (object) {
            EXPECT_EQ(object->Release(), 0u);
        }
    }

    HRESULT Put(CLIPFORMAT format, HGLOBAL block, IUnknown* release = nullptr)
    {
        FORMATETC etc = Etc(format);
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = block;
        medium.pUnkForRelease = release;
        // TRUE passes ownership of the medium to the object. With a release object set, giving
        // back means calling its Release instead of freeing the block.
        return object->SetData(&etc, &medium, TRUE);
    }
    HRESULT PutText(const std::string& text)
    {
        std::vector<BYTE> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return Put(CF_TEXT, Block(bytes));
    }
    std::vector<CLIPFORMAT> Listed()
    {
        std::vector<CLIPFORMAT> formats;
        IEnumFORMATETC* list = nullptr;
        EXPECT_EQ(object->EnumFormatEtc(DATADIR_GET, &list), S_OK);
        if (!list) return formats;
        FORMATETC etc{};
        // A null fetched count is allowed only because one format is asked for at a time.
        while (list->Next(1, &etc, nullptr) == S_OK) {
            formats.push_back(etc.cfFormat);
            EXPECT_EQ(etc.dwAspect, static_cast<DWORD>(DVASPECT_CONTENT));
            EXPECT_EQ(etc.lindex, -1);
        }
        list->Release();
        return formats;
    }
    // The descriptor's file name and size as a drop on a folder sees them.
    bool Descriptor(std::string* name, DWORD* size, DWORD* flags)
    {
        FORMATETC etc = Etc(group);
        STGMEDIUM medium{};
        if (object->GetData(&etc, &medium) != S_OK) return false;
        // No release object: the descriptor is a block made for this call, and the receiver frees
        // it with GlobalFree.
        EXPECT_EQ(medium.pUnkForRelease, nullptr);
        // 4 bytes of item count and one FILEDESCRIPTORA of 332. In the whole block the flags lie
        // at 4, the high and low halves of the file size at 68 and 72, and the name of 260 bytes
        // at 76.
        EXPECT_EQ(GlobalSize(medium.hGlobal), 336u);
        const std::vector<BYTE> bytes = BytesOf(medium.hGlobal);
        GlobalFree(medium.hGlobal);
        DWORD count;
        std::memcpy(&count, bytes.data(), 4);
        EXPECT_EQ(count, 1u);
        std::memcpy(flags, bytes.data() + 4, 4);
        std::memcpy(size, bytes.data() + 72, 4);
        DWORD high;
        std::memcpy(&high, bytes.data() + 68, 4);
        EXPECT_EQ(high, 0u);
        *name = reinterpret_cast<const char*>(bytes.data() + 76);
        return true;
    }

    IDataObject* object = nullptr;
    CLIPFORMAT privateFormat = 0, contents = 0, group = 0;
};

TEST_F(DataObject, ThePrivateBlockBringsTheShellFormatsBehindIt)
{
    ASSERT_EQ(PutText("Plan"), S_OK);
    ASSERT_EQ(Put(privateFormat, Block(PrivateBytes(80, 80))), S_OK);
    // Two entries were put and four are listed: the private format brings contents and group
    // directly after itself.
    EXPECT_EQ(Listed(), (std::vector<CLIPFORMAT>{CF_TEXT, privateFormat, contents, group}));
    FORMATETC etc = Etc(contents);
    EXPECT_EQ(object->QueryGetData(&etc), S_OK);
    // The medium type must match as well as the format; the contents are offered as global memory
    // only.
    etc = Etc(contents, TYMED_ISTREAM);
    EXPECT_EQ(object->QueryGetData(&etc), S_FALSE);
    etc = Etc(CF_TEXT);
    etc.dwAspect = DVASPECT_ICON;
    EXPECT_EQ(object->QueryGetData(&etc), S_FALSE);
    // Device and index are not compared.
    etc = Etc(CF_TEXT);
    etc.lindex = 3;
    EXPECT_EQ(object->QueryGetData(&etc), S_OK);
}

TEST_F(DataObject, TheDescriptorNamesTheFileAfterTheTextOrAFreshGuid)
{
    std::string name;
    DWORD size = 0, flags = 0;
    // 120 bytes are allocated but 100 stated, so the size in the descriptor shows which of the two
    // is used.
    ASSERT_EQ(Put(privateFormat, Block(PrivateBytes(120, 100))), S_OK);
    ASSERT_TRUE(Descriptor(&name, &size, &flags));
    EXPECT_EQ(flags, static_cast<DWORD>(FD_FILESIZE));
    EXPECT_EQ(size, 100u);
    // A GUID in braces has 38 characters, and the extension adds 4. Index 37 is therefore the
    // closing brace.
    ASSERT_EQ(name.size(), 38u + 4u) << name;
    EXPECT_EQ(name.front(), '{');
    EXPECT_EQ(name.substr(37), "}.kmf");
    std::string again;
    ASSERT_TRUE(Descriptor(&again, &size, &flags));
    // The descriptor is built anew by each GetData, with a new GUID each time.
    EXPECT_NE(again, name);

    // A style block with text: the text names it.
    ASSERT_EQ(object->SetData(nullptr, nullptr, TRUE), S_OK);
    // SetData with neither format nor medium has emptied the object, so the next puts start from
    // nothing.
    EXPECT_TRUE(Listed().empty());
    ASSERT_EQ(PutText("Blue pens"), S_OK);
    // The style flag of 1 changes the extension from .kmf to .kms.
    ASSERT_EQ(Put(privateFormat, Block(PrivateBytes(64, 64, 1))), S_OK);
    ASSERT_TRUE(Descriptor(&name, &size, &flags));
    EXPECT_EQ(name, "Blue pens.kms");
}

TEST_F(DataObject, FileContentsCopiesTheStatedBytesButNeverMoreThanTheBlockHolds)
{
    const std::vector<BYTE> bytes = PrivateBytes(200, 150);
    ASSERT_EQ(Put(privateFormat, Block(bytes)), S_OK);
    FORMATETC etc = Etc(contents);
    STGMEDIUM medium{};
    ASSERT_EQ(object->GetData(&etc, &medium), S_OK);
    EXPECT_EQ(medium.pUnkForRelease, nullptr);
    // Of the 200 bytes held, only the stated 150 are copied; the rest is left out.
    EXPECT_EQ(BytesOf(medium.hGlobal), std::vector<BYTE>(bytes.begin(), bytes.begin() + 150));
    ReleaseStgMedium(&medium);

    // A block from outside that states more than it has.
    ASSERT_EQ(object->SetData(nullptr, nullptr, TRUE), S_OK);
    const std::vector<BYTE> short_ = PrivateBytes(96, 0x7FFFFFF0u);
    ASSERT_EQ(Put(privateFormat, Block(short_)), S_OK);
    ASSERT_EQ(object->GetData(&etc, &medium), S_OK);
    // All 96 bytes come back and no more, since the real block size limits the stated one.
    EXPECT_EQ(BytesOf(medium.hGlobal), short_);
    ReleaseStgMedium(&medium);

    // One too short to hold the fields makes no file.
    ASSERT_EQ(object->SetData(nullptr, nullptr, TRUE), S_OK);
    // 40 bytes end before the style flag at 44 and the size at 56. SetData still takes the block;
    // the error comes when a file is asked for.
    ASSERT_EQ(Put(privateFormat, Block(std::vector<BYTE>(40, 1))), S_OK);
    EXPECT_EQ(object->GetData(&etc, &medium), CLIPBRD_E_BAD_DATA);
    etc = Etc(group);
    EXPECT_EQ(object->GetData(&etc, &medium), CLIPBRD_E_BAD_DATA);
}

TEST_F(DataObject, OnlyOwnedDataIsTaken)
{
    FORMATETC etc = Etc(CF_TEXT);
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = Block({'a', 0});
    EXPECT_EQ(object->SetData(&etc, &medium, FALSE), E_FAIL);
    EXPECT_EQ(object->QueryGetData(&etc), S_FALSE);
    EXPECT_TRUE(Listed().empty());
    // The refused medium still belongs to the caller, so the test frees it.
    GlobalFree(medium.hGlobal);
}

TEST_F(DataObject, AnEntryIsLentAsStoredAndEachMediumHoldsTheObject)
{
    // The handle is kept to show below that GetData returns this very block and not a copy.
    HGLOBAL text = Block({'x', 'y', 0});
    ASSERT_EQ(Put(CF_TEXT, text), S_OK);
    ASSERT_EQ(Put(CF_TEXT, Block({'z', 0})), S_OK);
    FORMATETC etc = Etc(CF_TEXT);
    STGMEDIUM first{}, second{};
    ASSERT_EQ(object->GetData(&etc, &first), S_OK);
    ASSERT_EQ(object->GetData(&etc, &second), S_OK);
    // Reading finds the first of a format set twice.
    EXPECT_EQ(first.hGlobal, text);
    EXPECT_EQ(second.hGlobal, text);
    // With the object as release object, ReleaseStgMedium drops a reference to it and leaves the
    // block alone.
    EXPECT_EQ(first.pUnkForRelease, static_cast<IUnknown*>(object));
    // AddRef returns the count including the probe itself, so one is taken off. The object's own
    // reference and two media make held 3.
    const ULONG held = object->AddRef() - 1;
    object->Release();
    ReleaseStgMedium(&first);
    // One medium is gone: 2 references and the probe make 3 again. After the second it is 1 and
    // the probe, which is held - 1.
    EXPECT_EQ(object->AddRef(), held);
    object->Release();
    ReleaseStgMedium(&second);
    EXPECT_EQ(object->AddRef(), held - 1);
    object->Release();
    // Still the object's.
    EXPECT_NE(GlobalFlags(text), GMEM_INVALID_HANDLE);
}

TEST_F(DataObject, TheLastReleaseGivesEveryMediumBackToItsGiver)
{
    Owner owner;
    HGLOBAL lent = Block({'q', 0});
    ASSERT_EQ(Put(CF_TEXT, lent, &owner), S_OK);
    ASSERT_EQ(Put(privateFormat, Block(PrivateBytes(64, 64))), S_OK);
    EXPECT_EQ(object->Release(), 0u);
    // Keeps TearDown from releasing the object a second time.
    object = nullptr;
    EXPECT_EQ(owner.refs, 0);
    // The block went back through the owner's Release, from 1 to 0, and was not freed by the
    // object, so the test does it.
    EXPECT_NE(GlobalFlags(lent), GMEM_INVALID_HANDLE);
    GlobalFree(lent);
}

TEST_F(DataObject, StreamsAreReferencedAndCopiedHere)
{
    IStream* stored = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stored), S_OK);
    ASSERT_EQ(stored->Write("0123456789", 10, nullptr), S_OK);
    LARGE_INTEGER at{};
    at.QuadPart = 4;
    // The position is part of what is tested: from 4 in ten bytes, six remain, "456789".
    ASSERT_EQ(stored->Seek(at, STREAM_SEEK_SET, nullptr), S_OK);
    const CLIPFORMAT format = Format("Kavren test stream");
    FORMATETC etc = Etc(format, TYMED_ISTREAM);
    STGMEDIUM medium{};
    medium.tymed = TYMED_ISTREAM;
    medium.pstm = stored;
    // The test's only reference goes to the object here; stored stays usable because the object
    // keeps the stream alive.
    ASSERT_EQ(object->SetData(&etc, &medium, TRUE), S_OK);

    STGMEDIUM out{};
    ASSERT_EQ(object->GetData(&etc, &out), S_OK);
    EXPECT_EQ(out.pstm, stored);
    stored->AddRef();
    // One reference is the object's and one belongs to out. The pair of AddRef and Release only
    // reads the count.
    EXPECT_EQ(stored->Release(), 2u);
    ReleaseStgMedium(&out);

    IStream* into = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &into), S_OK);
    STGMEDIUM here{};
    // The medium type is left at zero; GetDataHere is expected to fill it in.
    here.pstm = into;
    // From the stored stream's position on, as many bytes as it holds.
    ASSERT_EQ(object->GetDataHere(&etc, &here), S_OK);
    EXPECT_EQ(here.tymed, static_cast<DWORD>(TYMED_ISTREAM));
    STATSTG stat{};
    ASSERT_EQ(into->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 6u);
    HGLOBAL block = nullptr;
    // This is the stream's own memory, which goes with the stream, so it is compared before into
    // is released.
    ASSERT_EQ(GetHGlobalFromStream(into, &block), S_OK);
    EXPECT_EQ(std::memcmp(GlobalLock(block), "456789", 6), 0);
    GlobalUnlock(block);
    into->Release();

    FORMATETC text = Etc(CF_TEXT);
    EXPECT_EQ(object->GetDataHere(&text, &here), DV_E_FORMATETC);
}

TEST_F(DataObject, TheFixedAnswers)
{
    FORMATETC in = Etc(CF_TEXT), out{};
    EXPECT_EQ(object->GetCanonicalFormatEtc(&in, &out), DATA_S_SAMEFORMATETC);
    // The output description is left as it was, still zeroed.
    EXPECT_EQ(out.cfFormat, 0);
    DWORD connection = 0;
    EXPECT_EQ(object->DAdvise(&in, 0, nullptr, &connection), E_FAIL);
    EXPECT_EQ(object->DUnadvise(0), E_FAIL);
    EXPECT_EQ(object->EnumDAdvise(nullptr), E_FAIL);
    IEnumFORMATETC* list = nullptr;
    // Only the formats that can be read are enumerated; asking for those that can be set fails and
    // leaves list null.
    EXPECT_EQ(object->EnumFormatEtc(DATADIR_SET, &list), E_FAIL);
    EXPECT_EQ(list, nullptr);
    STGMEDIUM medium{};
    EXPECT_EQ(object->GetData(nullptr, &medium), DV_E_FORMATETC);
    // Nothing was put in this test, so even a well-formed request finds no entry.
    EXPECT_EQ(object->GetData(&in, &medium), DV_E_FORMATETC);
    EXPECT_EQ(KmfCreateDataObject(nullptr), E_INVALIDARG);
}

TEST_F(DataObject, TheEnumeratorSkipsClonesAndCounts)
{
    ASSERT_EQ(PutText("a"), S_OK);
    ASSERT_EQ(Put(privateFormat, Block(PrivateBytes(64, 64))), S_OK);
    IEnumFORMATETC* list = nullptr;
    ASSERT_EQ(object->EnumFormatEtc(DATADIR_GET, &list), S_OK);
    FORMATETC got[4]{};
    // A value no call here would return, so that the write by Next is visible.
    ULONG fetched = 9;
    // Fails before the index moves: the next call still gets the first of the four formats.
    EXPECT_EQ(list->Next(2, got, nullptr), E_POINTER);
    ASSERT_EQ(list->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 1u);
    // Three left: skipping exactly three reaches the end and does not move.
    EXPECT_EQ(list->Skip(3), S_FALSE);
    // The index goes from 1 to 2, which leaves contents and group.
    EXPECT_EQ(list->Skip(1), S_OK);

    IEnumFORMATETC* copy = nullptr;
    ASSERT_EQ(list->Clone(&copy), S_OK);
    // Released before the clone is used, which shows that the clone does not depend on the
    // original's array.
    list->Release();
    // Four are asked for and two are left; a partial fetch still answers S_OK, and the count tells
    // how many came.
    ASSERT_EQ(copy->Next(4, got, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].cfFormat, contents);
    EXPECT_EQ(got[1].cfFormat, group);
    EXPECT_EQ(copy->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(copy->Reset(), S_OK);
    ASSERT_EQ(copy->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].cfFormat, CF_TEXT);
    // Clone handed out exactly one reference, so one Release ends it.
    EXPECT_EQ(copy->Release(), 0u);
}

TEST(DropFileName, OnlyAPlainNameIsLeft)
{
    // Separators, control characters, leading dots and runs of dots go, while a single dot inside
    // a name and UTF-8 bytes stay. The literal with \x7f is split because a hex escape would also
    // take in the d after it.
    struct Case {
        std::string text, name;
    } const cases[] = {
        {"Site plan", "Site plan"},
        {"../../etc/passwd", "etcpasswd"},
        {"..\\..\\boot.ini", "boot.ini"},
        {"...hidden", "hidden"},
        {"a\tb\nc\x7f"
         "d",
         "abcd"},
        {"ma..ps", "maps"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(DropFileName(c.text), c.name) << c.text;

    // Cut at 200 bytes, never inside a character.
    EXPECT_EQ(DropFileName(std::string(300, 'k')), std::string(200, 'k'));
    // The two-byte character takes bytes 200 and 201. A cut at 200 would keep half of it, so the
    // name ends at 199.
    std::string wide = std::string(199, 'k') + "\xc3\xa9" + "tail";
    EXPECT_EQ(DropFileName(wide), std::string(199, 'k'));

    // Nothing left: a fresh GUID.
    for (const char* empty : {"", "..", "/", " \r\n", "...."}) {
        const std::string name = DropFileName(empty);
        // A GUID in braces without an extension; DropFileName adds none.
        ASSERT_EQ(name.size(), 38u) << empty;
        EXPECT_EQ(name.front(), '{');
        EXPECT_EQ(name.back(), '}');
    }
}

} // namespace
