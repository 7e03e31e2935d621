/*
 * Keeps accounts, sessions, markers, the money ledger, outgoing letters and top-ups in a SQLite
 * database. A method leases a connection from the pool, usually opens a Read or Write transaction
 * on it, and runs its statements. These locals are declared in that order so that C++ destroys
 * them in reverse: statements are reset first, then the transaction ends, then the connection goes
 * back. Writes count only once Commit is reached, so an early return leaves them uncommitted.
 * CreditIn and PayIn change balances inside a transaction their caller has opened, which lets a
 * top-up, a referral bonus and a marker payment stand or fall together. Files in the media store
 * lie outside the transactions and are removed only after the commit.
 */
#include "apps/kelvo-service/Store.h"

#include "apps/kelvo-service/Schema.h"
#include "apps/kelvo-service/Secrets.h"

#include <ctime>

namespace kelvo::service {

namespace {
using Kind = Transaction::Kind;
constexpr long long firstAccountId = 100000000;  // IDs are random, so they say nothing about other accounts
constexpr long long lastAccountId = 2147483647;  // the client reads IDs as 32-bit integers

// Uses localtime_r because std::localtime hands out one shared buffer, which concurrent request
// threads would overwrite.
std::tm LocalTime(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    return parts;
}

// The text is day first and so does not sort by time, which is why lists that show these dates are
// ordered by id instead.
std::string Now() {
    const auto parts = LocalTime(std::time(nullptr));
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &parts);
    return text;
}

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Adds whole blocks of 86400 seconds to the current moment and then takes the local date; 0 gives
// today.
std::string DateAfterDays(long long days) {
    const auto parts = LocalTime(std::time(nullptr) + static_cast<std::time_t>(days * 86400));
    char text[16];
    std::strftime(text, sizeof text, "%d.%m.%Y", &parts);
    return text;
}

// Target UIDs have the form of the recognition library's identifiers.
std::string NewTargetUid() {
    const auto hex = RandomHex(16);
    // Groups end after digits 8, 12, 16 and 20, and the last takes the rest: 32 digits give groups
    // of 8, 4, 4, 4 and 12.
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

// Reads by position, so a SELECT passed here must list its first ten columns in exactly this
// order. Login appends the password columns after them, as 10 to 12.
Account ReadAccount(const Statement& row) {
    Account a;
    a.id = row.Int(0);
    a.login = row.Text(1);
    a.email = row.Text(2);
    a.name = row.Text(3);
    a.lastName = row.Text(4);
    a.secondName = row.Text(5);
    a.phone = row.Text(6);
    a.photo = row.Text(7);
    a.active = row.Int(8) != 0;
    a.balance = row.Int(9);
    return a;
}

// Column positions are shared by the SELECTs in Markers, VisibleMarkers and VisibleMarker; a
// column added or moved in one must change in all three and here.
Marker ReadMarker(const Statement& row) {
    Marker m;
    m.id = row.Int(0);
    m.uid = row.Text(1);
    m.accountId = row.Int(2);
    m.name = row.Text(3);
    m.photo = row.Text(4);
    m.video = row.Text(5);
    m.scaleX = row.Real(6);
    m.scaleY = row.Real(7);
    m.positionX = row.Real(8);
    m.positionY = row.Real(9);
    m.paid = row.Int(10) != 0;
    m.visible = row.Int(11) != 0;
    m.activeFrom = row.Text(12);
    m.activeTo = row.Text(13);
    return m;
}
}  // namespace

Store::Store(const Settings& settingsRef, MediaStore& mediaRef)
    : settings(settingsRef),
      media(mediaRef),
      pool(settingsRef.dataDir / "kelvo.sqlite3", static_cast<std::size_t>(settingsRef.threads) + 1),
      unknownLogin(HashPassword(RandomHex(16), settingsRef.passwordIterations)) {
    // The schema is brought up to date before the constructor returns, so the other methods can
    // rely on their tables.
    auto db = pool.Acquire();
    MigrateSchema(*db);
}

RegisterResult Store::Register(const NewAccount& account) {
    // The slow hash is made before the write lock is taken.
    const auto hash = HashPassword(account.password, settings.passwordIterations);
    auto db = pool.Acquire();
    // The login check, the choice of ID and the insert share one write transaction, so no other
    // registration can take the login or the ID between the check and the insert.
    Transaction transaction(*db, Kind::Write);
    {
        auto taken = db->Prepare("SELECT 1 FROM accounts WHERE login = ?");
        if (taken.Bind(1, account.login).Step()) return RegisterResult::Duplicate;
    }
    std::int64_t id = 0;
    // Draws until an ID is free. The statement is reset at the end of each pass, before the same
    // SQL is prepared again.
    for (;;) {
        id = RandomBetween(firstAccountId, lastAccountId);
        auto used = db->Prepare("SELECT 1 FROM accounts WHERE id = ?");
        if (!used.Bind(1, id).Step()) break;
    }
    // A referrer ID that matches no account is dropped and stored as NULL; it does not make the
    // registration fail.
    std::optional<std::int64_t> referrer;
    if (account.referrerId) {
        auto known = db->Prepare("SELECT 1 FROM accounts WHERE id = ?");
        if (known.Bind(1, *account.referrerId).Step()) referrer = account.referrerId;
    }
    auto insert = db->Prepare(
        "INSERT INTO accounts (id, login, email, name, last_name, password_salt, password_hash, "
        "password_iterations, referrer_id, created) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, id).Bind(2, account.login).Bind(3, account.email).Bind(4, account.name).Bind(5, account.lastName);
    // The iteration count is stored with each hash, so Login can still check older passwords after
    // the setting changes. The braces turn the int into int64, since a plain int would be
    // ambiguous between the integer and double overloads of Bind.
    insert.BindBlob(6, hash.salt).BindBlob(7, hash.hash).Bind(8, std::int64_t{hash.iterations});
    if (referrer) insert.Bind(9, *referrer);
    else insert.BindNull(9);
    insert.Bind(10, Now()).Run();
    transaction.Commit();
    return RegisterResult::Registered;
}

std::optional<Account> Store::Login(const std::string& login, const std::string& password) {
    std::optional<Account> account;
    PasswordHash stored;
    {
        // The block gives the connection back before the slow password hash below, so that logins
        // do not hold pooled connections while hashing.
        auto db = pool.Acquire();
        Transaction transaction(*db, Kind::Read);
        auto row = db->Prepare(
            "SELECT id, login, email, name, last_name, second_name, phone, photo, active, balance, "
            "password_salt, password_hash, password_iterations FROM accounts WHERE login = ?");
        if (row.Bind(1, login).Step()) {
            account = ReadAccount(row);
            stored.salt = row.Blob(10);
            stored.hash = row.Blob(11);
            stored.iterations = static_cast<int>(row.Int(12));
        }
    }
    // Unknown logins cost the same one hash, so timing does not tell which logins exist.
    if (!account) {
        VerifyPassword(password, unknownLogin);
        return std::nullopt;
    }
    // The account is returned even when it is not active; the caller finds that in its active
    // field.
    if (!VerifyPassword(password, stored)) return std::nullopt;
    return account;
}

std::string Store::CreateSession(std::int64_t accountId) {
    const std::string token = RandomHex(32);
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Write);
    // Expired sessions are cleared out whenever a new one is made. The comparison matches
    // SessionAccount, where a session whose expiry equals the current second is already over.
    db->Prepare("DELETE FROM sessions WHERE expires <= ?").Bind(1, UnixNow()).Run();
    db->Prepare("INSERT INTO sessions (token_hash, account_id, expires) VALUES (?, ?, ?)")
        .Bind(1, Sha256Hex(token))
        .Bind(2, accountId)
        .Bind(3, UnixNow() + settings.sessionSeconds)
        .Run();
    // Committed before the token is handed out, so the first request that carries it finds its
    // session.
    transaction.Commit();
    return token;
}

std::optional<std::int64_t> Store::SessionAccount(std::string_view token) {
    if (token.empty()) return std::nullopt;
    // The table holds digests only, so the token must be hashed the same way as in CreateSession
    // to find its row.
    const std::string digest = Sha256Hex(token);
    const std::int64_t now = UnixNow();
    std::int64_t accountId = 0, expires = 0;
    auto db = pool.Acquire();
    {
        // The block resets the row and ends the read transaction before the renewal below begins a
        // write one on the same connection; SQLite does not nest BEGIN.
        Transaction transaction(*db, Kind::Read);
        auto row = db->Prepare("SELECT account_id, expires FROM sessions WHERE token_hash = ?");
        if (!row.Bind(1, digest).Step()) return std::nullopt;
        accountId = row.Int(0);
        expires = row.Int(1);
    }
    if (expires <= now) return std::nullopt;
    // Renewed at most once a day, so that using a session rarely costs a write.
    if (expires - now < settings.sessionSeconds - 86400) {
        // With sessionSeconds at 2592000 (30 days), the limit is 2505600: a session renewed
        // exactly 86400 seconds ago still has that much left and is not written, one second later
        // it is. With sessionSeconds of 86400 or less the limit is not above zero, so a live
        // session is never renewed.
        Transaction transaction(*db, Kind::Write);
        db->Prepare("UPDATE sessions SET expires = ? WHERE token_hash = ?")
            .Bind(1, now + settings.sessionSeconds)
            .Bind(2, digest)
            .Run();
        transaction.Commit();
    }
    return accountId;
}

std::optional<Account> Store::FindAccount(std::int64_t id) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Read);
    auto row = db->Prepare(
        "SELECT id, login, email, name, last_name, second_name, phone, photo, active, balance FROM accounts "
        "WHERE id = ?");
    if (!row.Bind(1, id).Step()) return std::nullopt;
    return ReadAccount(row);
}

std::optional<std::int64_t> Store::FindAccountByLogin(const std::string& login) {
    auto db = pool.Acquire();
    // A single SELECT needs no explicit transaction, as SQLite runs it in one of its own.
    auto row = db->Prepare("SELECT id FROM accounts WHERE login = ?");
    if (!row.Bind(1, login).Step()) return std::nullopt;
    return row.Int(0);
}

bool Store::ChangeProfile(std::int64_t accountId, const ProfileChange& change) {
    // Declared outside the block because the file is removed after the transaction and the lease
    // have ended.
    std::string oldPhoto;
    {
        auto db = pool.Acquire();
        Transaction transaction(*db, Kind::Write);
        {
            auto row = db->Prepare("SELECT photo FROM accounts WHERE id = ?");
            if (!row.Bind(1, accountId).Step()) return false;
            oldPhoto = row.Text(0);
        }
        auto update = db->Prepare(
            "UPDATE accounts SET last_name = ?, name = ?, second_name = ?, phone = ?, email = ?, "
            "photo = ? WHERE id = ?");
        update.Bind(1, change.lastName).Bind(2, change.name).Bind(3, change.secondName).Bind(4, change.phone);
        // No photo in the change keeps the stored name, while a photo that is present but empty
        // clears it.
        update.Bind(5, change.email).Bind(6, change.photo.value_or(oldPhoto)).Bind(7, accountId).Run();
        transaction.Commit();
    }
    // Removing the file earlier could leave the account pointing at a missing photo if the
    // transaction failed. A name equal to the old one is still in use and must stay.
    if (change.photo && !oldPhoto.empty() && oldPhoto != *change.photo) media.Remove(oldPhoto);
    return true;
}

void Store::SetActive(std::int64_t accountId, bool active) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Write);
    // The braces select the integer overload of Bind for a bool. An unknown account matches no row
    // and passes silently.
    db->Prepare("UPDATE accounts SET active = ? WHERE id = ?").Bind(1, std::int64_t{active}).Bind(2, accountId).Run();
    transaction.Commit();
}

std::optional<std::int64_t> Store::Credit(std::int64_t accountId, std::int64_t amount, const char* code,
                                          const std::string& description, const std::string& comment) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Write);
    auto balance = CreditIn(*db, accountId, amount, code, description, comment);
    if (balance) transaction.Commit();
    return balance;
}

// Adds the amount to the balance, logs it as an operation and returns the new balance, or nothing
// when the account does not exist. It never commits, and the caller must already hold a write
// transaction: the balance is read, summed here and written back, so a concurrent change in
// between would be lost.
std::optional<std::int64_t> Store::CreditIn(Db& db, std::int64_t accountId, std::int64_t amount, const char* code,
                                            const std::string& description, const std::string& comment) {
    std::int64_t balance = 0;
    std::optional<std::int64_t> referrer;
    std::string login;
    {
        // The block resets this statement before the recursive call below, which prepares the same
        // cached SQL for the referrer.
        auto row = db.Prepare("SELECT balance, referrer_id, login FROM accounts WHERE id = ?");
        if (!row.Bind(1, accountId).Step()) return std::nullopt;
        balance = row.Int(0) + amount;
        // NULL means there is no referrer, so it is tested before the column is read as an ID.
        if (!row.IsNull(1)) referrer = row.Int(1);
        login = row.Text(2);
    }
    const auto now = Now();
    db.Prepare("UPDATE accounts SET balance = ? WHERE id = ?").Bind(1, balance).Bind(2, accountId).Run();
    db.Prepare(
          "INSERT INTO operations (account_id, code, description, amount, comment, balance_after, created) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .Bind(1, accountId)
        .Bind(2, code)
        .Bind(3, description)
        .Bind(4, amount)
        .Bind(5, comment)
        .Bind(6, balance)
        .Bind(7, now)
        .Run();
    // Compared as text, since equal codes need not share one address.
    const bool topUp = std::string_view(code) == ledger::storeCredit || std::string_view(code) == ledger::webTopUp;
    const auto share = amount * settings.referralPercent / 100;
    // A top-up of 1000 at 10 percent gives the referrer 100. Zero or negative shares pay nothing.
    if (topUp && referrer && share > 0) {
        // The recursion stops after one level: the referral bonus code does not count as a top-up,
        // so the referrer's own referrer gets nothing. The login of the account that topped up
        // becomes the comment of the referrer's operation.
        CreditIn(db, *referrer, share, ledger::referralBonus, "Реферальное начисление", login);
        db.Prepare(
              "INSERT INTO referral_payments (referrer_id, referred_id, referred_login, amount, created) "
              "VALUES (?, ?, ?, ?, ?)")
            .Bind(1, *referrer)
            .Bind(2, accountId)
            .Bind(3, login)
            .Bind(4, share)
            .Bind(5, now)
            .Run();
    }
    return balance;
}

// An unknown account gives an empty list, just like one without markers.
std::vector<Marker> Store::Markers(std::int64_t accountId) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Read);
    auto row = db->Prepare(
        "SELECT id, uid, account_id, name, photo, video, scale_x, scale_y, position_x, position_y, paid, visible, "
        "active_from, active_to FROM markers WHERE account_id = ? ORDER BY id");
    row.Bind(1, accountId);
    std::vector<Marker> markers;
    while (row.Step()) markers.push_back(ReadMarker(row));
    return markers;
}

std::unordered_set<std::string> Store::MediaNames() {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Read);
    // One statement reads both tables from the same snapshot, and UNION drops repeated names. Only
    // the accounts' photos are filtered for empty names.
    auto row = db->Prepare("SELECT photo FROM accounts WHERE photo <> '' UNION SELECT photo FROM markers "
                           "UNION SELECT video FROM markers");
    std::unordered_set<std::string> names;
    while (row.Step()) names.insert(row.Text(0));
    return names;
}

std::vector<Marker> Store::VisibleMarkers() {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Read);
    // Only the visible flag decides; unpaid markers and those past their active dates are returned
    // too.
    auto row = db->Prepare(
        "SELECT id, uid, account_id, name, photo, video, scale_x, scale_y, position_x, position_y, paid, visible, "
        "active_from, active_to FROM markers WHERE visible = 1 ORDER BY id");
    std::vector<Marker> markers;
    while (row.Step()) markers.push_back(ReadMarker(row));
    return markers;
}

std::optional<Marker> Store::VisibleMarker(const std::string& uid) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Read);
    auto row = db->Prepare(
        "SELECT id, uid, account_id, name, photo, video, scale_x, scale_y, position_x, position_y, paid, visible, "
        "active_from, active_to FROM markers WHERE visible = 1 AND uid = ?");
    row.Bind(1, uid);
    if (!row.Step()) return std::nullopt;
    return ReadMarker(row);
}

std::vector<Operation> Store::Operations(std::int64_t accountId) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Read);
    auto row = db->Prepare(
        "SELECT id, code, description, amount, comment, balance_after, created FROM operations "
        "WHERE account_id = ? ORDER BY id");
    row.Bind(1, accountId);
    std::vector<Operation> operations;
    while (row.Step()) {
        // Filled by position, so the order must follow the fields of Operation, which differs from
        // a plain copy of the table's columns.
        operations.push_back(
            {row.Int(0), row.Text(1), row.Text(2), row.Int(3), row.Text(4), row.Int(5), row.Text(6)});
    }
    return operations;
}

std::vector<ReferralPayment> Store::ReferralPayments(std::int64_t accountId) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Read);
    auto row = db->Prepare(
        "SELECT created, referred_login, amount FROM referral_payments WHERE referrer_id = ? ORDER BY id");
    row.Bind(1, accountId);
    std::vector<ReferralPayment> payments;
    while (row.Step()) payments.push_back({row.Text(0), row.Text(1), row.Int(2)});
    return payments;
}

std::optional<std::string> Store::MarkerUid(std::int64_t accountId, std::int64_t markerId) {
    auto db = pool.Acquire();
    // The account is part of the condition, so another account's marker looks the same as one that
    // does not exist.
    auto row = db->Prepare("SELECT uid FROM markers WHERE id = ? AND account_id = ?");
    if (!row.Bind(1, markerId).Bind(2, accountId).Step()) return std::nullopt;
    return row.Text(0);
}

bool Store::OwnsMarker(std::int64_t accountId, const std::string& uid) {
    auto db = pool.Acquire();
    auto row = db->Prepare("SELECT 1 FROM markers WHERE uid = ? AND account_id = ?");
    return row.Bind(1, uid).Bind(2, accountId).Step();
}

Marker Store::AddMarker(Marker marker, bool pay) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Write);
    // These fields are set here whatever the caller filled in: a new marker starts unpaid, with no
    // end date and a fresh uid.
    marker.uid = NewTargetUid();
    marker.paid = false;
    marker.activeFrom = DateAfterDays(0);
    marker.activeTo.clear();
    db->Prepare(
          "INSERT INTO markers (uid, account_id, name, photo, video, scale_x, scale_y, position_x, position_y, "
          "visible, active_from) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .Bind(1, marker.uid)
        .Bind(2, marker.accountId)
        .Bind(3, marker.name)
        .Bind(4, marker.photo)
        .Bind(5, marker.video)
        .Bind(6, marker.scaleX)
        .Bind(7, marker.scaleY)
        .Bind(8, marker.positionX)
        .Bind(9, marker.positionY)
        .Bind(10, std::int64_t{marker.visible})
        .Bind(11, marker.activeFrom)
        .Run();
    // Must be read before PayIn, whose insert into operations would replace the connection's last
    // row ID.
    marker.id = db->LastInsertId();
    // The marker is kept and committed even when the balance is too low; it then simply stays
    // unpaid.
    if (pay && PayIn(*db, marker.accountId, marker.uid) == PayResult::Paid) {
        // PayIn updates only the database, so the copy to be returned is brought in line here.
        marker.paid = true;
        marker.activeTo = DateAfterDays(settings.markerTermDays);
    }
    transaction.Commit();
    return marker;
}

PayResult Store::PayMarker(std::int64_t accountId, const std::string& uid) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Write);
    const auto result = PayIn(*db, accountId, uid);
    // The other results come back before PayIn has changed a row, so there is nothing to commit.
    if (result == PayResult::Paid) transaction.Commit();
    return result;
}

// Charges the account, marks the marker as paid and logs the operation, all in the caller's write
// transaction. The marker must belong to the account, and the already-paid check comes before the
// charge so that a repeated request does not cost twice.
PayResult Store::PayIn(Db& db, std::int64_t accountId, const std::string& uid) {
    std::int64_t markerId = 0;
    {
        auto row = db.Prepare("SELECT id, paid FROM markers WHERE uid = ? AND account_id = ?");
        if (!row.Bind(1, uid).Bind(2, accountId).Step()) return PayResult::UnknownMarker;
        if (row.Int(1) != 0) return PayResult::AlreadyPaid;
        markerId = row.Int(0);
    }
    const auto price = settings.markerPrice;
    // The check and the charge are one statement. At a price of 500, a balance of 499 matches no
    // row and gives LowBalance, while a balance of 500 drops to 0; a payment cannot push the
    // balance below zero.
    auto charge = db.Prepare("UPDATE accounts SET balance = balance - ? WHERE id = ? AND balance >= ?");
    charge.Bind(1, price).Bind(2, accountId).Bind(3, price).Run();
    // Changes reports on the latest write of the connection, so it has to be asked before another
    // statement writes.
    if (db.Changes() != 1) return PayResult::LowBalance;
    std::int64_t balance = 0;
    {
        // The subtraction happened in SQL, so the new balance is read back for the ledger entry.
        auto row = db.Prepare("SELECT balance FROM accounts WHERE id = ?");
        row.Bind(1, accountId).Step();
        balance = row.Int(0);
    }
    db.Prepare("UPDATE markers SET paid = 1, active_to = ? WHERE id = ?")
        .Bind(1, DateAfterDays(settings.markerTermDays))
        .Bind(2, markerId)
        .Run();
    // The amount is logged as a positive number; the code is what marks it as a debit.
    db.Prepare(
          "INSERT INTO operations (account_id, code, description, amount, comment, balance_after, created) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .Bind(1, accountId)
        .Bind(2, ledger::markerPayment)
        .Bind(3, "Оплата маркера")
        .Bind(4, price)
        .Bind(5, uid)
        .Bind(6, balance)
        .Bind(7, Now())
        .Run();
    return PayResult::Paid;
}

std::size_t Store::DeleteMarkers(std::int64_t accountId, const std::vector<std::int64_t>& markerIds) {
    std::vector<std::string> files;
    {
        auto db = pool.Acquire();
        Transaction transaction(*db, Kind::Write);
        for (const auto markerId : markerIds) {
            // RETURNING hands over the file names of the rows actually deleted. An ID that is
            // unknown, belongs to another account or is repeated in the list yields no row and is
            // not counted.
            auto row = db->Prepare("DELETE FROM markers WHERE id = ? AND account_id = ? RETURNING photo, video");
            row.Bind(1, markerId).Bind(2, accountId);
            while (row.Step()) {
                files.push_back(row.Text(0));
                files.push_back(row.Text(1));
            }
        }
        transaction.Commit();
    }
    // The files go only after the commit, so a failed transaction leaves no marker without its
    // files.
    for (const auto& file : files) media.Remove(file);
    // Each deleted marker added two names, so six names mean three markers.
    return files.size() / 2;
}

// Only records the letter in the outbox table; nothing is sent here.
void Store::SaveLetter(const Letter& letter) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Write);
    db->Prepare(
          "INSERT INTO outbox (kind, recipient, sender_name, sender_email, subject, message, created) "
          "VALUES (?, ?, ?, ?, ?, ?, ?)")
        .Bind(1, letter.kind)
        .Bind(2, letter.recipient)
        .Bind(3, letter.senderName)
        .Bind(4, letter.senderEmail)
        .Bind(5, letter.subject)
        .Bind(6, letter.message)
        .Bind(7, Now())
        .Run();
    transaction.Commit();
}

// Records the intent only: the balance stays as it is until CompleteTopUp is called with the
// returned ID. An empty markerUid means that no marker is to be paid, and whether a named one
// belongs to the account is checked by PayIn at completion.
std::string Store::CreateTopUp(std::int64_t accountId, std::int64_t amount, const std::string& markerUid,
                               const std::string& method) {
    auto id = RandomHex(16);
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Write);
    db->Prepare("INSERT INTO top_ups (id, account_id, amount, marker_uid, method, created) VALUES (?, ?, ?, ?, ?, ?)")
        .Bind(1, id)
        .Bind(2, accountId)
        .Bind(3, amount)
        .Bind(4, markerUid)
        .Bind(5, method)
        .Bind(6, Now())
        .Run();
    transaction.Commit();
    return id;
}

TopUpResult Store::CompleteTopUp(const std::string& topUpId) {
    auto db = pool.Acquire();
    Transaction transaction(*db, Kind::Write);
    // The state starts as Unknown, which is what the early returns for a missing top-up or a
    // missing account hand back.
    TopUpResult result;
    std::int64_t accountId = 0, amount = 0;
    std::string markerUid, method;
    {
        auto row = db->Prepare("SELECT account_id, amount, marker_uid, method, done FROM top_ups WHERE id = ?");
        if (!row.Bind(1, topUpId).Step()) return result;
        accountId = row.Int(0);
        amount = row.Int(1);
        markerUid = row.Text(2);
        method = row.Text(3);
        if (row.Int(4) != 0) {
            result.state = TopUpState::AlreadyDone;
            return result;
        }
    }
    // The done mark is committed together with the credit. Two completions of the same top-up
    // queue for the write lock, and the second then reads done and credits nothing.
    db->Prepare("UPDATE top_ups SET done = 1 WHERE id = ?").Bind(1, topUpId).Run();
    auto balance = CreditIn(*db, accountId, amount, ledger::webTopUp, "Пополнение баланса", method);
    if (!balance) return result;
    if (!markerUid.empty()) {
        // A payment that fails does not undo the top-up: the credit is still committed and the
        // reason is reported in result.marker.
        result.marker = PayIn(*db, accountId, markerUid);
        // PayIn may have charged the account, so the balance from CreditIn can be out of date.
        // From 0, a top-up of 1000 with a price of 300 gives 1000 after the credit and 700 here.
        auto row = db->Prepare("SELECT balance FROM accounts WHERE id = ?");
        row.Bind(1, accountId).Step();
        balance = row.Int(0);
    }
    transaction.Commit();
    result.state = TopUpState::Done;
    result.balance = *balance;
    return result;
}

}  // namespace kelvo::service
