// The registry's database: one SQLite connection per process.
//
// Schema: reg_key(id, parent, name, fold, class, mtime) and
// reg_value(key, name, fold, type, data). `fold` is the case-folded name that
// lookups and uniqueness use; `name` keeps the case it was created with. Key
// ids never repeat (AUTOINCREMENT), so a handle to a deleted key can tell that
// its key is gone even when one of the same name was made again. The roots
// have the fixed ids below and parent 0.
//
// One connection per process, serialised by a mutex. Each call runs in one
// transaction; writes take the write lock up front (BEGIN IMMEDIATE) so that
// processes writing at once queue on the busy timeout instead of failing.
#pragma once

#include "win/registry.h"

#include <sqlite3.h>

#include <sys/types.h>

#include <cstddef>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvregistry {

constexpr sqlite3_int64 kRootClasses = 1;
constexpr sqlite3_int64 kRootUser = 2;
constexpr sqlite3_int64 kRootMachine = 3;

// A failed call's error, thrown to the call's guarded() and returned there.
struct RegFail {
    LONG code;
};

[[noreturn]] void fail(LONG code);

extern bool g_writing; // the current transaction writes (for error mapping)

LONG fromSqlite(int rc);

sqlite3_int64 nowFileTime();

class Database {
public:
    sqlite3* handle() const { return db_; }

    void ensureOpen();

    sqlite3_stmt* prepare(const char* sql);

    void exec(const char* sql);

private:
    std::string resolvePath();

    void open(const std::string& path);

    void close();

    int pragmaInt(const char* sql);

    // True when the file holds our tables. With create, makes them in a new
    // file; a file of another application is refused.
    bool checkSchema(bool create);

    sqlite3* db_ = nullptr;
    pid_t owner_ = 0;
    std::vector<sqlite3*> abandoned_; // inherited over fork(), kept reachable, never used
    std::unordered_map<const char*, sqlite3_stmt*> cache_;
};

// The process's registry state lives until the process ends: never destroyed,
// so that a thread still in a call while the process exits finds it intact.
struct State {
    std::mutex mutex;
    Database db;
};
State& state();

// A cached statement, reset when it goes out of scope.
class Stmt {
public:
    explicit Stmt(const char* sql) : s_(state().db.prepare(sql)) {}
    ~Stmt()
    {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int i, sqlite3_int64 v)
    {
        check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    Stmt& bind(int i, std::string_view text)
    {
        check(
            sqlite3_bind_text(s_, i, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& bindBlob(int i, const void* data, std::size_t size)
    {
        static const char empty = 0;
        check(sqlite3_bind_blob64(s_, i, size ? data : &empty, size, SQLITE_TRANSIENT));
        return *this;
    }
    bool step()
    {
        const int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(fromSqlite(rc));
    }
    sqlite3_int64 integer(int col) { return sqlite3_column_int64(s_, col); }
    std::string text(int col)
    {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }
    std::vector<BYTE> blob(int col)
    {
        const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(s_, col));
        const int n = sqlite3_column_bytes(s_, col);
        return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK) fail(fromSqlite(rc));
    }
    sqlite3_stmt* s_;
};

class Txn {
public:
    explicit Txn(bool write)
    {
        g_writing = write;
        state().db.exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ~Txn()
    {
        if (!done_) sqlite3_exec(state().db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        g_writing = false;
    }
    Txn(const Txn&) = delete;
    Txn& operator=(const Txn&) = delete;
    void commit()
    {
        state().db.exec("COMMIT");
        done_ = true;
    }

private:
    bool done_ = false;
};

template <class F>
LONG guarded(F&& body)
{
    std::lock_guard<std::mutex> lock(state().mutex);
    try {
        state().db.ensureOpen();
        return body();
    } catch (const RegFail& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    } catch (...) {
        return ERROR_REGISTRY_CORRUPT;
    }
}

} // namespace kvregistry
