#pragma once
// The account files in the persistent data folder: "/akkdata.akk" (the signed-in account, one
// QueryJson text and a line break; its presence is the signed-in flag) and "/akklogin.akk" (the
// login of the last sign-in). The password of the last sign-in is kept in the protected
// credential store, never in a file; where no store is running it is not kept at all.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "account/Parsed.h"
#include "account/Records.h"
#include "platform/os/CredentialStore.h"

namespace kelvo::account {

// The login and password to prefill the sign-in form with; empty when none was saved.
struct SavedSignIn {
    std::string login;
    std::string password;
};

// Removes every space, carriage return, line feed and tab, wherever it is.
std::string CleanSavedText(std::string_view text);

class AccountFiles {
public:
    // Files in the given folder (by default the persistent data folder); the password in the
    // given store (by default the store in use).
    AccountFiles();
    AccountFiles(std::filesystem::path folder, CredentialStore& store);

    bool AccountFileExists() const;
    // Something that is not a readable file (a folder, say) stands where the account file goes.
    bool AccountFileUnreadable() const;
    // The account file as a record; an error when it is absent or not a JSON object.
    Parsed<QueryJson> ReadAccount() const;
    // The account when the file exists, reads and has a non-empty ID.
    std::optional<QueryJson> SignedInAccount() const;
    // Sign-in and profile re-read: the answer exactly as received, then a line break.
    bool WriteAccountText(std::string_view answer) const;
    // Balance refresh: the record serialized, then a line break.
    bool WriteAccount(const QueryJson& account) const;
    // Sign-out: the account file and the services' cookies go; the saved login and password stay.
    void DeleteAccount() const;

    // After a successful sign-in.
    void SaveSignIn(std::string_view login, std::string_view password) const;
    // At start-up: the cleaned login and password. A plain password file left by an older
    // installation is moved into the store and deleted here (deleted even when no store runs).
    SavedSignIn ReadSignIn() const;

    const std::filesystem::path& AccountPath() const { return accountPath; }
    const std::filesystem::path& LoginPath() const { return loginPath; }
    const std::filesystem::path& LegacyPasswordPath() const { return legacyPasswordPath; }

private:
    std::filesystem::path accountPath, loginPath, legacyPasswordPath;
    CredentialStore& store;
};

}  // namespace kelvo::account
