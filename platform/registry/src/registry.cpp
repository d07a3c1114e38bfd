// The registry calls: keys, values and their enumeration, in transactions of
// the database (database.h).

#include "case_fold.h"
#include "database.h"
#include "win/registry.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace kvregistry;

namespace {

// Limits one name between separators, not the whole path; the count is in bytes, so 255 bytes pass
// and 256 fail.
constexpr std::size_t kMaxKeyNameLength = 255;
// Also counted in bytes, and checked where a value is set; a lookup with a longer name simply
// finds nothing.
constexpr std::size_t kMaxValueNameLength = 16383;

// Holds the row id and not the path, so an open handle stays tied to one row. The access mask is
// fixed when the handle is made and never changes afterwards.
struct OpenKey {
    sqlite3_int64 id;
    REGSAM access;
};
struct HandleTable {
    std::unordered_map<std::uintptr_t, OpenKey> keys;
    // The counter only grows, in steps of 8: the first handle is 0x4B560000, the next 0x4B560008.
    // A closed handle's number is therefore not handed out again, and a stale one fails the lookup
    // in resolve instead of hitting another key.
    std::uintptr_t next = 0x4B560000;
};
HandleTable& handleTable()
{
    // Allocated once and never deleted, so registry calls made from destructors at process exit
    // still find a live table.
    static HandleTable* t = new HandleTable;
    return *t;
}

// ---- keys ------------------------------------------------------------------

REGSAM normaliseAccess(REGSAM sam)
{
    // need() tests specific key rights, so the generic bits have to be turned into those before
    // the mask is stored. Without this step a handle opened with GENERIC_READ would be refused
    // KEY_QUERY_VALUE. Bits are only added, none removed.
    if (sam & (GENERIC_ALL | MAXIMUM_ALLOWED)) sam |= KEY_ALL_ACCESS;
    if (sam & GENERIC_READ) sam |= KEY_READ;
    if (sam & GENERIC_WRITE) sam |= KEY_WRITE;
    if (sam & GENERIC_EXECUTE) sam |= KEY_EXECUTE;
    return sam;
}

std::optional<sqlite3_int64> predefinedRoot(HKEY h)
{
    // Just these three roots are known. Another predefined constant falls through to the handle
    // table in resolve and ends as ERROR_INVALID_HANDLE there.
    if (h == HKEY_CLASSES_ROOT) return kRootClasses;
    if (h == HKEY_CURRENT_USER) return kRootUser;
    if (h == HKEY_LOCAL_MACHINE) return kRootMachine;
    return std::nullopt;
}

bool isRoot(sqlite3_int64 id)
{
    // Works on ids and not on handles, because a root can also be reached through an ordinary
    // handle, such as one from RegOpenKeyExA with an empty path.
    return id == kRootClasses || id == kRootUser || id == kRootMachine;
}

bool keyExists(sqlite3_int64 id)
{
    Stmt s("SELECT 1 FROM reg_key WHERE id = ?1");
    s.bind(1, id);
    return s.step();
}

// The open key behind a handle; the key must still exist.
OpenKey resolve(HKEY h)
{
    if (auto root = predefinedRoot(h)) {
        // The root rows are expected to be in the database at all times, so a missing one counts
        // as a damaged file and not as a deleted key.
        if (!keyExists(*root)) fail(ERROR_REGISTRY_CORRUPT);
        return {*root, KEY_ALL_ACCESS};
    }
    const auto it = handleTable().keys.find(reinterpret_cast<std::uintptr_t>(h));
    // From here on the code relies on fail not returning, since the iterator is dereferenced next.
    if (it == handleTable().keys.end()) fail(ERROR_INVALID_HANDLE);
    // The table entry outlives the key's row. Until the handle is closed it gives
    // ERROR_KEY_DELETED, which callers can tell from a handle that was never open.
    if (!keyExists(it->second.id)) fail(ERROR_KEY_DELETED);
    return it->second;
}

void need(const OpenKey& key, REGSAM right)
{
    // Every bit of right must be present, so a combined mask is granted as a whole or not at all.
    // A KEY_READ handle passes for KEY_QUERY_VALUE and fails for KEY_SET_VALUE.
    if ((key.access & right) != right) fail(ERROR_ACCESS_DENIED);
}

HKEY newHandle(sqlite3_int64 id, REGSAM access)
{
    const std::uintptr_t value = handleTable().next;
    // The mask is expanded here, once, so that whatever resolve returns can go straight into
    // need().
    handleTable().keys.emplace(value, OpenKey{id, normaliseAccess(access)});
    handleTable().next += 8;
    return reinterpret_cast<HKEY>(value);
}

// Splits "a\b\c" into its names. One trailing separator is allowed; a leading
// one or an empty name is a bad path.
std::vector<std::string_view> splitPath(LPCSTR path)
{
    std::vector<std::string_view> parts;
    // A null or empty path gives no parts, which the callers take to mean the key itself.
    if (!path || !*path) return parts;
    // The parts are views into the caller's string, so they must not be kept beyond the API call.
    std::string_view s(path);
    // Has to come before the trailing separator is cut: a path of just "\" is refused here, so the
    // view is never empty after the cut.
    if (s.front() == '\\') fail(ERROR_BAD_PATHNAME);
    // Only one separator goes. "a\\" with two of them becomes "a\", whose second part is empty and
    // is refused in the loop.
    if (s.back() == '\\') s.remove_suffix(1);
    while (true) {
        const auto pos = s.find('\\');
        // With pos at npos this takes the whole rest. "a\bc" gives "a" at pos 1, then "bc" with no
        // separator left, which ends the loop.
        const std::string_view part = s.substr(0, pos);
        if (part.empty()) fail(ERROR_BAD_PATHNAME);
        if (part.size() > kMaxKeyNameLength) fail(ERROR_INVALID_PARAMETER);
        parts.push_back(part);
        if (pos == std::string_view::npos) break;
        s.remove_prefix(pos + 1);
    }
    return parts;
}

std::optional<sqlite3_int64> findChild(sqlite3_int64 parent, std::string_view name)
{
    // Compares the folded form on both sides, which is what makes key names ignore case.
    Stmt s("SELECT id FROM reg_key WHERE parent = ?1 AND fold = ?2");
    s.bind(1, parent).bind(2, fold(name));
    if (!s.step()) return std::nullopt;
    return s.integer(0);
}

sqlite3_int64 walk(sqlite3_int64 id, const std::vector<std::string_view>& parts)
{
    // No parts leaves the starting id as the result. The first missing name ends the walk with
    // ERROR_FILE_NOT_FOUND, whether it is the last one or not.
    for (const auto& part : parts) {
        const auto child = findChild(id, part);
        if (!child) fail(ERROR_FILE_NOT_FOUND);
        id = *child;
    }
    return id;
}

void touch(sqlite3_int64 id)
{
    // An id without a row updates nothing and is no error.
    Stmt s("UPDATE reg_key SET mtime = ?2 WHERE id = ?1");
    s.bind(1, id).bind(2, nowFileTime());
    s.step();
}

sqlite3_int64 createChild(sqlite3_int64 parent, std::string_view name, std::string_view cls)
{
    // name keeps the spelling given here for the enumerations, while fold is what findChild
    // searches. Both must be written from the same string.
    Stmt s("INSERT INTO reg_key(parent, name, fold, class, mtime) VALUES(?1, ?2, ?3, ?4, ?5)");
    s.bind(1, parent).bind(2, name).bind(3, fold(name)).bind(4, cls).bind(5, nowFileTime());
    s.step();
    // The row id belongs to the connection's latest insert, so it must be read before anything
    // else is inserted.
    const sqlite3_int64 id = sqlite3_last_insert_rowid(state().db.handle());
    // A new subkey counts as a change of the parent, so the parent's time moves too.
    touch(parent);
    return id;
}

bool hasChildren(sqlite3_int64 id)
{
    Stmt s("SELECT 1 FROM reg_key WHERE parent = ?1 LIMIT 1");
    s.bind(1, id);
    return s.step();
}

// Deletes the key and everything below it. UNION (not UNION ALL) so that a
// damaged file with a parent cycle cannot loop.
void deleteTree(sqlite3_int64 id)
{
    {
        // Values go first because the subtree is found by walking reg_key. Were the keys deleted
        // first, the walk would stop at the top id and the values of the deeper keys would stay
        // behind.
        Stmt s("DELETE FROM reg_value WHERE key IN (WITH RECURSIVE t(id) AS (SELECT ?1 UNION"
               " SELECT k.id FROM reg_key k JOIN t ON k.parent = t.id) SELECT id FROM t)");
        s.bind(1, id);
        s.step();
    }
    Stmt s("DELETE FROM reg_key WHERE id IN (WITH RECURSIVE t(id) AS (SELECT ?1 UNION"
           " SELECT k.id FROM reg_key k JOIN t ON k.parent = t.id) SELECT id FROM t)");
    s.bind(1, id);
    s.step();
}

sqlite3_int64 parentOf(sqlite3_int64 id)
{
    Stmt s("SELECT parent FROM reg_key WHERE id = ?1");
    s.bind(1, id);
    // Gives 0 when the row is gone, so callers that delete a key must ask for its parent
    // beforehand.
    return s.step() ? s.integer(0) : 0;
}

// ---- values ----------------------------------------------------------------

struct Value {
    // The spelling used when the value was first set, which may differ in case from the name asked
    // for.
    std::string name;
    DWORD type;
    std::vector<BYTE> data;
};

std::optional<Value> getValue(sqlite3_int64 key, LPCSTR name)
{
    Stmt s("SELECT name, type, data FROM reg_value WHERE key = ?1 AND fold = ?2");
    // A null and an empty name both mean the key's default value, stored under the empty name.
    s.bind(1, key).bind(2, fold(name ? name : ""));
    if (!s.step()) return std::nullopt;
    // The result owns its text and bytes, so it stays usable after the statement and the
    // transaction have ended.
    return Value{s.text(0), static_cast<DWORD>(s.integer(1)), s.blob(2)};
}

void setValue(sqlite3_int64 key, std::string_view name, DWORD type, const BYTE* data, std::size_t size)
{
    if (name.size() > kMaxValueNameLength) fail(ERROR_INVALID_PARAMETER);
    // Declared outside the branch because data may point into it afterwards; it has to live until
    // the statement has run.
    std::vector<BYTE> stored;
    if (type == REG_SZ) {
        // A string is stored up to and with its terminator, also when the
        // caller's size left the terminator out or ran past it.
        const auto* end = static_cast<const BYTE*>(size ? std::memchr(data, 0, size) : nullptr);
        // Traces: "abc" with size 3 has no zero and becomes 4 bytes; "ab\0junk" with size 8 is cut
        // at the zero and becomes 3; size 0 becomes a single zero byte. Only REG_SZ is treated so,
        // other types are stored exactly as given.
        stored.assign(data, end ? end : data + size);
        stored.push_back(0);
        data = stored.data();
        size = stored.size();
    }
    // The update leaves name and the row itself alone, so a value set again keeps its first
    // spelling and its place in RegEnumValueA, which orders by rowid. Deleting and inserting anew
    // would move it to the end.
    Stmt s("INSERT INTO reg_value(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
           " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
    s.bind(1, key).bind(2, name).bind(3, fold(name)).bind(4, static_cast<sqlite3_int64>(type)).bindBlob(5, data, size);
    s.step();
    touch(key);
}

// Copies a value out by the Win32 size rules: no buffer gives the size; a
// buffer too small gives ERROR_MORE_DATA with the size and is left as it was.
LONG copyOut(const std::vector<BYTE>& data, LPBYTE out, LPDWORD size)
{
    // Without a size there is nothing to report. Callers have already refused a buffer that comes
    // without one, so out is null here.
    if (!size) return ERROR_SUCCESS;
    const auto need = static_cast<DWORD>(data.size());
    if (!out) {
        *size = need;
        return ERROR_SUCCESS;
    }
    if (*size < need) {
        *size = need;
        return ERROR_MORE_DATA;
    }
    // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
    if (need) std::memcpy(out, data.data(), need);
    *size = need;
    return ERROR_SUCCESS;
}

// Copies a name into a character buffer of *size characters; on success
// *size is the length without the terminator.
LONG copyName(const std::string& name, LPSTR out, LPDWORD size)
{
    // On entry *size counts the terminator, on success it does not: "delta" needs 6 and reports 5.
    // If the buffer is too small, *size stays as it was, unlike in copyOut.
    if (name.size() + 1 > *size) return ERROR_MORE_DATA;
    std::memcpy(out, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

void toFileTime(sqlite3_int64 t, FILETIME* ft)
{
    if (!ft) return;
    // Splits the 64-bit time into halves: 0x0000000100000002 gives low 2 and high 1. The cast to
    // unsigned keeps a sign bit from being shifted in.
    ft->dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(t) & 0xFFFFFFFFu);
    ft->dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(t) >> 32);
}

// Opens the path of subkeys below base, creating what is missing (the last
// one with the class); creating needs KEY_CREATE_SUB_KEY on base. The key's
// id; created says whether any key was made.
sqlite3_int64 createPath(const OpenKey& base, const std::vector<std::string_view>& parts, std::string_view lastClass,
                         bool& created)
{
    sqlite3_int64 id = base.id;
    created = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Once a key has been made, nothing can exist below it, so the remaining names are created
        // without a lookup.
        const auto child = created ? std::nullopt : findChild(id, parts[i]);
        if (child) {
            id = *child;
            continue;
        }
        // Checked at the first missing name only; opening a path that exists in full does not need
        // the right.
        if (!created) need(base, KEY_CREATE_SUB_KEY);
        // With "Alpha" present, "Alpha\Beta\Gamma" finds the first, makes Beta with an empty class
        // and Gamma with lastClass. Keys that exist keep the class they have.
        id = createChild(id, parts[i], i + 1 == parts.size() ? lastClass : "");
        created = true;
    }
    return id;
}

LSTATUS openKey(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, PHKEY phkResult)
{
    // After this check the result is nulled before any lookup, so a failed call never leaves an
    // old handle in it.
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return guarded([&] {
        // The argument is false in calls that only read and true in those that write.
        Txn txn(false);
        const OpenKey base = resolve(hKey);
        const sqlite3_int64 id = walk(base.id, splitPath(lpSubKey));
        // Comes before newHandle, so a failing commit leaves no entry in the handle table.
        txn.commit();
        *phkResult = newHandle(id, samDesired);
        return ERROR_SUCCESS;
    });
}

LSTATUS createKey(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpClass, REGSAM samDesired, PHKEY phkResult,
                  LPDWORD lpdwDisposition)
{
    // A null subkey is refused, while an empty one is valid and opens the key itself.
    if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    return guarded([&] {
        Txn txn(true);
        const OpenKey base = resolve(hKey);
        bool created = false;
        const sqlite3_int64 id = createPath(base, splitPath(lpSubKey), lpClass ? lpClass : "", created);
        txn.commit();
        *phkResult = newHandle(id, samDesired);
        // "New" means that at least one key on the path was made, so it always holds for the last
        // one.
        if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

// The enumerations: row dwIndex of the query (key id ?1, offset ?2) under an
// open key with the access, handed to use; ERROR_NO_MORE_ITEMS past the end.
template <class Use>
LSTATUS enumAt(HKEY hKey, REGSAM access, const char* sql, DWORD dwIndex, Use&& use)
{
    return guarded([&] {
        Txn txn(false);
        const OpenKey key = resolve(hKey);
        need(key, access);
        Stmt s(sql);
        // The offset is counted afresh in each call. Keys or values added or deleted between two
        // calls shift the rows after them, so a caller that deletes while counting up skips
        // entries.
        s.bind(1, key.id).bind(2, static_cast<sqlite3_int64>(dwIndex));
        // The cast gives both returns the same type, as a lambda with a deduced return type
        // requires.
        if (!s.step()) return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
        // use runs while the statement is still on its row, so it must copy out what it needs.
        return use(s);
    });
}

} // namespace

// ---- the API ---------------------------------------------------------------

LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return openKey(hKey, lpSubKey, samDesired, phkResult);
}

LSTATUS WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    // A root opened without a subkey is its own handle. No table entry is made, and RegCloseKey
    // accepts it any number of times.
    if (phkResult && (!lpSubKey || !*lpSubKey) && predefinedRoot(hKey)) {
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    return openKey(hKey, lpSubKey, KEY_ALL_ACCESS, phkResult);
}

LSTATUS WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR lpClass, DWORD, REGSAM samDesired,
                               const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    // The unnamed parameters, among them the options and the security attributes, have no effect
    // here.
    return createKey(hKey, lpSubKey, lpClass, samDesired, phkResult, lpdwDisposition);
}

LSTATUS WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult)
{
    if (phkResult && (!lpSubKey || !*lpSubKey) && predefinedRoot(hKey)) {
        *phkResult = hKey;
        return ERROR_SUCCESS;
    }
    // createKey refuses null, so a missing subkey is passed on as an empty path, which opens the
    // key itself.
    return createKey(hKey, lpSubKey ? lpSubKey : "", nullptr, KEY_ALL_ACCESS, phkResult, nullptr);
}

LSTATUS WINAPI RegCloseKey(HKEY hKey)
{
    if (predefinedRoot(hKey)) return ERROR_SUCCESS;
    // No transaction is opened here, so the lock is taken directly before the handle table is
    // changed.
    std::lock_guard<std::mutex> lock(state().mutex);
    // The database is not asked, so the handle of a deleted key can still be closed. A second
    // close erases nothing and gives ERROR_INVALID_HANDLE.
    return handleTable().keys.erase(reinterpret_cast<std::uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS WINAPI RegFlushKey(HKEY hKey)
{
    return guarded([&] {
        Txn txn(false);
        resolve(hKey);
        // The transaction serves only to check the handle and must end first: SQLite refuses a
        // checkpoint on a connection that is inside one.
        txn.commit();
        // Committed transactions are already in the write-ahead log; move
        // them into the main file when nobody is reading.
        sqlite3_wal_checkpoint_v2(state().db.handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        // The checkpoint's result is left unread, because data it could not move yet is still held
        // by the log.
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    // A buffer without its size cannot be bounded, so it is refused before any lookup.
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    return guarded([&] {
        Txn txn(false);
        const OpenKey key = resolve(hKey);
        need(key, KEY_QUERY_VALUE);
        const auto value = getValue(key.id, lpValueName);
        txn.commit();
        if (!value) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        // Set before the copy, so the type is also known when the answer is ERROR_MORE_DATA.
        if (lpType) *lpType = value->type;
        return copyOut(value->data, lpData, lpcbData);
    });
}

LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // Null data is fine with size 0, which stores an empty value.
    if (!lpData && cbData) return ERROR_INVALID_PARAMETER;
    return guarded([&] {
        Txn txn(true);
        const OpenKey key = resolve(hKey);
        need(key, KEY_SET_VALUE);
        setValue(key.id, lpValueName ? lpValueName : "", dwType, lpData, cbData);
        txn.commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData, LPLONG lpcbData)
{
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    // The size is signed in this call. Cast to DWORD below, -1 would become 4294967295 and pass as
    // a huge buffer.
    if (lpcbData && *lpcbData < 0) return ERROR_INVALID_PARAMETER;
    return guarded([&] {
        Txn txn(false);
        const OpenKey base = resolve(hKey);
        const sqlite3_int64 id = walk(base.id, splitPath(lpSubKey));
        auto value = getValue(id, "");
        txn.commit();
        // A key without a default value reads as the empty string.
        std::vector<BYTE> text = value ? value->data : std::vector<BYTE>{0};
        if (value && value->type != REG_SZ && value->type != REG_EXPAND_SZ)
            return static_cast<LONG>(ERROR_INVALID_DATA);
        if (!lpcbData) return static_cast<LONG>(ERROR_SUCCESS);
        // copyOut wants a DWORD, so it works on a local that is written back in both outcomes: a
        // size of 2 for "text" comes back as 5.
        DWORD size = static_cast<DWORD>(*lpcbData);
        const LONG rc = copyOut(text, reinterpret_cast<LPBYTE>(lpData), &size);
        *lpcbData = static_cast<LONG>(size);
        return rc;
    });
}

LSTATUS WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType, LPCSTR lpData, DWORD)
{
    if (dwType != REG_SZ || !lpData) return ERROR_INVALID_PARAMETER;
    return guarded([&] {
        Txn txn(true);
        const OpenKey base = resolve(hKey);
        const auto parts = splitPath(lpSubKey);
        bool created = false;
        const sqlite3_int64 id = createPath(base, parts, "", created);
        // Without a path the value lands on the handle's own key, so that handle must carry the
        // right to set values.
        if (parts.empty()) need(base, KEY_SET_VALUE);
        // The length is taken from the string itself; the caller's size parameter is ignored.
        setValue(id, "", REG_SZ, reinterpret_cast<const BYTE*>(lpData), std::strlen(lpData) + 1);
        txn.commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName)
{
    return guarded([&] {
        Txn txn(true);
        const OpenKey key = resolve(hKey);
        need(key, KEY_SET_VALUE);
        {
            Stmt s("DELETE FROM reg_value WHERE key = ?1 AND fold = ?2");
            s.bind(1, key.id).bind(2, fold(lpValueName ? lpValueName : ""));
            s.step();
        }
        // Must be read before touch, whose UPDATE would replace the count of deleted rows.
        if (sqlite3_changes(state().db.handle()) == 0) return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        touch(key.id);
        txn.commit();
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                             LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    if (lpClass && !lpcchClass) return ERROR_INVALID_PARAMETER;
    // Ordering by fold sorts without regard to case, so "alpha" comes before "Bravo".
    const char* sql = "SELECT name, class, mtime FROM reg_key WHERE parent = ?1 ORDER BY fold LIMIT 1 OFFSET ?2";
    return enumAt(hKey, KEY_ENUMERATE_SUB_KEYS, sql, dwIndex, [&](Stmt& s) {
        const std::string name = s.text(0);
        const std::string cls = s.text(1);
        const sqlite3_int64 mtime = s.integer(2);
        // The name is written before the class is tried. If the class does not fit, *lpcchName
        // already holds the name's length, so a retry must set it to the buffer size again.
        if (LONG rc = copyName(name, lpName, lpcchName); rc != ERROR_SUCCESS) return rc;
        if (lpClass)
            if (LONG rc = copyName(cls, lpClass, lpcchClass); rc != ERROR_SUCCESS) return rc;
        toFileTime(mtime, lpftLastWriteTime);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LSTATUS WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName)
{
    // This call has no way to return the length, so it goes into a local that is dropped.
    DWORD size = cchName;
    return RegEnumKeyExA(hKey, dwIndex, lpName, &size, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                             LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName) return ERROR_INVALID_PARAMETER;
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    // The row order is the order in which values were first set, since setValue updates an
    // existing row in place.
    const char* sql = "SELECT name, type, data FROM reg_value WHERE key = ?1 ORDER BY rowid LIMIT 1 OFFSET ?2";
    return enumAt(hKey, KEY_QUERY_VALUE, sql, dwIndex, [&](Stmt& s) {
        const std::string name = s.text(0);
        const auto type = static_cast<DWORD>(s.integer(1));
        const std::vector<BYTE> data = s.blob(2);
        if (LONG rc = copyName(name, lpValueName, lpcchValueName); rc != ERROR_SUCCESS) return rc;
        if (lpType) *lpType = type;
        // By now name and type are filled in, also when the data does not fit and only its size is
        // returned.
        return copyOut(data, lpData, lpcbData);
    });
}

LSTATUS WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                                LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                                LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                                FILETIME* lpftLastWriteTime)
{
    if (lpClass && !lpcchClass) return ERROR_INVALID_PARAMETER;
    return guarded([&] {
        Txn txn(false);
        const OpenKey key = resolve(hKey);
        need(key, KEY_QUERY_VALUE);
        std::string cls;
        sqlite3_int64 mtime = 0;
        {
            Stmt s("SELECT class, mtime FROM reg_key WHERE id = ?1");
            s.bind(1, key.id);
            if (s.step()) {
                cls = s.text(0);
                mtime = s.integer(1);
            }
        }
        // The cast makes length count bytes instead of characters: a name of C3 A9 74 C3 A9 has 3
        // characters but 5 bytes. max over no rows is NULL, which ifnull turns into 0.
        Stmt k(
            "SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0), ifnull(max(length(CAST(class AS BLOB))), 0)"
            " FROM reg_key WHERE parent = ?1");
        k.bind(1, key.id);
        // An aggregate without GROUP BY yields exactly one row, even for a key without subkeys, so
        // the result needs no check.
        k.step();
        Stmt v("SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0), ifnull(max(length(data)), 0)"
               " FROM reg_value WHERE key = ?1");
        v.bind(1, key.id);
        v.step();
        if (lpcSubKeys) *lpcSubKeys = static_cast<DWORD>(k.integer(0));
        if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = static_cast<DWORD>(k.integer(1));
        if (lpcbMaxClassLen) *lpcbMaxClassLen = static_cast<DWORD>(k.integer(2));
        if (lpcValues) *lpcValues = static_cast<DWORD>(v.integer(0));
        // Name lengths leave out the terminator, so a buffer needs one more. The data length below
        // counts the stored bytes, a string's terminator included.
        if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = static_cast<DWORD>(v.integer(1));
        if (lpcbMaxValueLen) *lpcbMaxValueLen = static_cast<DWORD>(v.integer(2));
        if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
        toFileTime(mtime, lpftLastWriteTime);
        // Done last, so the counts and the time are already filled in when the class buffer proves
        // too small.
        if (lpClass) return copyName(cls, lpClass, lpcchClass);
        if (lpcchClass) *lpcchClass = static_cast<DWORD>(cls.size());
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey)
{
    if (!lpSubKey) return ERROR_INVALID_PARAMETER;
    return guarded([&] {
        Txn txn(true);
        const OpenKey base = resolve(hKey);
        const sqlite3_int64 id = walk(base.id, splitPath(lpSubKey));
        // Because keys with subkeys are refused, deleteTree below removes just this one key and
        // its values.
        if (isRoot(id) || hasChildren(id)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
        // Read before the delete, as the link to the parent goes with the row.
        const sqlite3_int64 parent = parentOf(id);
        deleteTree(id);
        touch(parent);
        txn.commit();
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey)
{
    return guarded([&] {
        Txn txn(true);
        const OpenKey base = resolve(hKey);
        const auto parts = splitPath(lpSubKey);
        if (parts.empty()) {
            // Empties the key itself: its values and all its subkeys go. A
            // whole root is never emptied in one call.
            if (isRoot(base.id)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
            // The ids are collected first so that no rows are deleted from the table while a query
            // is still stepping through it.
            std::vector<sqlite3_int64> children;
            {
                Stmt s("SELECT id FROM reg_key WHERE parent = ?1");
                s.bind(1, base.id);
                while (s.step()) children.push_back(s.integer(0));
            }
            for (const auto child : children) deleteTree(child);
            Stmt s("DELETE FROM reg_value WHERE key = ?1");
            s.bind(1, base.id);
            s.step();
            // The key stays, so its own time is updated here; the other branch updates the
            // parent's instead.
            touch(base.id);
        } else {
            const sqlite3_int64 id = walk(base.id, parts);
            if (isRoot(id)) return static_cast<LONG>(ERROR_ACCESS_DENIED);
            const sqlite3_int64 parent = parentOf(id);
            deleteTree(id);
            touch(parent);
        }
        // One commit covers the whole tree, so others see it complete or gone, not half deleted.
        txn.commit();
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}
