// dsChunkArray: an array of pointers that grows by whole chunks, and dsIdMap,
// an identifier map of {key, value} pairs on top of it whose identifiers are
// slot numbers. Library-internal: not exported.
#pragma once

#include "win/types.h"

struct dsChunk {
    void** entries; // chunk-size pointers, null when the chunk is made
    dsChunk* next;
};

struct dsChunkArray {
    unsigned chunkSize;
    unsigned chunkCount;
    dsChunk* first;
};

typedef void (*dsChunkCleanup)(void** entries, unsigned chunkSize);

dsChunkArray* dsChunkArrayCreate(unsigned chunkSize, unsigned chunks);
int dsChunkArrayGrow(dsChunkArray* array, unsigned chunks);
void dsChunkArrayDelete(dsChunkArray* array, dsChunkCleanup cleanup);
unsigned dsChunkArrayGetSize(dsChunkArray* array);
void* dsChunkArrayGet(dsChunkArray* array, unsigned index);
void dsChunkArraySet(dsChunkArray* array, unsigned index, void* entry);

struct dsIdPair {
    DWORD key;
    DWORD value;
};
using dsIdMap = dsChunkArray;

dsIdMap* dsIdMapCreate(unsigned chunkSize, unsigned chunks);
void dsIdMapDelete(dsIdMap* map);
// Takes the lowest free slot, growing by one chunk when all are taken.
int dsIdMapAdd(dsIdMap* map, DWORD key, DWORD value, int* id);
void dsIdMapRemove(dsIdMap* map, int id);
int dsIdMapFindValue(dsIdMap* map, DWORD key, int* value);
int dsIdMapFindKey(dsIdMap* map, int* key, DWORD value);
