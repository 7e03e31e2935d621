/*
 * Holds the database schema as an ordered list of SQL steps and runs those a database has not had
 * yet. The stored version is the number of steps done, so it doubles as the index of the next
 * step. Deleting an account takes its markers, operations, top-ups and sessions with it, while a
 * payment for a referred account stays and keeps that account's login. These rules work only on
 * connections with foreign keys switched on, as Db does.
 */
#include "apps/kelvo-service/Schema.h"

#include <array>
#include <string>

namespace kelvo::service {

namespace {
// Append new steps at the end; never edit a step once it has shipped.
constexpr std::array migrations = {
    R"sql(
CREATE TABLE accounts (
    id INTEGER PRIMARY KEY,
    login TEXT NOT NULL UNIQUE COLLATE NOCASE,
    email TEXT NOT NULL DEFAULT '',
    name TEXT NOT NULL DEFAULT '',
    last_name TEXT NOT NULL DEFAULT '',
    second_name TEXT NOT NULL DEFAULT '',
    phone TEXT NOT NULL DEFAULT '',
    photo TEXT NOT NULL DEFAULT '',
    active INTEGER NOT NULL DEFAULT 1,
    password_salt BLOB NOT NULL,
    password_hash BLOB NOT NULL,
    password_iterations INTEGER NOT NULL,
    balance INTEGER NOT NULL DEFAULT 0 CHECK (balance >= 0),
    referrer_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
    created TEXT NOT NULL
);
CREATE TABLE markers (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    uid TEXT NOT NULL UNIQUE,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    name TEXT NOT NULL DEFAULT '',
    photo TEXT NOT NULL,
    video TEXT NOT NULL,
    scale_x REAL NOT NULL,
    scale_y REAL NOT NULL,
    position_x REAL NOT NULL,
    position_y REAL NOT NULL,
    paid INTEGER NOT NULL DEFAULT 0,
    visible INTEGER NOT NULL DEFAULT 1,
    active_from TEXT NOT NULL,
    active_to TEXT NOT NULL DEFAULT ''
);
CREATE INDEX markers_by_account ON markers(account_id, id);
CREATE TABLE operations (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    code TEXT NOT NULL,
    description TEXT NOT NULL,
    amount INTEGER NOT NULL,
    comment TEXT NOT NULL DEFAULT '',
    balance_after INTEGER NOT NULL,
    created TEXT NOT NULL
);
CREATE INDEX operations_by_account ON operations(account_id, id);
CREATE TABLE referral_payments (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    referrer_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    referred_id INTEGER REFERENCES accounts(id) ON DELETE SET NULL,
    referred_login TEXT NOT NULL,
    amount INTEGER NOT NULL,
    created TEXT NOT NULL
);
CREATE INDEX referral_payments_by_referrer ON referral_payments(referrer_id, id);
CREATE TABLE outbox (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL,
    recipient TEXT NOT NULL,
    sender_name TEXT NOT NULL,
    sender_email TEXT NOT NULL,
    subject TEXT NOT NULL,
    message TEXT NOT NULL,
    created TEXT NOT NULL
);
CREATE TABLE top_ups (
    id TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    amount INTEGER NOT NULL CHECK (amount > 0),
    marker_uid TEXT NOT NULL,
    method TEXT NOT NULL,
    done INTEGER NOT NULL DEFAULT 0,
    created TEXT NOT NULL
);
)sql",
    R"sql(
CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    expires INTEGER NOT NULL
);
CREATE INDEX sessions_by_account ON sessions(account_id);
)sql",
};
}  // namespace

// A new database reads version 0 and runs both steps; one at version 1 runs only the sessions step
// and ends at 2. A version at or beyond the end of the list changes nothing.
void MigrateSchema(Db& db) {
    // The statement is released on return, so no read stays open when a step begins.
    auto version = [&] {
        auto stmt = db.Prepare("PRAGMA user_version");
        return stmt.Step() ? stmt.Int(0) : 0;
    };
    for (auto step = static_cast<std::size_t>(version()); step < migrations.size(); ++step) {
        // Takes the write lock before the version is read again, so two processes cannot both run
        // the same step. The early continue rolls back an empty transaction.
        Transaction transaction(db, Transaction::Kind::Write);
        // Another process may have migrated while this one waited for the lock.
        if (static_cast<std::size_t>(version()) > step) continue;
        db.Exec(migrations[step]);
        db.Exec(("PRAGMA user_version = " + std::to_string(step + 1)).c_str());
        transaction.Commit();
    }
}

}  // namespace kelvo::service
