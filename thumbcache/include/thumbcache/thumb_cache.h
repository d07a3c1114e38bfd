// The thumbnail cache the suite's programs share: the media browser, the
// drawing application's Clip Art page and the file dialogs keep the small
// pictures they have made of files here, so that a file shown once is not
// decoded again by any of them while it is unchanged. One storage file in
// the user's own cache folder ($XDG_CACHE_HOME/kavren, 0700) with a control
// stream and one stream per entry. Entries are found by their whole key and
// full date-time; a host sets its file name before the first use. One lock
// guards the process-wide state, so worker threads may share the cache.
#pragma once

#include "win/types.h"

#include <cstdint>
#include <string>

// A date-time with all its parts, in 100 ns steps since 1601 (FILETIME).
using ThumbTime = int64_t;

// The control stream "_KCM_.dat"; fields are numbered 1..4 in this order by
// ThumbCacheSetControl and ThumbCacheGetControl.
struct ThumbCacheControl {
    int32_t maxEntries;        // entries allowed before trimming
    int32_t count;             // entries counted so far
    int32_t sizeValue;         // a size threshold kept for the host
    int32_t compactionPending; // 1: compacted when next closed
};
static_assert(sizeof(ThumbCacheControl) == 16);

// The head of an entry's stream, stored as the caching time (8 bytes), n
// (uint16: the key's length with its NUL), the key, the item's date-time
// (8 bytes); the cached data follows.
struct ThumbCacheEntry {
    int64_t cachedAt; // UTC file time at which the entry was written
    std::string key;  // every '!' replaced by '+'
    ThumbTime time;
};

// The cache's file name inside the cache folder (default "kmecache.dat");
// a plain name without folders.
bool ThumbCacheSetFileName(const char* name);
// The full path; empty when the cache folder cannot be made safe (another
// owner, a link, not a folder).
std::string ThumbCacheGetPath();

// A new cache written whole in place of any file of its name.
int ThumbCacheCreate(int maxEntries, int sizeValue);
// Opens the cache. One that fails its checks (not a storage, a damaged
// database, one that refuses writes its folder allows, or without its
// control stream) is put aside as "<file>.damaged", and 0 is the answer.
int ThumbCacheOpen();
// Why the last ThumbCacheOpen answered 0, as the file system tells it.
enum class ThumbCacheFault {
    None,         // it opened
    NoCache,      // no file, or no cache folder of the user's own
    DiskFull,     // no room for the database's working files beside it
    NoPermission, // the file or its folder refuses this user
    ReadOnlyFile, // the user's own file without its write permission
    ReadOnlyDisk, // on a file system mounted read-only
    Damaged,      // a file that is no cache, or a damaged one: put aside
    Unwritable,   // any other failure to write it (an input/output error)
};
ThumbCacheFault ThumbCacheOpenFault();
// Opens the cache, making a new one with these values where there is none
// (or only one that was put aside).
int ThumbCacheOpenOrCreate(int maxEntries, int sizeValue);
int ThumbCacheClose();
int ThumbCacheIsOpen();
int ThumbCacheWrite(const char* key, ThumbTime time, const void* data, int size);
// 1 and the data when the entry exists, its key and time equal these and
// its data fits capacity.
int ThumbCacheRead(const char* key, ThumbTime time, void* buffer, int capacity, int* size);
int ThumbCacheSetControl(int value, int field, int commit);
int ThumbCacheGetControl(int field);
int ThumbCacheSetMaxEntries(int n);
int ThumbCacheGetMaxEntries();
int ThumbCacheSetSizeLimit(int value);
int ThumbCacheGetSizeLimit();
int ThumbCacheClear();
int ThumbCacheCountEntries();
int ThumbCacheNeedsCompaction();
int ThumbCacheDeleteOldest(int n);
// Copies the closed cache's entries into a new database beside it and puts
// that in its place in one step.
int ThumbCacheCompact(const char* path);
void ThumbCacheRequestReopen();
// Reopens the file when that was asked; runs before every stream access.
void ThumbCacheReopenIfRequested();
// Counts a written entry; past the maximum the count is taken again and the
// oldest go until 90 % of the maximum are left.
int ThumbCacheCountInsert();
// Called after every commit of the cache.
void ThumbCacheChanged();
// The key of a file's entry, the same in every program that shares the
// cache: its path and size ("<path>|<size>") and its full last-write time.
// False for what is not a regular file (then key and time are untouched).
bool ThumbCacheKeyOf(const char* path, std::string* key, ThumbTime* time);
// The stream name of an entry.
std::string ThumbCacheStreamName(const char* key, ThumbTime time);
