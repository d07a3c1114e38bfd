// dsChunkArray and the identifier map on top of it.
#include "ds_chunk_array.h"

#include <new>

namespace {

dsChunk* NewChunk(unsigned chunkSize)
{
    dsChunk* chunk = new (std::nothrow) dsChunk;
    if (!chunk) return nullptr;
    // The trailing () zero-fills the slots, which matters because the map takes a null slot as
    // free.
    chunk->entries = new (std::nothrow) void*[chunkSize ? chunkSize : 1]();
    if (!chunk->entries) {
        delete chunk;
        return nullptr;
    }
    chunk->next = nullptr;
    return chunk;
}

// The cleanup gets a chunk's whole slot array, empty slots included, so it must cope with nulls.
// It runs before the array is freed.
void FreeChunks(dsChunk* chunk, unsigned chunkSize, dsChunkCleanup cleanup)
{
    while (chunk) {
        dsChunk* next = chunk->next;
        if (cleanup) cleanup(chunk->entries, chunkSize);
        delete[] chunk->entries;
        delete chunk;
        chunk = next;
    }
}

// With chunkSize 4, index 9 lies in chunk 9 / 4 = 2 at slot 9 % 4 = 1. The bound is chunkCount and
// not the list's length, so chunks left by a failed growth stay out of reach.
void** Entry(dsChunkArray* array, unsigned index)
{
    if (!array || array->chunkSize == 0) return nullptr;
    unsigned chunkNo = index / array->chunkSize;
    if (chunkNo >= array->chunkCount) return nullptr;
    dsChunk* chunk = array->first;
    while (chunk && chunkNo--) chunk = chunk->next;
    return chunk ? &chunk->entries[index % array->chunkSize] : nullptr;
}

void FreePairs(void** entries, unsigned chunkSize)
{
    for (unsigned i = 0; i < chunkSize; ++i) {
        delete static_cast<dsIdPair*>(entries[i]);
        entries[i] = nullptr;
    }
}

} // namespace

dsChunkArray* dsChunkArrayCreate(unsigned chunkSize, unsigned chunks)
{
    if (chunkSize == 0) return nullptr;
    dsChunkArray* array = new (std::nothrow) dsChunkArray;
    if (!array) return nullptr;
    // The fields are set before growing, which reads chunkSize and first. If that fails, the
    // delete frees the chunks already linked.
    array->chunkSize = chunkSize;
    array->chunkCount = 0;
    array->first = nullptr;
    if (!dsChunkArrayGrow(array, chunks)) {
        dsChunkArrayDelete(array, nullptr);
        return nullptr;
    }
    return array;
}

// Appends at the tail, so existing slots keep their index and address. If a growth by 3 fails
// after one chunk, the list is one longer than the count; a later growth links behind that chunk,
// and the count then takes in the zero-filled leftover first.
int dsChunkArrayGrow(dsChunkArray* array, unsigned chunks)
{
    if (!array) return 0;
    dsChunk** link = &array->first;
    while (*link) link = &(*link)->next;
    for (unsigned i = 0; i < chunks; ++i) {
        dsChunk* chunk = NewChunk(array->chunkSize);
        if (!chunk) return 0; // what was made stays linked; the count stays
        *link = chunk;
        link = &chunk->next;
    }
    array->chunkCount += chunks;
    return 1;
}

void dsChunkArrayDelete(dsChunkArray* array, dsChunkCleanup cleanup)
{
    if (!array) return;
    FreeChunks(array->first, array->chunkSize, cleanup);
    delete array;
}

// Needs a non-null array, unlike the calls around it.
unsigned dsChunkArrayGetSize(dsChunkArray* array)
{
    return array->chunkSize * array->chunkCount;
}

void* dsChunkArrayGet(dsChunkArray* array, unsigned index)
{
    void** entry = Entry(array, index);
    return entry ? *entry : nullptr;
}

// The old value is overwritten and not freed; an index beyond the size is ignored.
void dsChunkArraySet(dsChunkArray* array, unsigned index, void* value)
{
    if (void** entry = Entry(array, index)) *entry = value;
}

dsIdMap* dsIdMapCreate(unsigned chunkSize, unsigned chunks)
{
    return dsChunkArrayCreate(chunkSize, chunks);
}

void dsIdMapDelete(dsIdMap* map)
{
    dsChunkArrayDelete(map, FreePairs);
}

// The id is the index of the first free slot, so an id given up by a removal is handed out again.
// With no slot free, slot equals the old size, which is the first slot of the new chunk. Duplicate
// keys are accepted.
int dsIdMapAdd(dsIdMap* map, DWORD key, DWORD value, int* id)
{
    if (!map) return 0;
    const unsigned size = dsChunkArrayGetSize(map);
    unsigned slot = 0;
    while (slot < size && dsChunkArrayGet(map, slot)) ++slot;
    if (slot == size) {
        // A failed growth keeps the chunks it made linked but uncounted, so
        // the capacity stays and no slot is had.
        if (!dsChunkArrayGrow(map, 1)) return 0;
    }
    dsIdPair* pair = new (std::nothrow) dsIdPair{key, value};
    if (!pair) return 0;
    dsChunkArraySet(map, slot, pair);
    if (id) *id = static_cast<int>(slot);
    return 1;
}

void dsIdMapRemove(dsIdMap* map, int id)
{
    if (!map || id < 0) return;
    void** entry = Entry(map, static_cast<unsigned>(id));
    if (entry && *entry) {
        delete static_cast<dsIdPair*>(*entry);
        *entry = nullptr;
    }
}

// Searches in slot order, so among duplicate keys the lowest slot wins. When nothing matches,
// *value is left as it was.
int dsIdMapFindValue(dsIdMap* map, DWORD key, int* value)
{
    const unsigned size = map ? dsChunkArrayGetSize(map) : 0;
    for (unsigned i = 0; i < size; ++i) {
        auto* pair = static_cast<dsIdPair*>(dsChunkArrayGet(map, i));
        if (pair && pair->key == key) {
            if (value) *value = static_cast<int>(pair->value);
            return 1;
        }
    }
    return 0;
}

// Here the second argument is the output and the last one is what is searched for. Among equal
// values the lowest slot wins.
int dsIdMapFindKey(dsIdMap* map, int* key, DWORD value)
{
    const unsigned size = map ? dsChunkArrayGetSize(map) : 0;
    for (unsigned i = 0; i < size; ++i) {
        auto* pair = static_cast<dsIdPair*>(dsChunkArrayGet(map, i));
        if (pair && pair->value == value) {
            if (key) *key = static_cast<int>(pair->key);
            return 1;
        }
    }
    return 0;
}
