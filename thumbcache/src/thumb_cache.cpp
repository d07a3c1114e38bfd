// The thumbnail cache over one storage file.
//
// Entry stream: caching time (8 bytes, UTC file time), n (uint16: the key's
// length with its NUL), the key, the item's full date-time (8 bytes), the
// data. The stream's name is the item's month, day, hour, minute and second
// followed by a hash of the whole key and the full date-time, so entries of
// different items never share a stream; a read still compares the stored
// key and date-time.
#include "thumbcache/thumb_cache.h"

#include "thumbcache/storage_functions.h"

#include "open_fault.h"

#include "win/atomic_file.h"
#include "win/com.h"
#include "win/hglobal_storage.h"
#include "win/memory.h"
#include "win/xdg.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kControlName = "_KCM_.dat";
constexpr size_t kMaxKey = 4096;
constexpr DWORD kStorageMode = STGM_TRANSACTED | STGM_SHARE_DENY_NONE | STGM_READWRITE;
constexpr DWORD kCommitToCache = STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE;

std::recursive_mutex g_lock;
IStorage* g_storage = nullptr;
int g_sizeValue = 0;
bool g_reopen = false;
std::string g_fileName = "kmecache.dat";
ThumbCacheFault g_openFault = ThumbCacheFault::None;

int64_t NowFileTime()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100 + 116444736000000000LL;
}

std::string CleanKey(const char* key)
{
    std::string k = key ? key : "";
    std::replace(k.begin(), k.end(), '!', '+');
    return k;
}

uint64_t Hash(const std::string& key, ThumbTime time)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    for (unsigned char c : key) mix(c);
    for (int i = 0; i < 8; ++i) mix(static_cast<uint8_t>(static_cast<uint64_t>(time) >> (8 * i)));
    return h;
}

// Makes the cache folder (and its parents) and checks that it is the user's
// own folder, reached without links and closed to others.
std::string CacheFolder()
{
    const std::string base = kvXdgCacheHome();
    if (base.empty()) return {};
    for (size_t slash = 1; (slash = base.find('/', slash)) != std::string::npos; ++slash)
        ::mkdir(base.substr(0, slash).c_str(), 0700);
    ::mkdir(base.c_str(), 0700);
    const std::string folder = base + "/kavren";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 077)) ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok ? folder : std::string();
}

bool ReadControl(ThumbCacheControl* c)
{
    if (!g_storage) return false;
    IStream* s = nullptr;
    if (!OpenStorageStream(g_storage, kControlName, STGM_READ | STGM_SHARE_EXCLUSIVE, &s)) return false;
    ULONG read = 0;
    const bool ok = s->Read(c, sizeof *c, &read) == S_OK && read == sizeof *c;
    s->Release();
    if (ok) g_sizeValue = c->sizeValue;
    return ok;
}

bool WriteControl(IStorage* storage, const ThumbCacheControl& c)
{
    IStream* s = nullptr;
    if (!CreateStorageStream(storage, kControlName, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, &s)) return false;
    ULONG written = 0;
    const bool ok = s->Write(&c, sizeof c, &written) == S_OK && written == sizeof c && s->Commit(STGC_DEFAULT) == S_OK;
    s->Release();
    return ok;
}

struct Listed {
    std::u16string name;
    uint64_t cachedAt;
    uint64_t size;
    bool control;
};

// Caching times compared as file times, earlier first: -1, 0 or 1.
int ThumbCacheCompareTime(const Listed& a, const Listed& b)
{
    return a.cachedAt < b.cachedAt ? -1 : a.cachedAt > b.cachedAt ? 1 : 0;
}

std::vector<Listed> ListElements()
{
    std::vector<Listed> out;
    IEnumSTATSTG* e = nullptr;
    if (!g_storage || g_storage->EnumElements(0, nullptr, 0, &e) != S_OK) return out;
    const std::u16string control = AnsiToWide(kControlName);
    STATSTG st{};
    while (e->Next(1, &st, nullptr) == S_OK) {
        Listed item{st.pwcsName ? st.pwcsName : u"", 0, st.cbSize.QuadPart, false};
        CoTaskMemFree(st.pwcsName);
        item.control = item.name == control;
        uint8_t head[8] = {};
        ReadStreamHead(g_storage, item.name.c_str(), head, sizeof head);
        std::memcpy(&item.cachedAt, head, sizeof head);
        out.push_back(std::move(item));
    }
    e->Release();
    return out;
}

int CountEntriesLocked()
{
    int n = 0;
    for (const Listed& l : ListElements())
        if (!l.control) ++n;
    return n;
}

int SetControlLocked(int value, int field, int commit)
{
    ThumbCacheControl c{};
    if (field < 1 || field > 4 || !ReadControl(&c)) return 0;
    int32_t* fields[] = {&c.maxEntries, &c.count, &c.sizeValue, &c.compactionPending};
    *fields[field - 1] = value;
    if (!WriteControl(g_storage, c)) return 0;
    if (field == 3) g_sizeValue = value;
    if (commit) g_storage->Commit(kCommitToCache);
    return 1;
}

int DeleteOldestLocked(int n)
{
    if (!g_storage || n <= 0) return 0;
    std::vector<Listed> list = ListElements();
    std::stable_sort(list.begin(), list.end(),
                     [](const Listed& a, const Listed& b) { return ThumbCacheCompareTime(a, b) < 0; });
    int deleted = 0;
    for (const Listed& l : list) {
        if (deleted >= n) break;
        if (l.control) continue;
        if (g_storage->DestroyElement(l.name.c_str()) == S_OK) ++deleted;
    }
    SetControlLocked(CountEntriesLocked(), 2, 0);
    return deleted > 0 ? 1 : 0;
}

int NeedsCompactionLocked()
{
    if (!g_storage) return 0;
    int64_t estimate = 3000;
    for (const Listed& l : ListElements()) estimate += static_cast<int64_t>(l.size) + 276;
    struct stat st {};
    const int64_t fileSize = ::stat(ThumbCacheGetPath().c_str(), &st) == 0 ? st.st_size : 0;
    return fileSize >= 1 && estimate >= 1 && fileSize > estimate + estimate / 10 ? 1 : 0;
}

bool WriteAll(IStream* s, const void* data, size_t size)
{
    ULONG written = 0;
    return s->Write(data, static_cast<ULONG>(size), &written) == S_OK && written == size;
}

bool ReadAll(IStream* s, void* data, size_t size)
{
    ULONG read = 0;
    return s->Read(data, static_cast<ULONG>(size), &read) == S_OK && read == size;
}

bool WriteEntryHead(IStream* s, const ThumbCacheEntry& e)
{
    const uint16_t n = static_cast<uint16_t>(e.key.size() + 1);
    return WriteAll(s, &e.cachedAt, 8) && WriteAll(s, &n, 2) && WriteAll(s, e.key.c_str(), n) &&
           WriteAll(s, &e.time, 8);
}

// The head as stored; false for a short stream or a key without its NUL.
bool ReadEntryHead(IStream* s, ThumbCacheEntry* e)
{
    uint16_t n = 0;
    if (!ReadAll(s, &e->cachedAt, 8) || !ReadAll(s, &n, 2) || n < 1 || n > kMaxKey) return false;
    std::vector<char> stored(n);
    if (!ReadAll(s, stored.data(), n) || stored[n - 1] != 0) return false;
    e->key.assign(stored.data(), n - 1u);
    return ReadAll(s, &e->time, 8);
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The cache's database files beside it, which belong to no other database.
void RemoveJournals(const std::string& path)
{
    for (const char* suffix : {"-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

// A cache that fails its checks on open is put aside under one name (the
// last one kept, for a look) and its journals go: a new one is made in its
// place, never one kept half usable.
void SetAside(const std::string& path)
{
    if (::rename(path.c_str(), (path + ".damaged").c_str()) == 0) RemoveJournals(path);
}

// Builds a storage in memory (fill puts its streams) and writes it whole in
// place of the file at path: a new file beside it, unnamed until it replaces
// the old one in one step, so a process killed on the way leaves the old
// cache as it was and nothing beside it. Refused while another process has
// the cache open (its write-ahead log is there): the file stays.
bool WriteWholeStorage(const std::string& path, const std::function<bool(IStorage*)>& fill)
{
    ILockBytes* bytes = nullptr;
    if (CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes) != S_OK) return false;
    IStorage* image = nullptr;
    bool ok = StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED,
                                           0, &image) == S_OK;
    ok = ok && fill(image) && image->Commit(STGC_DEFAULT) == S_OK;
    if (image) image->Release();
    STATSTG st{};
    HGLOBAL block = nullptr;
    ok = ok && bytes->Stat(&st, STATFLAG_NONAME) == S_OK && GetHGlobalFromILockBytes(bytes, &block) == S_OK;
    const size_t size = static_cast<size_t>(st.cbSize.QuadPart);
    ok = ok && size >= 100 && !Exists(path + "-wal");
    if (ok) {
        auto* at = static_cast<uint8_t*>(GlobalLock(block));
        ok = at != nullptr;
        if (ok) {
            // The database opens in write-ahead-log mode, as a cache made by
            // the storage layer does: the file format's versions at 18 and 19.
            at[18] = at[19] = 2;
            KvAtomicFile file(path);
            ok = file.open() == 0 && file.write(at, size) == 0 && file.commit() == 0;
            GlobalUnlock(block);
        }
    }
    bytes->Release();
    return ok;
}

} // namespace

void ThumbCacheReopenIfRequested()
{
    std::lock_guard lock(g_lock);
    if (g_reopen && g_storage) {
        const std::string path = ThumbCacheGetPath();
        g_storage->Release();
        g_storage = nullptr;
        OpenStorageFile(path.c_str(), kStorageMode, &g_storage);
    }
    g_reopen = false;
}

int ThumbCacheCountInsert()
{
    std::lock_guard lock(g_lock);
    ThumbCacheReopenIfRequested();
    ThumbCacheControl c{};
    if (!ReadControl(&c)) return 0;
    ++c.count;
    if (c.count > c.maxEntries) c.count = CountEntriesLocked();
    if (!WriteControl(g_storage, c)) return 0;
    if (c.count > c.maxEntries && c.maxEntries > 0) DeleteOldestLocked(c.count - (c.maxEntries - c.maxEntries / 10));
    return 1;
}

// Marks where the cache's other users could be told of a commit; they reopen
// when their host asks (ThumbCacheRequestReopen), so nothing is sent.
void ThumbCacheChanged() {}

bool ThumbCacheSetFileName(const char* name)
{
    if (!name || !*name || std::strchr(name, '/') || std::strchr(name, '\\') || std::strcmp(name, ".") == 0 ||
        std::strcmp(name, "..") == 0 || std::strlen(name) > 255)
        return false;
    std::lock_guard lock(g_lock);
    g_fileName = name;
    return true;
}

std::string ThumbCacheGetPath()
{
    std::lock_guard lock(g_lock);
    const std::string folder = CacheFolder();
    return folder.empty() ? folder : folder + "/" + g_fileName;
}

bool ThumbCacheKeyOf(const char* path, std::string* key, ThumbTime* time)
{
    struct stat st {};
    if (!path || !key || !time || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *key = std::string(path) + "|" + std::to_string(static_cast<long long>(st.st_size));
    // 100 ns steps since 1601.
    constexpr ThumbTime kUnixEpoch = 116444736000000000LL;
    *time = kUnixEpoch + static_cast<ThumbTime>(st.st_mtim.tv_sec) * 10000000LL + st.st_mtim.tv_nsec / 100;
    return true;
}

std::string ThumbCacheStreamName(const char* key, ThumbTime time)
{
    const std::string k = CleanKey(key);
    const time_t seconds = static_cast<time_t>(time / 10000000 - 11644473600LL);
    std::tm t{};
    gmtime_r(&seconds, &t);
    char name[48];
    std::snprintf(name, sizeof name, "%.2d%.2d%.2d%.2d%.2d%016llx", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec, static_cast<unsigned long long>(Hash(k, time)));
    return name;
}

int ThumbCacheCreate(int maxEntries, int sizeValue)
{
    std::lock_guard lock(g_lock);
    const std::string path = ThumbCacheGetPath();
    if (path.empty()) return 0;
    // A new cache appears whole, its control stream in it, or not at all.
    return WriteWholeStorage(path,
                             [&](IStorage* storage) {
                                 return WriteControl(storage, ThumbCacheControl{maxEntries, 0, sizeValue, 0});
                             })
               ? 1
               : 0;
}

int ThumbCacheOpen()
{
    std::lock_guard lock(g_lock);
    g_reopen = false;
    if (g_storage) return 1;
    g_openFault = ThumbCacheFault::NoCache;
    const std::string path = ThumbCacheGetPath();
    if (path.empty()) return 0;
    // A cache that is damaged or refuses writes, though its folder allows
    // them, would open half-usable: it is put aside. One that is locked
    // longer than the check waits cannot be judged and opens as it can; one
    // on a full disk (no room for its database's shared memory) would fail
    // every read as if damaged: it is left for a later start.
    HRESULT check = KvStgCheckStorageFile(AnsiToWide(path.c_str()).c_str());
    // The check takes a file it may not read for one that is no storage: an
    // unreadable cache is left to its owner, not put aside.
    if (check == STG_E_INVALIDHEADER && ::access(path.c_str(), R_OK) != 0 && errno != ENOENT)
        check = STG_E_ACCESSDENIED;
    switch (check) {
    case STG_E_INVALIDHEADER:
    case STG_E_DOCFILECORRUPT: SetAside(path); [[fallthrough]];
    case STG_E_FILENOTFOUND:
    case STG_E_ACCESSDENIED:
    case STG_E_WRITEFAULT: g_openFault = OpenFaultOf(path, check); return 0;
    default: break;
    }
    if (!OpenStorageFile(path.c_str(), kStorageMode, &g_storage)) {
        // A file there that is no storage is damaged; any other failure
        // (none there, no access) leaves it.
        if (StgIsStorageFile(AnsiToWide(path.c_str()).c_str()) == S_FALSE) {
            SetAside(path);
            g_openFault = ThumbCacheFault::Damaged;
        } else {
            g_openFault = OpenFaultOf(path, S_OK);
        }
        return 0;
    }
    // Without its control stream a cache opens but is never written again.
    ThumbCacheControl c{};
    if (!ReadControl(&c)) {
        g_storage->Release();
        g_storage = nullptr;
        SetAside(path);
        g_openFault = ThumbCacheFault::Damaged;
        return 0;
    }
    g_openFault = ThumbCacheFault::None;
    return 1;
}

ThumbCacheFault ThumbCacheOpenFault()
{
    std::lock_guard lock(g_lock);
    return g_openFault;
}

int ThumbCacheOpenOrCreate(int maxEntries, int sizeValue)
{
    std::lock_guard lock(g_lock);
    if (ThumbCacheOpen()) return 1;
    const std::string path = ThumbCacheGetPath();
    // A cache that is there but did not open (no access) is left to its owner.
    if (path.empty() || Exists(path)) return 0;
    return ThumbCacheCreate(maxEntries, sizeValue) && ThumbCacheOpen() ? 1 : 0;
}

int ThumbCacheIsOpen()
{
    std::lock_guard lock(g_lock);
    return g_storage ? 1 : 0;
}

int ThumbCacheClose()
{
    std::lock_guard lock(g_lock);
    if (!g_storage) return 0;
    int pending = NeedsCompactionLocked();
    if (pending)
        SetControlLocked(1, 4, 0);
    else
        pending = ThumbCacheGetControl(4);
    g_storage->Commit(kCommitToCache);
    g_storage->Release();
    g_storage = nullptr;
    ThumbCacheChanged();
    if (pending) ThumbCacheCompact(ThumbCacheGetPath().c_str());
    return 1;
}

int ThumbCacheWrite(const char* key, ThumbTime time, const void* data, int size)
{
    std::lock_guard lock(g_lock);
    if (!g_storage || !key || size < 0 || (size > 0 && !data)) return 0;
    const std::string k = CleanKey(key);
    if (k.size() + 1 > kMaxKey) return 0;
    ThumbCacheReopenIfRequested();
    if (!g_storage) return 0;
    IStream* s = nullptr;
    if (!CreateStorageStream(g_storage, ThumbCacheStreamName(key, time).c_str(),
                             STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, &s))
        return 0;
    const ThumbCacheEntry entry{NowFileTime(), k, time};
    bool ok = WriteEntryHead(s, entry) && (size == 0 || WriteAll(s, data, static_cast<size_t>(size))) &&
              s->Commit(STGC_DEFAULT) == S_OK;
    s->Release();
    ok = ok && ThumbCacheCountInsert();
    if (ok) {
        g_storage->Commit(kCommitToCache);
        ThumbCacheChanged();
    } else {
        g_storage->Revert();
    }
    return ok ? 1 : 0;
}

int ThumbCacheRead(const char* key, ThumbTime time, void* buffer, int capacity, int* size)
{
    std::lock_guard lock(g_lock);
    if (size) *size = 0;
    if (!g_storage || !key || capacity < 0 || (capacity > 0 && !buffer)) return 0;
    const std::string k = CleanKey(key);
    if (k.size() + 1 > kMaxKey) return 0;
    ThumbCacheReopenIfRequested();
    IStream* s = nullptr;
    if (!OpenStorageStream(g_storage, ThumbCacheStreamName(key, time).c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &s))
        return 0;
    STATSTG st{};
    s->Stat(&st, STATFLAG_NONAME);
    const uint64_t streamSize = st.cbSize.QuadPart;
    ThumbCacheEntry stored{};
    bool ok = ReadEntryHead(s, &stored) && stored.key == k && stored.time == time;
    const uint64_t head = 18u + stored.key.size() + 1;
    ok = ok && streamSize >= head && streamSize - head <= static_cast<uint64_t>(capacity);
    if (ok) {
        const size_t dataSize = static_cast<size_t>(streamSize - head);
        ok = dataSize == 0 || ReadAll(s, buffer, dataSize);
        if (ok && size) *size = static_cast<int>(dataSize);
    }
    s->Release();
    return ok ? 1 : 0;
}

int ThumbCacheSetControl(int value, int field, int commit)
{
    std::lock_guard lock(g_lock);
    ThumbCacheReopenIfRequested();
    return SetControlLocked(value, field, commit);
}

int ThumbCacheGetControl(int field)
{
    std::lock_guard lock(g_lock);
    if (field == 3) return g_sizeValue;
    ThumbCacheControl c{};
    ThumbCacheReopenIfRequested();
    if (field < 1 || field > 4 || !ReadControl(&c)) return 0;
    const int32_t fields[] = {c.maxEntries, c.count, c.sizeValue, c.compactionPending};
    return fields[field - 1];
}

int ThumbCacheSetMaxEntries(int n)
{
    std::lock_guard lock(g_lock);
    if (!ThumbCacheSetControl(n, 1, 1)) return 0;
    if (NeedsCompactionLocked()) SetControlLocked(1, 4, 1);
    return 1;
}

int ThumbCacheGetMaxEntries()
{
    return ThumbCacheGetControl(1);
}
int ThumbCacheSetSizeLimit(int value)
{
    return ThumbCacheSetControl(value, 3, 1);
}

int ThumbCacheGetSizeLimit()
{
    std::lock_guard lock(g_lock);
    return g_sizeValue;
}

int ThumbCacheClear()
{
    std::lock_guard lock(g_lock);
    ThumbCacheReopenIfRequested();
    if (!g_storage) return 0;
    const int deleted = DeleteOldestLocked(CountEntriesLocked());
    if (deleted) {
        g_storage->Commit(kCommitToCache);
        ThumbCacheChanged();
    }
    return deleted;
}

int ThumbCacheCountEntries()
{
    std::lock_guard lock(g_lock);
    ThumbCacheReopenIfRequested();
    return CountEntriesLocked();
}

int ThumbCacheNeedsCompaction()
{
    std::lock_guard lock(g_lock);
    return NeedsCompactionLocked();
}

int ThumbCacheDeleteOldest(int n)
{
    std::lock_guard lock(g_lock);
    ThumbCacheReopenIfRequested();
    return DeleteOldestLocked(n);
}

int ThumbCacheCompact(const char* path)
{
    std::lock_guard lock(g_lock);
    if (g_storage || !path) return 0;
    IStorage* file = nullptr;
    if (!OpenStorageFile(path, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &file)) return 0;
    // The streams copied into a new database, which no longer waits for a
    // compaction, and that database put in the cache's place whole.
    const bool ok = WriteWholeStorage(path, [&](IStorage* copy) {
        if (file->CopyTo(0, nullptr, nullptr, copy) != S_OK) return false;
        file->Release();
        file = nullptr;
        IStream* s = nullptr;
        ThumbCacheControl c{};
        bool read = OpenStorageStream(copy, kControlName, STGM_READ | STGM_SHARE_EXCLUSIVE, &s);
        read = read && ReadAll(s, &c, sizeof c);
        if (s) s->Release();
        c.compactionPending = 0;
        return read && WriteControl(copy, c);
    });
    if (file) file->Release();
    return ok ? 1 : 0;
}

void ThumbCacheRequestReopen()
{
    std::lock_guard lock(g_lock);
    g_reopen = true;
}
