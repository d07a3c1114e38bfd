// Structured storage: streams in storage files, transactions, elements,
// copies, and what is not a storage file.
#include "win/com.h"
#include "kv_test_scratch.h"
#include "win/storage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns each byte into one UTF-16 unit, which is right for ASCII text only.
std::u16string W(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string t = (KvTestScratch() / "kvstg_test_XXXXXX").string();
        // mkdtemp replaces the X characters inside t itself, so folder can take the name only
        // afterwards.
        ASSERT_NE(mkdtemp(t.data()), nullptr);
        folder = t;
    }
    std::u16string P(const char* name) const { return W(folder + "/" + name); }
    std::string folder;
};

// Creates the stream or replaces one of the same name. A failed ASSERT leaves only this helper,
// and the calling test runs on.
void WriteStream(IStorage* stg, const char16_t* name, const std::string& text)
{
    IStream* s = nullptr;
    ASSERT_EQ(stg->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s), S_OK);
    ULONG written = 0;
    ASSERT_EQ(s->Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
    EXPECT_EQ(written, text.size());
    s->Release();
}

// Returns the whole content of a stream, sizing the buffer from Stat and cutting it to what Read
// delivered. Any failure to open gives "<missing>", so a refused access looks the same as an
// absent stream.
std::string ReadStream(IStorage* stg, const char16_t* name)
{
    IStream* s = nullptr;
    if (stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s) != S_OK) return "<missing>";
    STATSTG st{};
    // Without the name, Stat allocates no string that would have to be freed.
    s->Stat(&st, STATFLAG_NONAME);
    std::string text(static_cast<size_t>(st.cbSize.QuadPart), '\0');
    ULONG read = 0;
    s->Read(text.data(), static_cast<ULONG>(text.size()), &read);
    s->Release();
    return text.substr(0, read);
}

TEST_F(StorageTest, StreamsPersistInTheFile)
{
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(P("a.stg").c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
    WriteStream(stg, u"Header", "hello");
    WriteStream(stg, u"Comment.txt", "a comment");
    // The storage was opened for exclusive use, so it is let go before the file is opened again.
    stg->Release();
    EXPECT_EQ(StgIsStorageFile(P("a.stg").c_str()), S_OK);
    ASSERT_EQ(StgOpenStorage(P("a.stg").c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &stg), S_OK);
    EXPECT_EQ(ReadStream(stg, u"Header"), "hello");
    EXPECT_EQ(ReadStream(stg, u"Comment.txt"), "a comment");
    EXPECT_EQ(ReadStream(stg, u"Other"), "<missing>");
    IStream* s = nullptr;
    // The storage's own mode decides: a writable stream cannot be made in a storage opened to
    // read.
    EXPECT_EQ(stg->CreateStream(u"New", STGM_CREATE | STGM_WRITE, 0, 0, &s), STG_E_ACCESSDENIED) << "opened to read";
    stg->Release();
}

TEST_F(StorageTest, TransactionsCommitAndRevert)
{
    IStorage* stg = nullptr;
    // In transacted mode changes stay pending until Commit. The three streams cover the three
    // outcomes: committed, reverted, and released while still pending.
    const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_DENY_NONE | STGM_TRANSACTED;
    ASSERT_EQ(StgCreateDocfile(P("t.stg").c_str(), mode, 0, &stg), S_OK);
    WriteStream(stg, u"kept", "1");
    ASSERT_EQ(stg->Commit(STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE), S_OK);
    WriteStream(stg, u"dropped", "2");
    ASSERT_EQ(stg->Revert(), S_OK);
    // Read through the same open storage, so Revert has to undo the pending state in place and not
    // just at the next opening.
    EXPECT_EQ(ReadStream(stg, u"dropped"), "<missing>");
    WriteStream(stg, u"uncommitted", "3");
    stg->Release();
    ASSERT_EQ(StgOpenStorage(P("t.stg").c_str(), nullptr, STGM_READ | STGM_TRANSACTED, nullptr, 0, &stg), S_OK);
    EXPECT_EQ(ReadStream(stg, u"kept"), "1");
    EXPECT_EQ(ReadStream(stg, u"uncommitted"), "<missing>") << "released without a commit";
    stg->Release();
}

TEST_F(StorageTest, ElementsListDestroyRenameAndCopy)
{
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(P("e.stg").c_str(), STGM_CREATE | STGM_READWRITE, 0, &stg), S_OK);
    WriteStream(stg, u"one", "1");
    WriteStream(stg, u"two", "22");
    WriteStream(stg, u"three", "333");
    EXPECT_EQ(stg->DestroyElement(u"two"), S_OK);
    // The second call finds nothing, which shows that the first one really removed the element.
    EXPECT_EQ(stg->DestroyElement(u"two"), STG_E_FILENOTFOUND);
    EXPECT_EQ(stg->RenameElement(u"three", u"drei"), S_OK);
    IEnumSTATSTG* e = nullptr;
    ASSERT_EQ(stg->EnumElements(0, nullptr, 0, &e), S_OK);
    std::vector<std::pair<std::u16string, ULONGLONG>> seen;
    STATSTG st{};
    // The fetched count may be null because one element is asked for at a time.
    while (e->Next(1, &st, nullptr) == S_OK) {
        seen.emplace_back(st.pwcsName, st.cbSize.QuadPart);
        EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
        // Each name is a task block that passes to the caller, so it is freed on every round.
        CoTaskMemFree(st.pwcsName);
    }
    e->Release();
    // The order is by name and not by creation: "drei", once "three" with 3 bytes, comes before
    // "one", which was written first.
    EXPECT_EQ(seen, (std::vector<std::pair<std::u16string, ULONGLONG>>{{u"drei", 3}, {u"one", 1}}));

    // A temporary storage is gone when released.
    IStorage* temp = nullptr;
    // With no name given, the storage picks its own file, whose path is learned from Stat below.
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_DELETEONRELEASE, 0, &temp), S_OK);
    ASSERT_EQ(stg->CopyTo(0, nullptr, nullptr, temp), S_OK);
    EXPECT_EQ(ReadStream(temp, u"drei"), "333");
    STATSTG ts{};
    // The default flag asks for the name too, and the path has to be fetched while the storage is
    // still held.
    temp->Stat(&ts, STATFLAG_DEFAULT);
    std::string tempPath;
    for (const WCHAR* p = ts.pwcsName; *p; ++p) tempPath += static_cast<char>(*p);
    CoTaskMemFree(ts.pwcsName);
    // Checked on both sides of the Release, so the file's absence afterwards cannot come from its
    // never having existed.
    EXPECT_EQ(access(tempPath.c_str(), F_OK), 0);
    temp->Release();
    EXPECT_NE(access(tempPath.c_str(), F_OK), 0);
    stg->Release();
}

TEST_F(StorageTest, WhatIsNotAStorageFile)
{
    {
        // The stream object is a temporary, closed at the end of the statement, so the text is in
        // the file before it is examined.
        std::ofstream(folder + "/plain.txt") << "just text, long enough to fill a header of one hundred bytes or more, "
                                                "so that only its content tells it apart";
    }
    // S_FALSE is a success code: the file was read and is something else. A missing file is an
    // error instead.
    EXPECT_EQ(StgIsStorageFile(P("plain.txt").c_str()), S_FALSE);
    EXPECT_EQ(StgIsStorageFile(P("missing.stg").c_str()), STG_E_FILENOTFOUND);
    IStorage* stg = nullptr;
    EXPECT_EQ(StgOpenStorage(P("plain.txt").c_str(), nullptr, STGM_READ, nullptr, 0, &stg), STG_E_INVALIDHEADER);
    EXPECT_EQ(stg, nullptr);
    EXPECT_EQ(StgOpenStorage(P("missing.stg").c_str(), nullptr, STGM_READ, nullptr, 0, &stg), STG_E_FILENOTFOUND);
    // Without STGM_CREATE an existing file is not replaced, whatever it holds.
    EXPECT_EQ(StgCreateDocfile(P("plain.txt").c_str(), STGM_READWRITE, 0, &stg), STG_E_FILEALREADYEXISTS);

    // A storage reached through a symbolic link is refused.
    ASSERT_EQ(StgCreateDocfile(P("real.stg").c_str(), STGM_CREATE | STGM_READWRITE, 0, &stg), S_OK);
    stg->Release();
    ASSERT_EQ(symlink((folder + "/real.stg").c_str(), (folder + "/link.stg").c_str()), 0);
    EXPECT_NE(StgOpenStorage(P("link.stg").c_str(), nullptr, STGM_READ, nullptr, 0, &stg), S_OK);
    EXPECT_NE(StgCreateDocfile(P("link.stg").c_str(), STGM_CREATE | STGM_READWRITE, 0, &stg), S_OK);
    struct stat st {};
    // lstat looks at the link itself, where stat would follow it to real.stg and hide a replaced
    // link.
    EXPECT_EQ(lstat((folder + "/link.stg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was left alone";
}

// Overwrites bytes of a file in place.
void Patch(const std::string& path, long offset, const std::string& bytes)
{
    // This mode keeps the existing contents; opening with "wb" would empty the file first.
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fseek(f, offset, SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

TEST_F(StorageTest, TheCheckTellsAWholeStorageFromADamagedOne)
{
    std::ofstream(folder + "/plain.txt") << std::string(200, 'p');
    EXPECT_EQ(KvStgCheckStorageFile(P("plain.txt").c_str()), STG_E_INVALIDHEADER);
    EXPECT_EQ(KvStgCheckStorageFile(P("missing.stg").c_str()), STG_E_FILENOTFOUND);

    // Streams over several pages, the file closed (its log folded in).
    auto make = [&](const char* name) {
        // Forty streams of 3000 bytes make 120000 bytes of content. Stream number i is filled with
        // letter i % 26, so s3 holds only 'd'.
        IStorage* stg = nullptr;
        ASSERT_EQ(StgCreateDocfile(P(name).c_str(), STGM_CREATE | STGM_READWRITE, 0, &stg), S_OK);
        for (int i = 0; i < 40; ++i)
            WriteStream(stg, (u"s" + W(std::to_string(i))).c_str(), std::string(3000, static_cast<char>('a' + i % 26)));
        // The file must be closed before Patch touches it, so that the damage lands in its final
        // bytes.
        stg->Release();
    };
    make("whole.stg");
    EXPECT_EQ(KvStgCheckStorageFile(P("whole.stg").c_str()), S_OK);
    IStorage* stg = nullptr;
    ASSERT_EQ(StgOpenStorage(P("whole.stg").c_str(), nullptr, STGM_READ, nullptr, 0, &stg), S_OK);
    EXPECT_EQ(ReadStream(stg, u"s3"), std::string(3000, 'd')) << "the check keeps nothing";
    stg->Release();

    // A tree page overwritten.
    make("page.stg");
    // The header at the front of the file stays intact, so the damage shows only to a check that
    // reads further.
    Patch(folder + "/page.stg", 4096, std::string(64, '\xff'));
    EXPECT_EQ(KvStgCheckStorageFile(P("page.stg").c_str()), STG_E_DOCFILECORRUPT);

    // A header whose write version makes the database read-only.
    make("readonly.stg");
    // The string is one byte long, so byte 18 alone changes.
    Patch(folder + "/readonly.stg", 18, "\x03");
    EXPECT_EQ(KvStgCheckStorageFile(P("readonly.stg").c_str()), STG_E_DOCFILECORRUPT);

    // A file the user may not write is not judged.
    make("mine.stg");
    ASSERT_EQ(chmod((folder + "/mine.stg").c_str(), 0444), 0);
    // Root may write despite the mode 0444, so the expectation holds only where access confirms
    // the refusal.
    if (access((folder + "/mine.stg").c_str(), W_OK) != 0) // not as root
        EXPECT_EQ(KvStgCheckStorageFile(P("mine.stg").c_str()), STG_E_ACCESSDENIED);
}

TEST_F(StorageTest, StreamSeekSizeAndAccess)
{
    IStorage* stg = nullptr;
    ASSERT_EQ(StgCreateDocfile(P("s.stg").c_str(), STGM_CREATE | STGM_READWRITE, 0, &stg), S_OK);
    IStream* s = nullptr;
    ASSERT_EQ(stg->CreateStream(u"data", STGM_CREATE | STGM_READWRITE, 0, 0, &s), S_OK);
    s->Write("abcdef", 6, nullptr);
    LARGE_INTEGER to{};
    to.QuadPart = 2;
    ULARGE_INTEGER pos{};
    // The write left the position at 6, the end, where a read would find nothing.
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 2u);
    char buf[8] = {};
    ULONG read = 0;
    // Eight bytes are asked for, but only four lie between position 2 and the end, so read comes
    // back as 4.
    s->Read(buf, 8, &read);
    EXPECT_EQ(std::string(buf, read), "cdef");
    ULARGE_INTEGER size{};
    size.QuadPart = 3;
    // Shrinking cuts the tail: of "abcdef" the first three bytes remain.
    s->SetSize(size);
    s->Release();
    EXPECT_EQ(ReadStream(stg, u"data"), "abc");
    ASSERT_EQ(stg->OpenStream(u"data", nullptr, STGM_READ, 0, &s), S_OK);
    // The storage is writable here; the stream's own read mode is what refuses.
    EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
    s->Release();
    // Without STGM_CREATE a name in use is refused, as with files.
    EXPECT_EQ(stg->CreateStream(u"data", STGM_READWRITE, 0, 0, &s), STG_E_FILEALREADYEXISTS);
    stg->Release();
}

} // namespace
