// Structured storage for callers with 8-bit names (UTF-8, the platform's
// code page), which the thumbnail cache is kept in: the results are TRUE or
// FALSE. Compiled into each module that uses it; nothing here is exported.
#pragma once

#include "win/storage.h"

#include <cstddef>
#include <string>

BOOL OpenStorageFile(const char* path, DWORD mode, IStorage** out);
// path null: a temporary file, deleted when released.
BOOL CreateStorageFile(const char* path, DWORD mode, IStorage** out);
int ReleaseStorage(IStorage* storage);
// Up to size bytes of the stream's start; 1 when the stream opened.
int ReadStreamHead(IStorage* storage, const WCHAR* name, void* buffer, ULONG size);
BOOL OpenStorageStream(IStorage* storage, const char* name, DWORD mode, IStream** out);
BOOL CreateStorageStream(IStorage* storage, const char* name, DWORD mode, IStream** out);
int ReleaseStream(IStream* stream);
BOOL DestroyStorageElement(IStorage* storage, const char* name);
// UTF-16 to UTF-8 into a buffer of capacity bytes, always terminated; false
// when the text had to be cut.
bool WideToAnsi(char* out, size_t capacity, const WCHAR* text);
std::u16string AnsiToWide(const char* text);
