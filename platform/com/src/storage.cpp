// Structured storage over SQLite: one database per storage file, one row per
// stream. A storage file is marked by its application id, so that any other
// file (an SQLite database of someone else's included) is not taken for one.
#include "win/storage.h"

#include "storage_internal.h"

#include "win/com.h"
#include "win/com_object.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Finish writes this into the database header; HasStorageHeader compares it in the raw file and
// KvStorageOnDatabase through SQLite. Storages made with another value would no longer be
// recognised.
constexpr int kApplicationId = 0x4B565354; // "KVST"

// Null gives an empty string, which ValidName refuses as a stream name.
std::string Utf8(const WCHAR* text)
{
    std::string out;
    if (!text) return out;
    for (const WCHAR* p = text; *p; ++p) {
        uint32_t c = *p;
        // Looking at p[1] stays inside the text because *p is not the terminator. The pair D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as F0 9F 98 80. An
        // unpaired surrogate takes the three-byte branch, and TaskWide turns it back into the same
        // unit.
        if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[1] - 0xDC00);
            ++p;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The inverse of Utf8, with the result in task memory: the receiver frees it with CoTaskMemFree,
// and null means that the memory could not be had.
WCHAR* TaskWide(const std::string& utf8)
{
    std::u16string wide;
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<uint8_t>(utf8[i]);
        uint32_t c = b;
        // The lead byte tells how many bytes follow. A stray continuation byte, 0x80 to 0xBF,
        // counts as a character of its own.
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        // Keeps the payload bits of the lead byte: the mask is 0x1F for one following byte, 0x0F
        // for two and 0x07 for three.
        if (extra) c = b & (0x3F >> extra);
        // The bound on i + k keeps a sequence cut off at the end of the string from reading past
        // it.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) c = c << 6 | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
        i += 1 + extra;
        if (c >= 0x10000) {
            // 0x1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
            // 0x200 give DE00.
            wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(c);
        }
    }
    auto* out = static_cast<WCHAR*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(WCHAR)));
    if (out) {
        std::memcpy(out, wide.data(), wide.size() * sizeof(WCHAR));
        out[wide.size()] = 0;
    }
    return out;
}

// Only the separators change: dir\a.stg becomes dir/a.stg, while a drive letter or the case of a
// name passes through as it is.
std::string NativePath(const std::string& path)
{
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

int64_t FileTimeNow()
{
    using namespace std::chrono;
    // Nanoseconds divided by 100 give the 100-nanosecond ticks in which a FILETIME counts.
    const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    // A FILETIME counts from 1601; the constant is the number of ticks from then to 1970.
    return since1970 + 116444736000000000LL;
}

FILETIME ToFileTime(int64_t v)
{
    // The low half comes first in FILETIME. The value goes into the table as one 64-bit integer
    // and is split only here.
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(static_cast<uint64_t>(v) >> 32)};
}

// One open database, shared by the storage and its streams.
struct Database {
    sqlite3* db = nullptr;
    std::string path;
    // Checked by Storage before it changes anything, and by the destructor before it calls sync.
    bool writable = false;
    // While set, a transaction is open for the whole life of the storage: Finish begins the first,
    // and Commit and Revert each begin the next.
    bool transacted = false;
    bool deleteOnRelease = false;
    // Writes the database to where it lives when that is not a file.
    std::function<bool(sqlite3*)> sync;
    // The order matters. Uncommitted work is rolled back first so that sync sees only committed
    // data, sync needs the database still open, and the files are removed after SQLite has let go
    // of them. Streams share this object, so it outlives a storage released before its streams.
    ~Database()
    {
        if (db) {
            if (transacted) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (sync && writable) sync(db);
            sqlite3_close(db);
        }
        if (deleteOnRelease) {
            ::unlink(path.c_str());
            ::unlink((path + "-wal").c_str());
            ::unlink((path + "-shm").c_str());
            ::unlink((path + "-journal").c_str());
        }
    }
    bool Exec(const char* sql) const { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
};
using DatabasePtr = std::shared_ptr<Database>;

// Statements are short-lived: prepared, run and finalised in one call.
struct Statement {
    sqlite3_stmt* s = nullptr;
    // A failed prepare leaves s null, which callers test through operator bool; finalising null
    // does nothing.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    explicit operator bool() const { return s != nullptr; }
};

// Each output may be null, and with all of them null this is a plain test for existence. False
// means that no row was obtained, whether the name is missing or the query failed.
bool ReadRow(const Database& d, const std::string& name, std::vector<uint8_t>* data, int64_t* ctime, int64_t* mtime)
{
    Statement st(d.db, "SELECT data, ctime, mtime FROM kv_streams WHERE name = ?1");
    if (!st) return false;
    sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st.s) != SQLITE_ROW) return false;
    if (data) {
        const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(st.s, 0));
        // For an empty blob SQLite returns a null pointer and a length of 0, which makes an empty
        // range and so an empty vector.
        data->assign(bytes, bytes + sqlite3_column_bytes(st.s, 0));
    }
    if (ctime) *ctime = sqlite3_column_int64(st.s, 1);
    if (mtime) *mtime = sqlite3_column_int64(st.s, 2);
    return true;
}

// With create the row is inserted or replaced and both times are set to now. Without it only the
// data and mtime of an existing row change.
bool WriteRow(const Database& d, const std::string& name, const std::vector<uint8_t>& data, bool create)
{
    const int64_t now = FileTimeNow();
    Statement st(d.db, create ? "INSERT OR REPLACE INTO kv_streams(name, data, ctime, mtime) VALUES(?1, ?2, ?3, ?3)"
                              : "UPDATE kv_streams SET data = ?2, mtime = ?3 WHERE name = ?1");
    if (!st) return false;
    sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    // A null pointer would bind SQL NULL, which the NOT NULL column refuses, and an empty vector
    // may return one. A non-null pointer with length 0 binds an empty blob instead.
    sqlite3_bind_blob(st.s, 2, data.empty() ? "" : static_cast<const void*>(data.data()), static_cast<int>(data.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(st.s, 3, now);
    // An UPDATE that matches no row still ends in SQLITE_DONE. The change count exposes it, for
    // example when a stream is flushed after its element was destroyed or renamed.
    return sqlite3_step(st.s) == SQLITE_DONE && (create || sqlite3_changes(d.db) == 1);
}

// Works on a private copy of the whole stream. Writes stay in data_ until Commit or the destructor
// flushes them to the row, so neither the database nor a second stream opened under the same name
// sees them before that.
class Stream final : public KvComObject<Stream, KvIids<IStream, IID_IStream, IID_ISequentialStream>> {
public:
    Stream(DatabasePtr db, std::string name, std::vector<uint8_t> data, bool writable, int64_t ctime, int64_t mtime)
        : db_(std::move(db)), name_(std::move(name)), data_(std::move(data)), writable_(writable), ctime_(ctime),
          mtime_(mtime)
    {}
    // Runs before the members are destroyed, so db_ still keeps the database open. No result can
    // be returned here; Commit is the call that reports a failed write.
    ~Stream() override { Flush(); }

    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* read) override
    {
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        // Past the end n is 0 and the call still succeeds, so the end shows in the count alone.
        const size_t n = pos_ < data_.size() ? std::min<size_t>(cb, data_.size() - pos_) : 0;
        if (n) std::memcpy(pv, data_.data() + pos_, n);
        pos_ += n;
        if (read) *read = static_cast<ULONG>(n);
        return S_OK;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* written) override
    {
        if (written) *written = 0;
        if (!writable_) return STG_E_ACCESSDENIED;
        if (!pv && cb) return STG_E_INVALIDPOINTER;
        // The limit keeps the length within the int that WriteRow passes to SQLite.
        if (pos_ + cb > 0x7FFFFFFFu) return STG_E_INSUFFICIENTMEMORY;
        // The resize fills with zeros, so a gap left by seeking past the end reads as zeros.
        if (pos_ + cb > data_.size()) data_.resize(pos_ + cb);
        if (cb) std::memcpy(data_.data() + pos_, pv, cb);
        pos_ += cb;
        dirty_ = true;
        if (written) *written = cb;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override
    {
        int64_t base = origin == STREAM_SEEK_SET   ? 0
                       : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(pos_)
                       : origin == STREAM_SEEK_END ? static_cast<int64_t>(data_.size())
                                                   : -1;
        if (base < 0) return STG_E_INVALIDFUNCTION;
        // A target past the end is allowed and does not lengthen the data; a negative one is
        // refused and leaves the position where it was.
        const int64_t to = base + move.QuadPart;
        if (to < 0) return STG_E_INVALIDFUNCTION;
        pos_ = static_cast<size_t>(to);
        if (newPosition) newPosition->QuadPart = pos_;
        return S_OK;
    }
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override
    {
        if (!writable_) return STG_E_ACCESSDENIED;
        if (size.QuadPart > 0x7FFFFFFFu) return STG_E_INSUFFICIENTMEMORY;
        // The position stays as it is, even if it now lies past the end. Added bytes are zero.
        data_.resize(static_cast<size_t>(size.QuadPart));
        dirty_ = true;
        return S_OK;
    }
    STDMETHODIMP CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override
    {
        if (!target) return STG_E_INVALIDPOINTER;
        const size_t n =
            pos_ < data_.size() ? static_cast<size_t>(std::min<ULONGLONG>(cb.QuadPart, data_.size() - pos_)) : 0;
        ULONG done = 0;
        // The data is already in memory, so it goes out in one call; its length is at most
        // 0x7FFFFFFF and fits a ULONG.
        const HRESULT hr = n ? target->Write(data_.data() + pos_, static_cast<ULONG>(n), &done) : S_OK;
        pos_ += n;
        if (read) read->QuadPart = n;
        if (written) written->QuadPart = done;
        return hr;
    }
    STDMETHODIMP Commit(DWORD) override { return Flush() ? S_OK : STG_E_WRITEFAULT; }
    STDMETHODIMP Revert() override { return S_OK; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override
    {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = data_.size();
        stat->ctime = ToFileTime(ctime_);
        stat->mtime = ToFileTime(mtime_);
        stat->grfMode = writable_ ? STGM_READWRITE : STGM_READ;
        // The name is a fresh task allocation that the caller must free; STATFLAG_NONAME avoids
        // it.
        if (!(flags & STATFLAG_NONAME)) stat->pwcsName = TaskWide(name_);
        return S_OK;
    }
    STDMETHODIMP Clone(IStream**) override { return STG_E_INVALIDFUNCTION; }

private:
    // Moves the buffer to the row if it has changed. An untouched stream writes nothing, so
    // reading leaves the row's mtime alone.
    bool Flush()
    {
        if (!dirty_) return true;
        dirty_ = false;
        if (!WriteRow(*db_, name_, data_, false)) return false;
        // Inside a transaction the image is not sent out yet, as the row is still uncommitted;
        // Storage::Commit does that. A database in a file has no sync and is done once the row is
        // written.
        return db_->transacted || !db_->sync || db_->sync(db_->db);
    }
    DatabasePtr db_;
    // The key by which Flush finds the row again; it does not follow a later RenameElement.
    std::string name_;
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
    bool writable_;
    bool dirty_ = false;
    // Set when the stream is opened or created. Flush stamps the row's mtime and does not touch
    // these.
    int64_t ctime_, mtime_;
};

// One line of the listing that Elements makes, without the stream's data.
struct Element {
    std::string name;
    int64_t size, ctime, mtime;
};

// Walks a list taken when it was made, so elements created or destroyed later do not show and no
// statement stays open between calls.
class Enumerator final : public KvComObject<Enumerator, KvIids<IEnumSTATSTG, IID_IEnumSTATSTG>> {
public:
    explicit Enumerator(std::vector<Element> elements) : elements_(std::move(elements)) {}
    STDMETHODIMP Next(ULONG count, STATSTG* out, ULONG* fetched) override
    {
        ULONG n = 0;
        for (; n < count && at_ < elements_.size(); ++n, ++at_) {
            const Element& e = elements_[at_];
            out[n] = STATSTG{};
            // Each name is a separate task allocation that the caller frees.
            out[n].pwcsName = TaskWide(e.name);
            out[n].type = STGTY_STREAM;
            out[n].cbSize.QuadPart = static_cast<ULONGLONG>(e.size);
            out[n].ctime = ToFileTime(e.ctime);
            out[n].mtime = ToFileTime(e.mtime);
        }
        if (fetched) *fetched = n;
        // S_FALSE means fewer than asked for. With three elements, Next(2) gives two and S_OK, and
        // a further Next(2) gives one and S_FALSE.
        return n == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override
    {
        const size_t left = elements_.size() - at_;
        // Stops at the end of the list, so at_ never exceeds the size and the subtraction above
        // cannot wrap.
        at_ += std::min<size_t>(count, left);
        return count <= left ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override
    {
        at_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumSTATSTG** out) override
    {
        auto* copy = new Enumerator(elements_);
        // The copy continues from the same place, and the two then advance independently.
        copy->at_ = at_;
        return KvQueryNewObject(copy, IID_IEnumSTATSTG, reinterpret_cast<void**>(out));
    }

private:
    std::vector<Element> elements_;
    size_t at_ = 0;
};

bool ValidName(const std::string& name)
{
    // The limit counts UTF-8 bytes, not characters: 127 ASCII letters pass and 128 do not, while
    // of characters that take three bytes each 42 pass (126) and 43 do not (129).
    return !name.empty() && name.size() < 32 * 4;
}

// A flat storage: each element is a stream held in one row. Streams handed out share the Database,
// so they stay usable after the storage object is released.
class Storage final : public KvComObject<Storage, KvIids<IStorage, IID_IStorage>> {
public:
    explicit Storage(DatabasePtr db) : db_(std::move(db)) {}

    STDMETHODIMP CreateStream(const WCHAR* name, DWORD mode, DWORD, DWORD, IStream** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        const std::string n = Utf8(name);
        if (!ValidName(n)) return STG_E_INVALIDNAME;
        if (!db_->writable) return STG_E_ACCESSDENIED;
        // Without STGM_CREATE an existing stream is left alone. With it the row is replaced by an
        // empty one with new times.
        if (!(mode & STGM_CREATE) && ReadRow(*db_, n, nullptr, nullptr, nullptr)) return STG_E_FILEALREADYEXISTS;
        // The empty row is made at once because the stream's Flush only updates an existing row.
        if (!WriteRow(*db_, n, {}, true)) return STG_E_WRITEFAULT;
        const int64_t now = FileTimeNow();
        return KvQueryNewObject(new Stream(db_, n, {}, true, now, now), IID_IStream, reinterpret_cast<void**>(out));
    }
    STDMETHODIMP OpenStream(const WCHAR* name, void*, DWORD mode, DWORD, IStream** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        const std::string n = Utf8(name);
        std::vector<uint8_t> data;
        int64_t ctime = 0, mtime = 0;
        // An invalid name is reported as missing, since no stream can have been created under it.
        if (!ValidName(n) || !ReadRow(*db_, n, &data, &ctime, &mtime)) return STG_E_FILENOTFOUND;
        // STGM_READ is 0 and cannot be tested for, so a stream counts as read-only when neither
        // write bit is set.
        const bool writable = (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
        if (writable && !db_->writable) return STG_E_ACCESSDENIED;
        return KvQueryNewObject(new Stream(db_, n, std::move(data), writable, ctime, mtime), IID_IStream,
                                reinterpret_cast<void**>(out));
    }
    STDMETHODIMP CreateStorage(const WCHAR*, DWORD, DWORD, DWORD, IStorage** out) override
    {
        if (out) *out = nullptr;
        return STG_E_INVALIDFUNCTION;
    }
    STDMETHODIMP OpenStorage(const WCHAR*, IStorage*, DWORD, SNB, DWORD, IStorage** out) override
    {
        if (out) *out = nullptr;
        // Nested storages cannot be created here, so none can be found.
        return STG_E_FILENOTFOUND;
    }
    STDMETHODIMP CopyTo(DWORD, const IID*, SNB, IStorage* target) override
    {
        if (!target) return STG_E_INVALIDPOINTER;
        // The list is complete before the first stream is copied. An error ends the copy at that
        // stream, and those already copied stay in the target.
        for (const Element& e : Elements()) {
            std::vector<uint8_t> data;
            if (!ReadRow(*db_, e.name, &data, nullptr, nullptr)) return STG_E_READFAULT;
            IStream* s = nullptr;
            // The name moves from task memory into a string so that none of the returns below has
            // anything to free.
            const std::u16string wide = [&] {
                WCHAR* w = TaskWide(e.name);
                std::u16string copy(w ? w : u"");
                CoTaskMemFree(w);
                return copy;
            }();
            // STGM_CREATE makes a stream of the same name in the target give way to the copied
            // one.
            HRESULT hr = target->CreateStream(wide.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
            if (FAILED(hr)) return hr;
            ULONG written = 0;
            hr = data.empty() ? S_OK : s->Write(data.data(), static_cast<ULONG>(data.size()), &written);
            // Committed explicitly so that a failed write is reported here; releasing the stream
            // would give no result.
            if (SUCCEEDED(hr)) hr = s->Commit(STGC_DEFAULT);
            s->Release();
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    STDMETHODIMP MoveElementTo(const WCHAR*, IStorage*, const WCHAR*, DWORD) override { return STG_E_INVALIDFUNCTION; }
    STDMETHODIMP Commit(DWORD) override
    {
        if (db_->transacted) {
            // Covers what has reached the table. A stream's unflushed writes are not in it, so
            // streams must be committed or released before the storage.
            if (!db_->Exec("COMMIT")) return STG_E_WRITEFAULT;
            // The next transaction opens at once, so that later changes again wait for Commit or
            // Revert.
            db_->Exec("BEGIN");
        }
        // Comes after COMMIT so that the image sent out holds committed data. A database in a
        // file, or one opened for reading, has nothing to send.
        return !db_->sync || !db_->writable || db_->sync(db_->db) ? S_OK : STG_E_WRITEFAULT;
    }
    STDMETHODIMP Revert() override
    {
        // Without a transaction each change took effect when it was made, so there is nothing to
        // undo.
        if (!db_->transacted) return S_OK;
        db_->Exec("ROLLBACK");
        // Open streams keep their own buffers through a revert; only the table goes back.
        db_->Exec("BEGIN");
        return S_OK;
    }
    STDMETHODIMP EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** out) override
    {
        if (!out) return STG_E_INVALIDPOINTER;
        // The enumerator gets a finished list and holds no reference to the database.
        return KvQueryNewObject(new Enumerator(Elements()), IID_IEnumSTATSTG, reinterpret_cast<void**>(out));
    }
    STDMETHODIMP DestroyElement(const WCHAR* name) override
    {
        if (!db_->writable) return STG_E_ACCESSDENIED;
        Statement st(db_->db, "DELETE FROM kv_streams WHERE name = ?1");
        if (!st) return STG_E_WRITEFAULT;
        const std::string n = Utf8(name);
        sqlite3_bind_text(st.s, 1, n.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st.s) != SQLITE_DONE) return STG_E_WRITEFAULT;
        // Deleting a name that is not there is no error to SQLite, so the change count tells the
        // two cases apart.
        return sqlite3_changes(db_->db) == 1 ? S_OK : STG_E_FILENOTFOUND;
    }
    STDMETHODIMP RenameElement(const WCHAR* oldName, const WCHAR* newName) override
    {
        if (!db_->writable) return STG_E_ACCESSDENIED;
        const std::string from = Utf8(oldName), to = Utf8(newName);
        if (!ValidName(to)) return STG_E_INVALIDNAME;
        // Checked first so that a taken name gets its own error; the primary key would otherwise
        // fail the UPDATE as a general write fault. Renaming an existing stream to its present
        // name is refused here too.
        if (ReadRow(*db_, to, nullptr, nullptr, nullptr)) return STG_E_FILEALREADYEXISTS;
        Statement st(db_->db, "UPDATE kv_streams SET name = ?2 WHERE name = ?1");
        if (!st) return STG_E_WRITEFAULT;
        sqlite3_bind_text(st.s, 1, from.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st.s, 2, to.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st.s) != SQLITE_DONE) return STG_E_WRITEFAULT;
        // The old name is not checked beforehand: when it does not exist, the UPDATE changes no
        // row.
        return sqlite3_changes(db_->db) == 1 ? S_OK : STG_E_FILENOTFOUND;
    }
    STDMETHODIMP SetElementTimes(const WCHAR*, const FILETIME*, const FILETIME*, const FILETIME*) override
    {
        return S_OK;
    }
    STDMETHODIMP SetClass(REFCLSID) override { return S_OK; }
    STDMETHODIMP SetStateBits(DWORD, DWORD) override { return S_OK; }
    STDMETHODIMP Stat(STATSTG* stat, DWORD flags) override
    {
        if (!stat) return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STORAGE;
        stat->grfMode = (db_->writable ? STGM_READWRITE : STGM_READ) | (db_->transacted ? STGM_TRANSACTED : 0);
        // The name is the path the storage was opened with, and an empty string for one held in
        // lock bytes, whose path is never set.
        if (!(flags & STATFLAG_NONAME)) stat->pwcsName = TaskWide(db_->path);
        return S_OK;
    }

private:
    std::vector<Element> Elements() const
    {
        std::vector<Element> out;
        // The query returns the length of each blob and not its content, so listing large streams
        // does not copy them.
        Statement st(db_->db, "SELECT name, length(data), ctime, mtime FROM kv_streams ORDER BY name");
        while (st && sqlite3_step(st.s) == SQLITE_ROW)
            out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)), sqlite3_column_int64(st.s, 1),
                           sqlite3_column_int64(st.s, 2), sqlite3_column_int64(st.s, 3)});
        return out;
    }
    DatabasePtr db_;
};

// Declared ahead because both ways in, Open for files and KvStorageOnDatabase for a ready
// database, end in it.
HRESULT Finish(std::shared_ptr<Database> d, bool create, IStorage** out);

// Opens the database; a storage file is never reached through a symbolic link.
HRESULT Open(const std::string& path, DWORD mode, bool create, bool deleteOnRelease, IStorage** out)
{
    auto d = std::make_shared<Database>();
    d->path = path;
    // A storage being created is writable whatever the mode says, as the table has to be written.
    d->writable = create || (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
    d->transacted = (mode & STGM_TRANSACTED) != 0;
    d->deleteOnRelease = deleteOnRelease;
    // SQLITE_OPEN_FULLMUTEX lets the storage and its streams use the one connection from different
    // threads. SQLITE_OPEN_CREATE is given only for a new storage, so opening never makes a file.
    const int flags = (d->writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | (create ? SQLITE_OPEN_CREATE : 0) |
                      SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.c_str(), &d->db, flags, nullptr) != SQLITE_OK) {
        // SQLite's error does not say which case it is, so the path is looked at afterwards. The
        // handle left by the failed open is closed when d goes.
        const bool exists = ::access(path.c_str(), F_OK) == 0;
        return exists ? STG_E_ACCESSDENIED : STG_E_PATHNOTFOUND;
    }
    // Another connection's lock is waited for up to two seconds before a statement fails as busy.
    sqlite3_busy_timeout(d->db, 2000);
    return Finish(std::move(d), create, out);
}

} // namespace

// Takes ownership of db at once: on failure as on success the Database closes it, and the caller
// must not. An empty sync is allowed.
HRESULT KvStorageOnDatabase(sqlite3* db, DWORD mode, bool create, std::function<bool(sqlite3*)> sync, IStorage** out)
{
    auto d = std::make_shared<Database>();
    d->db = db;
    d->writable = create || (mode & (STGM_WRITE | STGM_READWRITE)) != 0;
    d->transacted = (mode & STGM_TRANSACTED) != 0;
    d->sync = std::move(sync);
    if (!create) {
        int id = 0;
        Statement st(db, "PRAGMA application_id");
        if (st && sqlite3_step(st.s) == SQLITE_ROW) id = sqlite3_column_int(st.s, 0);
        if (id != kApplicationId) {
            // With sync still set, the destructor of a writable Database would write this foreign
            // database back over its source.
            d->sync = nullptr;
            return STG_E_INVALIDHEADER;
        }
    }
    // Finish gets a copy of the pointer, so that d still exists afterwards and its sync can be
    // cleared.
    const HRESULT hr = Finish(d, create, out);
    // Keeps a half-made storage from being written out when d goes.
    if (FAILED(hr)) d->sync = nullptr;
    return hr;
}

namespace {

HRESULT Finish(std::shared_ptr<Database> d, bool create, IStorage** out)
{
    if (create) {
        // The mark and the table go into the file itself before the journal
        // moves to a write-ahead log, so that the file is known as a storage
        // at once.
        char sql[200];
        // The text comes to 172 characters, within the 200 of the buffer. KvStgCheckStorageFile
        // compares the stored table definition with a literal of its own, so a change to the
        // columns, or even to the spacing, has to be made in both places.
        std::snprintf(sql, sizeof sql,
                      "PRAGMA application_id = %d; CREATE TABLE IF NOT EXISTS kv_streams"
                      "(name TEXT PRIMARY KEY, data BLOB NOT NULL, ctime INTEGER, mtime INTEGER);"
                      "PRAGMA journal_mode = WAL",
                      kApplicationId);
        if (!d->Exec(sql)) return STG_E_WRITEFAULT;
    }
    // Comes after the set-up because SQLite cannot switch to a write-ahead log inside a
    // transaction, and so that a revert does not undo the table.
    if (d->transacted) d->Exec("BEGIN");
    return KvQueryNewObject(new Storage(std::move(d)), IID_IStorage, reinterpret_cast<void**>(out));
}

// Reads the header directly, without opening the file as a database. Callers use exists to tell a
// foreign file from a missing one.
bool HasStorageHeader(const std::string& path, bool* exists)
{
    *exists = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // Only ENOENT counts as missing. A symbolic link, refused by O_NOFOLLOW, or a file without
    // read permission is reported as existing but not a storage.
    if (fd < 0) {
        *exists = errno != ENOENT;
        return false;
    }
    *exists = true;
    uint8_t h[100] = {};
    const ssize_t n = ::read(fd, h, sizeof h);
    ::close(fd);
    // A file shorter than the 100-byte SQLite header is refused even if it begins correctly; the
    // comparison includes the terminating zero.
    if (n < 100 || std::memcmp(h, "SQLite format 3", 16) != 0) return false;
    // SQLite keeps the application id at offset 68 with the highest byte first, so a storage has
    // the bytes 4B 56 53 54 there.
    const int32_t id = h[68] << 24 | h[69] << 16 | h[70] << 8 | h[71];
    return id == kApplicationId;
}

} // namespace

KV_EXTERN_C
{
    KV_COM_API HRESULT WINAPI StgCreateDocfile(const WCHAR* name, DWORD mode, DWORD, IStorage** out)
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        std::string path;
        bool deleteOnRelease = (mode & STGM_DELETEONRELEASE) != 0;
        if (!name) {
            const char* tmp = std::getenv("TMPDIR");
            path = std::string(tmp && *tmp ? tmp : "/tmp") + "/kvstg_XXXXXX";
            // mkstemp replaces the six X's in the string itself, so path holds the finished name
            // afterwards.
            const int fd = ::mkstemp(path.data());
            if (fd < 0) return STG_E_PATHNOTFOUND;
            ::close(fd);
            ::unlink(path.c_str());
            // A storage without a name is temporary whatever the mode says; its files go with the
            // last reference.
            deleteOnRelease = true;
        } else {
            path = NativePath(Utf8(name));
            struct stat st {};
            // lstat looks at a link itself and not at its target, so the test below can refuse it.
            // If nothing can be found at the path, Open reports any trouble with it.
            if (::lstat(path.c_str(), &st) == 0) {
                // An existing file is given up only on request; without STGM_CREATE it is not
                // touched.
                if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
                if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) return STG_E_ACCESSDENIED;
                // Replaced: the old file and its journals go.
                ::unlink(path.c_str());
                ::unlink((path + "-wal").c_str());
                ::unlink((path + "-shm").c_str());
                ::unlink((path + "-journal").c_str());
            }
        }
        return Open(path, mode, true, deleteOnRelease, out);
    }

    KV_COM_API HRESULT WINAPI StgOpenStorage(const WCHAR* name, IStorage*, DWORD mode, SNB, DWORD, IStorage** out)
    {
        if (!out) return STG_E_INVALIDPOINTER;
        *out = nullptr;
        if (!name) return STG_E_INVALIDNAME;
        const std::string path = NativePath(Utf8(name));
        bool exists = false;
        // The mark is checked before SQLite opens the file, so a foreign database is refused
        // without being opened.
        if (!HasStorageHeader(path, &exists)) return exists ? STG_E_INVALIDHEADER : STG_E_FILENOTFOUND;
        return Open(path, mode, false, (mode & STGM_DELETEONRELEASE) != 0, out);
    }

    KV_COM_API HRESULT WINAPI StgIsStorageFile(const WCHAR* name)
    {
        if (!name) return STG_E_INVALIDNAME;
        bool exists = false;
        const bool storage = HasStorageHeader(NativePath(Utf8(name)), &exists);
        // Three answers: a storage, an existing file that is something else, and no file.
        return storage ? S_OK : exists ? S_FALSE : STG_E_FILENOTFOUND;
    }

    KV_COM_API HRESULT WINAPI KvStgCheckStorageFile(const WCHAR* name)
    {
        // Checks in rising order of cost: the header, the permissions, the pages, the schema and
        // last a trial write. The first failure decides the result, and the trial write is rolled
        // back.
        if (!name) return STG_E_INVALIDNAME;
        const std::string path = NativePath(Utf8(name));
        bool exists = false;
        if (!HasStorageHeader(path, &exists)) return exists ? STG_E_INVALIDHEADER : STG_E_FILENOTFOUND;
        const size_t slash = path.rfind('/');
        // The folder of a.stg is ".", that of /a.stg is "/" and that of /data/x/a.stg is /data/x.
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        // The folder must be writable too, because SQLite creates its journal files beside the
        // database.
        if (::access(path.c_str(), R_OK | W_OK) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
            return STG_E_ACCESSDENIED;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            return STG_E_ACCESSDENIED;
        }
        sqlite3_busy_timeout(db, 2000);
        // What a failed step means: damage, or someone else's lock, or the
        // disk.
        auto failure = [](int rc) {
            // The low byte is the primary result code. An extended code such as
            // SQLITE_BUSY_SNAPSHOT, 517, gives 517 & 0xFF = 5, which is SQLITE_BUSY.
            switch (rc & 0xFF) {
            case SQLITE_BUSY:
            case SQLITE_LOCKED: return STG_E_LOCKVIOLATION;
            case SQLITE_FULL:
            case SQLITE_IOERR:
            case SQLITE_NOMEM: return STG_E_WRITEFAULT;
            default: return STG_E_DOCFILECORRUPT;
            }
        };
        HRESULT hr = S_OK;
        {
            // The block around this statement finalises it before the next step; sqlite3_close
            // refuses to close while a statement is open. The argument 1 ends the check at the
            // first problem, and a sound database gives the single row "ok".
            Statement st(db, "PRAGMA integrity_check(1)");
            const int rc = st ? sqlite3_step(st.s) : sqlite3_errcode(db);
            // No row at all means that the check itself could not run, so the code decides between
            // a lock, the disk and damage.
            if (rc != SQLITE_ROW)
                hr = failure(rc);
            else if (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(st.s, 0)), "ok") != 0)
                hr = STG_E_DOCFILECORRUPT;
        }
        if (hr == S_OK) {
            // The schema as Finish makes it and nothing else: no trigger,
            // view or constraint of a damaged schema refuses a stream.
            Statement st(db, "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_schema ORDER BY name");
            int rows = 0;
            int rc = st ? SQLITE_OK : sqlite3_errcode(db);
            // Stops at the first unexpected entry, since hr is then no longer S_OK.
            while (hr == S_OK && st && (rc = sqlite3_step(st.s)) == SQLITE_ROW) {
                std::string row;
                for (int i = 0; i < 4; ++i) {
                    const unsigned char* t = sqlite3_column_text(st.s, i);
                    row += t ? reinterpret_cast<const char*>(t) : "";
                    row += '|';
                }
                // The index is the one SQLite makes itself for the text primary key. It has no SQL
                // of its own, hence the empty last field. The table's text lacks IF NOT EXISTS
                // because SQLite does not store those words.
                if (row != "index|sqlite_autoindex_kv_streams_1|kv_streams||" &&
                    row != "table|kv_streams|kv_streams|CREATE TABLE kv_streams(name TEXT PRIMARY KEY, data BLOB "
                           "NOT NULL, ctime INTEGER, mtime INTEGER)|")
                    hr = STG_E_DOCFILECORRUPT;
                ++rows;
            }
            // A loop that ended in anything but SQLITE_DONE was cut short, and a statement that
            // could not be prepared arrives here too.
            if (hr == S_OK && rc != SQLITE_DONE)
                hr = failure(rc);
            else if (hr == S_OK && rows != 2)
                hr = STG_E_DOCFILECORRUPT;
        }
        if (hr == S_OK) {
            // A header that makes the file read-only, a broken page map: a
            // write, not kept, tells.
            int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
            // BEGIN IMMEDIATE takes the write lock at once, so another writer shows up there,
            // after the two-second wait, as a lock violation and not as damage.
            if (rc == SQLITE_OK)
                rc = sqlite3_exec(db,
                                  "INSERT OR REPLACE INTO kv_streams(name, data, ctime, mtime) VALUES('', x'00', 0, 0)",
                                  nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) hr = failure(rc);
            // Also runs when BEGIN failed; SQLite then only returns an error, which is ignored,
            // and hr keeps the first cause.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        sqlite3_close(db);
        return hr;
    }
}
