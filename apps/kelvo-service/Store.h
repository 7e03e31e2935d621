#pragma once

#include "apps/kelvo-service/Media.h"
#include "apps/kelvo-service/Secrets.h"
#include "apps/kelvo-service/Settings.h"
#include "apps/kelvo-service/Sqlite.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kelvo::service {

struct Account {
    std::int64_t id = 0;
    std::string login, email, name, lastName, secondName, phone, photo;
    bool active = true;
    std::int64_t balance = 0;
};

struct NewAccount {
    std::string login, email, name, lastName;
    std::string password;
    std::optional<std::int64_t> referrerId;
};

struct ProfileChange {
    std::string lastName, name, secondName, phone, email;
    std::optional<std::string> photo;  // a newly saved media name
};

struct Marker {
    std::int64_t id = 0;
    std::string uid;
    std::int64_t accountId = 0;
    std::string name, photo, video;
    double scaleX = 1, scaleY = 1, positionX = 0, positionY = 0;
    bool paid = false;
    bool visible = true;
    std::string activeFrom, activeTo;
};

struct Operation {
    std::int64_t number = 0;
    std::string code, description;
    std::int64_t amount = 0;
    std::string comment;
    std::int64_t balanceAfter = 0;
    std::string date;
};

struct ReferralPayment {
    std::string date, login;
    std::int64_t amount = 0;
};

struct Letter {
    std::string kind, recipient, senderName, senderEmail, subject, message;
};

// Ledger codes: the client shows "8", "9" and "10" as credits, all others as debits.
namespace ledger {
inline constexpr const char* markerPayment = "1";
inline constexpr const char* storeCredit = "8";
inline constexpr const char* webTopUp = "9";
inline constexpr const char* referralBonus = "10";
}  // namespace ledger

enum class RegisterResult { Registered, Duplicate };
enum class PayResult { Paid, AlreadyPaid, LowBalance, UnknownMarker };
enum class TopUpState { Done, AlreadyDone, Unknown };

struct TopUpResult {
    TopUpState state = TopUpState::Unknown;
    std::int64_t balance = 0;
    std::optional<PayResult> marker;  // set when the top-up named a marker
};

// Every public operation is one transaction on a pooled connection.
class Store {
public:
    Store(const Settings& settings, MediaStore& media);

    RegisterResult Register(const NewAccount& account);
    // Nothing when the login or password is wrong.
    std::optional<Account> Login(const std::string& login, const std::string& password);
    std::optional<Account> FindAccount(std::int64_t id);
    std::optional<std::int64_t> FindAccountByLogin(const std::string& login);

    // A new session of the account: the token its cookie carries (only a digest is stored).
    std::string CreateSession(std::int64_t accountId);
    // The account of a session that has not expired; its expiry moves on with use.
    std::optional<std::int64_t> SessionAccount(std::string_view token);
    // false when there is no such account; the old photo is removed after the change is stored.
    bool ChangeProfile(std::int64_t accountId, const ProfileChange& change);
    void SetActive(std::int64_t accountId, bool active);

    // Nothing when there is no such account.
    std::optional<std::int64_t> Credit(std::int64_t accountId, std::int64_t amount, const char* code,
                                       const std::string& description, const std::string& comment);

    std::vector<Marker> Markers(std::int64_t accountId);
    std::vector<Marker> VisibleMarkers();
    std::optional<Marker> VisibleMarker(const std::string& uid);
    std::vector<Operation> Operations(std::int64_t accountId);
    std::vector<ReferralPayment> ReferralPayments(std::int64_t accountId);
    std::optional<std::string> MarkerUid(std::int64_t accountId, std::int64_t markerId);
    bool OwnsMarker(std::int64_t accountId, const std::string& uid);

    // Stores the marker (not paid) and, when `pay`, pays for it from the balance in the same transaction.
    Marker AddMarker(Marker marker, bool pay);
    PayResult PayMarker(std::int64_t accountId, const std::string& uid);
    // Deletes those of the markers that belong to the account; returns how many.
    std::size_t DeleteMarkers(std::int64_t accountId, const std::vector<std::int64_t>& markerIds);

    void SaveLetter(const Letter& letter);
    // Every media name a record refers to.
    std::unordered_set<std::string> MediaNames();

    std::string CreateTopUp(std::int64_t accountId, std::int64_t amount, const std::string& markerUid,
                            const std::string& method);
    TopUpResult CompleteTopUp(const std::string& topUpId);

private:
    std::optional<std::int64_t> CreditIn(Db& db, std::int64_t accountId, std::int64_t amount, const char* code,
                                         const std::string& description, const std::string& comment);
    PayResult PayIn(Db& db, std::int64_t accountId, const std::string& uid);

    const Settings& settings;
    MediaStore& media;
    ConnectionPool pool;
    // What an unknown login is checked against, so that it costs one hash like a wrong password.
    PasswordHash unknownLogin;
};

}  // namespace kelvo::service
