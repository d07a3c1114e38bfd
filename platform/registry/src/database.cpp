// The registry's SQLite database: the connection and its path, the schema checked or made,
// and SQLite's errors as registry errors.
#include "database.h"
#include "win/xdg.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace kvregistry {

namespace {

constexpr int kApplicationId = 0x4B565247; // "KVRG"
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 15000;

} // namespace

[[noreturn]] void fail(LONG code)
{
    throw RegFail{code};
}

bool g_writing = false; // the current transaction writes (for error mapping)

// Extended result codes are switched on in open(), so the low byte is taken to get the primary
// code. A busy timeout or an I/O error lands in the default case, where g_writing picks the write
// or read error.
LONG fromSqlite(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_NOTADB: return ERROR_BADDB;
    case SQLITE_CORRUPT: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_CANTOPEN: return ERROR_CANTOPEN;
    case SQLITE_NOMEM: return ERROR_OUTOFMEMORY;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_ERROR:
    case SQLITE_SCHEMA:
    case SQLITE_MISMATCH:
    case SQLITE_FORMAT: return ERROR_BADDB; // not our tables
    default: return g_writing ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

sqlite3_int64 nowFileTime()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // FILETIME counts 100-nanosecond steps from 1601, so seconds are scaled by 10,000,000,
    // nanoseconds divided by 100, and the constant moves the start from 1970.
    return static_cast<sqlite3_int64>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100 + 116444736000000000LL;
}

namespace {

std::string g_tempPath; // the private database of a test process
pid_t g_tempOwner = 0;

void removeTempDatabase()
{
    // A forked child inherits both the path and the exit handler; the pid test keeps its exit from
    // deleting the file its parent still uses.
    if (g_tempPath.empty() || getpid() != g_tempOwner) return;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((g_tempPath + suffix).c_str());
}

// Creates missing parents first by recursing on the part before the last slash. An existing path
// that is not a directory gives false. EEXIST counts as success because another process may create
// the same directory between stat and mkdir.
bool makeDirs(const std::string& dir)
{
    if (dir.empty()) return true;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeDirs(dir.substr(0, slash))) return false;
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string defaultPath()
{
    const std::string base = kvXdgConfigHome();
    if (base.empty()) fail(ERROR_CANTOPEN);
    const std::string dir = base + "/kavren";
    if (!makeDirs(dir)) fail(ERROR_CANTOPEN);
    return dir + "/registry.db";
}

} // namespace

void Database::ensureOpen()
{
    if (db_ && owner_ == getpid()) return;
    if (db_) {
        // A connection must not cross fork(): the child leaves the parent's
        // alone (closing it could disturb the parent's locks) and opens its own.
        abandoned_.push_back(db_);
        db_ = nullptr;
        // The cached statements belong to the abandoned connection, so they are dropped without
        // being finalized.
        cache_.clear();
    }
    open(resolvePath());
}

// The cache compares the pointer, not the text, so sql must be a string that stays at its address
// unchanged, such as a literal. A reused buffer could get the statement of an earlier query.
sqlite3_stmt* Database::prepare(const char* sql)
{
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        fail(fromSqlite(rc));
    }
    cache_.emplace(sql, stmt);
    return stmt;
}

void Database::exec(const char* sql)
{
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) fail(fromSqlite(rc));
}

std::string Database::resolvePath()
{
    // An explicit path wins even under KAVREN_TEST; an empty variable counts as unset.
    if (const char* env = std::getenv("KAVREN_REGISTRY"); env && *env) return env;
    if (std::getenv("KAVREN_TEST")) {
        if (!g_tempPath.empty()) return g_tempPath; // also in a forked child
        // Tests never touch the user's registry: without a file of their own
        // they get a private one that goes when the process ends.
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavren-registry-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        // mkstemp writes the final name into the buffer, hence the mutable, terminated copy. The
        // empty file it leaves passes checkSchema() as a new database.
        const int fd = ::mkstemp(buf.data());
        if (fd < 0) fail(ERROR_CANTOPEN);
        ::close(fd);
        g_tempPath = buf.data();
        g_tempOwner = getpid();
        std::atexit(removeTempDatabase);
        return g_tempPath;
    }
    return defaultPath();
}

void Database::open(const std::string& path)
{
    // The registry is one user's: a new file is readable by that user only.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Closed before SQLite opens the file: closing a descriptor drops the process's POSIX locks on
    // that file, including any held by SQLite. A failed open is left for sqlite3_open_v2 to
    // report.
    if (fd >= 0) ::close(fd);

    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails, and it has to be closed
        // too.
        sqlite3_close_v2(db);
        // No table has been looked at yet, so what would map to ERROR_BADDB is reported as a
        // failure to open.
        fail(fromSqlite(rc) == ERROR_BADDB ? ERROR_CANTOPEN : fromSqlite(rc));
    }
    db_ = db;
    owner_ = getpid();
    try {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        // The first pass only reads, so an existing registry opens without the write lock. If the
        // file is new, the second pass checks again under that lock, because another process may
        // have made the tables in between.
        if (!checkSchema(false)) checkSchema(true);
    } catch (...) {
        // Sets db_ back to null, so the next ensureOpen() starts afresh instead of using a
        // half-prepared connection.
        close();
        throw;
    }
}

void Database::close()
{
    // Statements go first; sqlite3_close_v2 would otherwise keep the connection alive until the
    // last one is finalized.
    for (auto& [sql, stmt] : cache_) sqlite3_finalize(stmt);
    cache_.clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

// Prepared outside the cache and finalized at once, so no open statement is left behind when the
// transaction ends. A query without a row gives 0.
int Database::pragmaInt(const char* sql)
{
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
    int value = 0;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            value = sqlite3_column_int(stmt, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_OK && rc != SQLITE_DONE) fail(fromSqlite(rc));
    return value;
}

bool Database::checkSchema(bool create)
{
    exec(create ? "BEGIN IMMEDIATE" : "BEGIN");
    try {
        const int appId = pragmaInt("PRAGMA application_id");
        const int version = pragmaInt("PRAGMA user_version");
        const int tables = pragmaInt("SELECT count(*) FROM sqlite_master");
        bool ours = appId == kApplicationId;
        if (ours && version != kSchemaVersion) fail(ERROR_BADDB);
        // An application id of 0 with no tables is a new file. Id 0 with tables, or a different
        // id, means the file belongs to something else and is left untouched.
        if (!ours && (appId != 0 || tables != 0)) fail(ERROR_BADDB);
        if (!ours && create) {
            g_writing = true;
            exec("CREATE TABLE reg_key("
                 " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                 " parent INTEGER NOT NULL,"
                 " name TEXT NOT NULL,"
                 " fold TEXT NOT NULL,"
                 " class TEXT NOT NULL DEFAULT '',"
                 " mtime INTEGER NOT NULL DEFAULT 0,"
                 " UNIQUE(parent, fold));"
                 "CREATE TABLE reg_value("
                 " key INTEGER NOT NULL,"
                 " name TEXT NOT NULL,"
                 " fold TEXT NOT NULL,"
                 " type INTEGER NOT NULL,"
                 " data BLOB NOT NULL,"
                 " UNIQUE(key, fold));"
                 "INSERT INTO reg_key(id, parent, name, fold) VALUES"
                 " (1, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT'),"
                 " (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),"
                 " (3, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');");
            exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str());
            exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
            ours = true;
            g_writing = false;
        }
        exec("COMMIT");
        return ours;
    } catch (...) {
        g_writing = false;
        // Calls SQLite directly and ignores the result: exec() could throw here and replace the
        // original error.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

State& state()
{
    // Stmt and Txn reach the connection through here without locking, so they belong inside a
    // guarded() body. The mutex is not recursive, so such a body must not call guarded() again.
    static State* s = new State;
    return *s;
}

} // namespace kvregistry
