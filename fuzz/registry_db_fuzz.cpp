// The registry file is the user's and may be damaged: rows with values of the
// wrong SQL type, names that are not names (empty, too long, with
// separators), parents that form cycles or chains of any depth. Every call
// on such a file must give an error or a result, never a crash or an
// endless walk, and the recursive deletion of the COM registration helpers
// must stop at its depth limit.
//
// Input: rows of [kind][fields...] written straight into the file beside the
// three roots, which the first rows may damage too.
#include "kmf/runtime/kcr_register.h"
#include "kmf/runtime/reg_settings.h"

#include "win/registry.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scratch.h"

namespace {

struct PrivateRegistry {
    kvfuzz::Scratch scratch;
    std::string file = scratch.path("registry.db");
    sqlite3* db = nullptr;
    PrivateRegistry() { setenv("KAVREN_REGISTRY", file.c_str(), 1); }
    ~PrivateRegistry()
    {
        if (db) sqlite3_close(db);
    }
    // The schema is the registry's own: made by its first call.
    sqlite3* Open()
    {
        if (db) return db;
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Seed", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) ==
            ERROR_SUCCESS)
            RegCloseKey(key);
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
        sqlite3_busy_timeout(db, 5000);
        return db;
    }
};
PrivateRegistry g_registry;

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ >= end_; }
    std::uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    std::string text(std::size_t most)
    {
        std::size_t n = byte() % (most + 1);
        n = std::min<std::size_t>(n, static_cast<std::size_t>(end_ - p_));
        std::string out(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return out;
    }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

std::string Upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// A value of the SQL type the kind byte chooses: integer, real, text, blob.
void Bind(sqlite3_stmt* s, int column, std::uint8_t kind, const std::string& text)
{
    switch (kind % 4) {
    case 0: sqlite3_bind_int64(s, column, static_cast<sqlite3_int64>(text.size()) * 0x10001 - 7); break;
    case 1: sqlite3_bind_double(s, column, text.size() / 3.0); break;
    case 2: sqlite3_bind_text(s, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); break;
    default: sqlite3_bind_blob(s, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT); break;
    }
}

void Exec(sqlite3* db, const char* sql)
{
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

void Reset(sqlite3* db)
{
    Exec(db, "DELETE FROM reg_value; DELETE FROM reg_key WHERE id > 3;"
             "INSERT OR REPLACE INTO reg_key(id, parent, name, fold) VALUES"
             " (1, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT'),"
             " (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),"
             " (3, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');");
}

void Rows(sqlite3* db, Reader& in)
{
    sqlite3_stmt* key = nullptr;
    sqlite3_stmt* value = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO reg_key(id, parent, name, fold, class, mtime) VALUES(?,?,?,?,?,?)",
                       -1, &key, nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO reg_value(key, name, fold, type, data) VALUES(?,?,?,?,?)", -1,
                       &value, nullptr);
    Exec(db, "BEGIN");
    for (int rows = 0; !in.empty() && rows < 64; ++rows) {
        const std::uint8_t kind = in.byte();
        if (kind & 1) {
            // A key: id, parent (a root, another row, itself), name, fold.
            const sqlite3_int64 id = 1 + in.byte() % 24;
            const std::uint8_t parent = in.byte();
            const std::string name = kind & 2 ? std::string(in.byte() % 4 ? 1 + in.byte() % 300 : 0, 'N') : in.text(12);
            sqlite3_bind_int64(key, 1, id);
            sqlite3_bind_int64(key, 2, parent == 255 ? id : parent % 25);
            if (kind & 4)
                Bind(key, 3, kind >> 4, name);
            else
                sqlite3_bind_text(key, 3, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            const std::string fold = kind & 8 ? Upper(in.text(12)) : Upper(name);
            sqlite3_bind_text(key, 4, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
            Bind(key, 5, kind >> 6, in.text(8));
            sqlite3_bind_int64(key, 6, static_cast<sqlite3_int64>(in.byte()) << 56);
            sqlite3_step(key);
            sqlite3_reset(key);
        } else {
            // A value: its key, name, type and data of any SQL type.
            sqlite3_bind_int64(value, 1, 1 + in.byte() % 24);
            const std::string name = in.text(12);
            sqlite3_bind_text(value, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            const std::string fold = Upper(name);
            sqlite3_bind_text(value, 3, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
            const std::uint8_t type = in.byte();
            if (kind & 2)
                Bind(value, 4, type, in.text(4));
            else
                sqlite3_bind_int64(value, 4, type < 12 ? type : static_cast<sqlite3_int64>(type) << 40);
            Bind(value, 5, kind >> 2, in.text(40));
            sqlite3_step(value);
            sqlite3_reset(value);
        }
    }
    Exec(db, "COMMIT");
    sqlite3_finalize(key);
    sqlite3_finalize(value);
}

// Every key and value below key, as far as the walk's own bounds (a damaged
// file may loop: the walk visits at most 16 keys).
int g_visits = 0;

void Walk(HKEY key, int depth)
{
    if (++g_visits > 16) return;
    char className[64];
    DWORD classLength = sizeof className;
    DWORD subkeys = 0, values = 0, longestName = 0, longestData = 0;
    RegQueryInfoKeyA(key, className, &classLength, nullptr, &subkeys, &longestName, nullptr, &values, nullptr,
                     &longestData, nullptr, nullptr);
    for (DWORD i = 0; i < 5; ++i) {
        char name[300];
        DWORD nameLength = i == 3 ? 4 : sizeof name;
        BYTE data[64];
        DWORD dataLength = i == 4 ? 2 : sizeof data;
        DWORD type = 0;
        const LSTATUS rc = RegEnumValueA(key, i, name, &nameLength, nullptr, &type, data, &dataLength);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_SUCCESS) {
            DWORD size = sizeof data;
            RegQueryValueExA(key, name, nullptr, &type, data, &size);
        }
    }
    for (DWORD i = 0; i < 4 && depth < 5; ++i) {
        char name[300];
        DWORD length = i == 2 ? 5 : sizeof name;
        const LSTATUS rc = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        HKEY child = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_ALL_ACCESS, &child) == ERROR_SUCCESS) {
            Walk(child, depth + 1);
            RegCloseKey(child);
        }
    }
}

} // namespace

// Every input costs registry or file operations: a short replay.
extern "C" const int KvFuzzReplayRuns = 40;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    sqlite3* db = g_registry.Open();
    Reset(db);
    Reader in(data, size);
    Rows(db, in);

    g_visits = 0;
    for (HKEY root : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) Walk(root, 0);
    // The settings readers and the registration helpers on what is there.
    (void)LoadRegInt("N", "N", 1, 0, 10, 0);
    (void)LoadRegString("N", "", "default", 0);
    (void)LoadRegFloat("N", "N", 0.5f, 0.0f, 1.0f, 0);
    char name[300];
    for (DWORD i = 0; i < 3; ++i) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(HKEY_CURRENT_USER, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        KCRUnregisterKey(HKEY_CURRENT_USER, name);
    }
    DWORD length = sizeof name;
    if (RegEnumKeyExA(HKEY_LOCAL_MACHINE, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, name);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, name);
    }
    HKEY classes = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, nullptr, 0, KEY_ALL_ACCESS, &classes) == ERROR_SUCCESS) {
        RegDeleteTreeA(classes, nullptr);
        RegCloseKey(classes);
    }
    return 0;
}
