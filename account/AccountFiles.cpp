/*
 * Keeps the signed-in account and the last login as small text files, and the last password in a
 * credential store. The three paths are fixed at construction; both account writers meet in
 * WriteAccountText, and SignedInAccount builds on ReadAccount. The class caches no content, so a
 * read goes back to the file or the store and sees what the last write or deletion left there.
 */
#include "account/AccountFiles.h"

#include "account/Answers.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/os/Files.h"

namespace kelvo::account {
namespace {

constexpr std::string_view passwordKey = "password";

// The folder path followed directly by the file name, as the files have always been named.
std::filesystem::path InFolder(const std::filesystem::path& folder, std::string_view name) {
    // Joined as text because the names begin with "/": the path operator / would take such a name
    // as rooted and drop the folder. "/data" and "/akkdata.akk" give "/data/akkdata.akk".
    return std::filesystem::path(folder.string() + std::string(name));
}

}  // namespace

std::string CleanSavedText(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\r' && c != '\n' && c != '\t') clean += c;
    return clean;
}

AccountFiles::AccountFiles() : AccountFiles(Files::DataFolder(), Credentials()) {}

AccountFiles::AccountFiles(std::filesystem::path folder, CredentialStore& store)
    : accountPath(InFolder(folder, "/akkdata.akk")),
      loginPath(InFolder(folder, "/akklogin.akk")),
      legacyPasswordPath(InFolder(folder, "/akkpassword.akk")),
      store(store) {}

bool AccountFiles::AccountFileExists() const { return Files::Exists(accountPath); }

bool AccountFiles::AccountFileUnreadable() const {
    std::error_code error;
    // symlink_status looks at the link itself, so a link that leads nowhere still counts as
    // present. With nothing there at all, the test ends before the read and the result is false.
    return std::filesystem::exists(std::filesystem::symlink_status(accountPath, error)) && !Files::ReadText(accountPath);
}

Parsed<QueryJson> AccountFiles::ReadAccount() const {
    const auto text = Files::ReadText(accountPath);
    if (!text) return Parsed<QueryJson>::Failure("no account file");
    return account::ReadAccount(*text);
}

std::optional<QueryJson> AccountFiles::SignedInAccount() const {
    auto account = ReadAccount();
    // The order matters: the ID may be looked at only once a value is known to be there.
    if (!account || account->ID.empty()) return std::nullopt;
    return std::move(*account);
}

bool AccountFiles::WriteAccountText(std::string_view answer) const {
    std::string content(answer);
    content += '\n';
    return Files::WriteAtomic(accountPath, content);
}

bool AccountFiles::WriteAccount(const QueryJson& account) const { return WriteAccountText(ToJson(account)); }

void AccountFiles::DeleteAccount() const {
    Files::Delete(accountPath);
    Http().ForgetCookies();  // the session ends with the sign-out
}

void AccountFiles::SaveSignIn(std::string_view login, std::string_view password) const {
    std::string content(login);
    content += '\n';
    if (!Files::WriteAtomic(loginPath, content)) Log::Error("The login could not be saved");
    // Without a running store the password is not kept: it is never written in the clear.
    if (store.IsAvailable() && !store.Save(passwordKey, password)) Log::Error("The password could not be saved");
}

SavedSignIn AccountFiles::ReadSignIn() const {
    SavedSignIn saved;
    if (auto login = Files::ReadText(loginPath)) saved.login = CleanSavedText(*login);
    // A file from an older installation wins over the store. The store receives its text
    // uncleaned, which is why the branch that loads the password cleans it as well.
    if (auto legacy = Files::ReadText(legacyPasswordPath)) {
        if (store.IsAvailable()) store.Save(passwordKey, *legacy);
        Files::Delete(legacyPasswordPath);
        saved.password = CleanSavedText(*legacy);
    } else if (auto password = store.Load(passwordKey)) {
        saved.password = CleanSavedText(*password);
    }
    return saved;
}

}  // namespace kelvo::account
