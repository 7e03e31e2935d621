/*
 * A thin layer over SQLite that turns error codes into SqliteError. A caller leases a Db from the
 * ConnectionPool, prepares statements on it and groups writes in a Transaction; each gives back
 * what it holds when it goes out of scope. Prepared statements belong to the Db's cache, and a
 * Statement only borrows one. Statements and transactions must therefore end before the lease
 * does.
 */
#include "apps/kelvo-service/Sqlite.h"

namespace kelvo::service {

namespace {
// How long a connection waits for a lock held by another before the call fails.
constexpr int busyTimeoutMs = 10000;
}

// The cached statement will be used again, so it is rewound and its values cleared; otherwise it
// could hold a read open or carry old values into the next use.
Statement::~Statement() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

// Parameters count from 1, while the columns read below count from 0.
Statement& Statement::Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt, index, value) != SQLITE_OK) db.Fail("bind");
    return *this;
}

Statement& Statement::Bind(int index, double value) {
    if (sqlite3_bind_double(stmt, index, value) != SQLITE_OK) db.Fail("bind");
    return *this;
}

Statement& Statement::Bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text may go away before the
    // statement runs.
    if (sqlite3_bind_text64(stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) !=
        SQLITE_OK)
        db.Fail("bind");
    return *this;
}

Statement& Statement::BindBlob(int index, const std::vector<unsigned char>& value) {
    if (sqlite3_bind_blob64(stmt, index, value.data(), value.size(), SQLITE_TRANSIENT) != SQLITE_OK)
        db.Fail("bind");
    return *this;
}

Statement& Statement::BindNull(int index) {
    if (sqlite3_bind_null(stmt, index) != SQLITE_OK) db.Fail("bind");
    return *this;
}

// True means a row is ready to read, false that the statement has finished; anything else throws.
bool Statement::Step() {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    db.Fail("step");
}

void Statement::Run() {
    while (Step()) {
    }
}

bool Statement::IsNull(int column) const { return sqlite3_column_type(stmt, column) == SQLITE_NULL; }

std::int64_t Statement::Int(int column) const { return sqlite3_column_int64(stmt, column); }

double Statement::Real(int column) const { return sqlite3_column_double(stmt, column); }

std::string Statement::Text(int column) const {
    const auto* text = sqlite3_column_text(stmt, column);
    // NULL reads as an empty string; IsNull tells the two apart.
    if (!text) return {};
    // The size is asked for after the text, because fetching the text may convert the value and
    // change its length. An explicit length also keeps embedded zero bytes.
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))};
}

std::vector<unsigned char> Statement::Blob(int column) const {
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
    if (!data) return {};
    return {data, data + size};
}

Db::Db(const std::filesystem::path& file) {
    // NOMUTEX leaves out SQLite's own locking, so a connection may be used by only one thread at a
    // time; the pool's leases see to that.
    if (sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // The message belongs to the handle and must be copied before closing. No handle at all
        // means that SQLite could not allocate one.
        const std::string message = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        throw SqliteError("cannot open " + file.string() + ": " + message);
    }
    sqlite3_busy_timeout(handle, busyTimeoutMs);
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    // SQLite keeps this per connection, so each new one must switch it on for the schema's
    // references to be enforced.
    Exec("PRAGMA foreign_keys=ON");
}

Db::~Db() {
    // sqlite3_close refuses to close a connection that still has statements.
    for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
    sqlite3_close(handle);
}

// Statements are keyed by the address of their SQL literal: every query text
// lives in static storage.
Statement Db::Prepare(const char* sql) {
    // The pointer is compared, not the text, so SQL built at run time must go through Exec. Two
    // live Statements from one literal would share a cursor and disturb each other.
    auto found = cache.find(sql);
    if (found == cache.end()) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v3(handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            Fail("prepare");
        found = cache.emplace(sql, stmt).first;
    }
    return {*this, found->second};
}

void Db::Exec(const char* sql) {
    char* error = nullptr;
    // Runs all statements in the text up to the first error, which lets one migration step create
    // several tables.
    if (sqlite3_exec(handle, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw SqliteError(message);
    }
}

std::int64_t Db::Changes() const { return sqlite3_changes64(handle); }

std::int64_t Db::LastInsertId() const { return sqlite3_last_insert_rowid(handle); }

// Reads the connection's latest error, so it must be called before any other call on that
// connection.
void Db::Fail(const char* what) const { throw SqliteError(std::string(what) + ": " + sqlite3_errmsg(handle)); }

Transaction::Transaction(Db& connection, Kind kind) : db(connection) {
    // IMMEDIATE takes the write lock at once. A deferred transaction that turns to writing later
    // can fail as busy without waiting.
    db.Exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
}

Transaction::~Transaction() {
    if (open) {
        // A destructor may run while another exception is in flight, and a second one escaping
        // would end the program.
        try {
            db.Exec("ROLLBACK");
        } catch (const SqliteError&) {
            // The transaction was already rolled back by SQLite itself.
        }
    }
}

void Transaction::Commit() {
    db.Exec("COMMIT");
    // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
    open = false;
}

ConnectionPool::ConnectionPool(std::filesystem::path database, std::size_t connections)
    : file(std::move(database)), size(connections) {}

ConnectionPool::Lease ConnectionPool::Acquire() {
    std::unique_lock lock(mutex);
    // created counts open connections and those being opened, so waiting ends when one is idle or
    // the pool has room.
    available.wait(lock, [&] { return !idle.empty() || created < size; });
    if (!idle.empty()) {
        auto db = std::move(idle.back());
        idle.pop_back();
        return {*this, std::move(db)};
    }
    // The place is taken under the lock, which keeps other threads within size; opening then runs
    // unlocked, as it may wait on the database.
    ++created;
    lock.unlock();
    try {
        return {*this, std::make_unique<Db>(file)};
    } catch (...) {
        const std::lock_guard relock(mutex);
        // Gives the place back and wakes a waiter, who may try to open one instead; without this
        // each failure would shrink the pool for good.
        --created;
        available.notify_one();
        throw;
    }
}

ConnectionPool::Lease::~Lease() {
    // A lease whose connection was moved away has nothing to return.
    if (!db) return;
    const std::lock_guard lock(pool.mutex);
    pool.idle.push_back(std::move(db));
    pool.available.notify_one();
}

}  // namespace kelvo::service
