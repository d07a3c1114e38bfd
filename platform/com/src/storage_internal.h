// The storage over an open database, for storages that do not live in a file.
#pragma once

#include "win/storage.h"

#include <functional>

struct sqlite3;

// Takes the database: it is closed with the storage, or at once on failure.
// sync writes the database to its home after each change that must last.
// Opening (create false) a database that is not a storage gives
// STG_E_INVALIDHEADER.
HRESULT KvStorageOnDatabase(sqlite3* db, DWORD mode, bool create, std::function<bool(sqlite3*)> sync, IStorage** out);
