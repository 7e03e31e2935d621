#pragma once

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelvo::service {

struct SqliteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Db;

// A cached prepared statement, reset and unbound when the object goes out of scope.
class Statement {
public:
    Statement(Db& connection, sqlite3_stmt* prepared) : db(connection), stmt(prepared) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, double value);
    Statement& Bind(int index, std::string_view value);
    Statement& BindBlob(int index, const std::vector<unsigned char>& value);
    Statement& BindNull(int index);

    // true while a row is available.
    bool Step();
    // Runs a statement that yields no rows.
    void Run();

    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    double Real(int column) const;
    std::string Text(int column) const;
    std::vector<unsigned char> Blob(int column) const;

private:
    Db& db;
    sqlite3_stmt* stmt;
};

// One connection, owned by one thread at a time (see ConnectionPool).
class Db {
public:
    explicit Db(const std::filesystem::path& file);
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    ~Db();

    Statement Prepare(const char* sql);
    void Exec(const char* sql);
    std::int64_t Changes() const;
    std::int64_t LastInsertId() const;
    [[noreturn]] void Fail(const char* what) const;

private:
    sqlite3* handle = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> cache;
};

// Write transactions take the write lock at BEGIN so that two of them never
// read the same balance and both spend it; SQLite's busy timeout queues them.
class Transaction {
public:
    enum class Kind { Read, Write };
    Transaction(Db& connection, Kind kind);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void Commit();

private:
    Db& db;
    bool open = true;
};

class ConnectionPool {
public:
    ConnectionPool(std::filesystem::path database, std::size_t connections);

    class Lease {
    public:
        Lease(ConnectionPool& owner, std::unique_ptr<Db> connection) : pool(owner), db(std::move(connection)) {}
        Lease(Lease&& other) noexcept = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        Db& operator*() const { return *db; }
        Db* operator->() const { return db.get(); }

    private:
        ConnectionPool& pool;
        std::unique_ptr<Db> db;
    };

    Lease Acquire();

private:
    std::filesystem::path file;
    std::mutex mutex;
    std::condition_variable available;
    std::vector<std::unique_ptr<Db>> idle;
    std::size_t created = 0;
    std::size_t size;
};

}  // namespace kelvo::service
