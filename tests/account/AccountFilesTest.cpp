/*
 * Checks what the account files and the credential store hold after writing, signing in, signing
 * out and taking over an old password file. The fixture gives each test its own folder and
 * in-memory store, and the tests compare the raw contents on disk with what the readers return.
 * Saved text is kept as typed and cleaned only when it is read, so both sides are checked.
 */
#include <gtest/gtest.h>

#include "account/AccountFiles.h"
#include "platform/os/Files.h"
#include "tests/account/TempFolder.h"

namespace kelvo::account {
namespace {

// A store that no keyring backs: nothing is kept.
class NoStore final : public CredentialStore {
public:
    bool IsAvailable() override { return false; }
    bool Save(std::string_view, std::string_view) override { return false; }
    std::optional<std::string> Load(std::string_view) override { return std::nullopt; }
    void Remove(std::string_view) override {}
};

class AccountFilesTest : public ::testing::Test {
protected:
    test::TempFolder folder;
    MemoryCredentialStore store;
    // Must stay below folder and store: members are built in declaration order, and this one is
    // constructed from both.
    AccountFiles files{folder.path, store};
};

TEST_F(AccountFilesTest, FilesSitDirectlyInTheDataFolder) {
    EXPECT_EQ(files.AccountPath(), folder.path / "akkdata.akk");
    EXPECT_EQ(files.LoginPath(), folder.path / "akklogin.akk");
    EXPECT_EQ(files.LegacyPasswordPath(), folder.path / "akkpassword.akk");
}

TEST_F(AccountFilesTest, ServiceFormAndSerializerFormReadAlike) {
    // The blanks around the colons and the line breaks differ from the ToJson form written below;
    // both must parse to the same account.
    const std::string service = "{\n  \"UF_BALANS\" : \"10\",\n  \"ID\" : \"31\",\n  \"LOGIN\" : \"a@b.ru\"\n}";
    ASSERT_TRUE(files.WriteAccountText(service));
    // Writing adds one line feed after the given text, whichever form it has.
    EXPECT_EQ(Files::ReadText(files.AccountPath()), service + "\n");
    auto account = files.SignedInAccount();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->ID, "31");

    account->UF_BALANS = "159";
    ASSERT_TRUE(files.WriteAccount(*account));
    EXPECT_EQ(Files::ReadText(files.AccountPath()), ToJson(*account) + "\n");
    const auto again = files.SignedInAccount();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->ID, "31");
    EXPECT_EQ(again->LOGIN, "a@b.ru");
    EXPECT_EQ(again->UF_BALANS, "159");
}

TEST_F(AccountFilesTest, AbsentEmptyIdAndBrokenFiles) {
    EXPECT_FALSE(files.AccountFileExists());
    EXPECT_FALSE(files.ReadAccount());
    EXPECT_FALSE(files.SignedInAccount());

    // An empty ID still reads as an account, but SignedInAccount refuses it, so being signed in
    // depends on the ID and not on the file's presence.
    files.WriteAccountText(R"({"ID":"","LOGIN":"x"})");
    EXPECT_TRUE(files.AccountFileExists());
    EXPECT_TRUE(files.ReadAccount());
    EXPECT_FALSE(files.SignedInAccount());

    // The file exists but cannot be parsed, so both readers come back empty while the existence
    // check stays true.
    files.WriteAccountText("not json");
    EXPECT_TRUE(files.AccountFileExists());
    EXPECT_FALSE(files.ReadAccount());
    EXPECT_FALSE(files.SignedInAccount());

    files.DeleteAccount();
    EXPECT_FALSE(files.AccountFileExists());
}

TEST_F(AccountFilesTest, SignInIsSavedAndReadCleaned) {
    files.WriteAccountText(R"({"ID":"1"})");
    // The leading blank in the login and the blank and tab in the password are there to show that
    // saving leaves them alone.
    files.SaveSignIn(" ivan@mail.ru", "pa ss\tword");
    EXPECT_EQ(Files::ReadText(files.LoginPath()), " ivan@mail.ru\n");
    EXPECT_FALSE(Files::Exists(files.LegacyPasswordPath()));  // never a plain password file
    EXPECT_EQ(store.Load("password"), "pa ss\tword");

    files.DeleteAccount();  // sign-out keeps the login and password
    const auto saved = files.ReadSignIn();
    EXPECT_EQ(saved.login, "ivan@mail.ru");
    // Cleaned on reading: "pa ss\tword" loses its blank and its tab.
    EXPECT_EQ(saved.password, "password");
}

TEST_F(AccountFilesTest, LegacyPasswordFileMovesIntoTheStoreOnce) {
    Files::WriteAtomic(files.LegacyPasswordPath(), "old pass\r\n");
    EXPECT_EQ(files.ReadSignIn().password, "oldpass");
    EXPECT_FALSE(Files::Exists(files.LegacyPasswordPath()));
    // The old file's text moves over unchanged, line ending included; only the value returned by
    // ReadSignIn is cleaned.
    EXPECT_EQ(store.Load("password"), "old pass\r\n");
    EXPECT_EQ(files.ReadSignIn().password, "oldpass");  // now from the store
}

TEST(AccountFilesWithoutStore, PasswordIsNotKeptAndLegacyFileStillGoes) {
    test::TempFolder folder;
    NoStore none;
    AccountFiles files{folder.path, none};
    files.SaveSignIn("ivan@mail.ru", "secret77");
    EXPECT_EQ(files.ReadSignIn().login, "ivan@mail.ru");
    EXPECT_EQ(files.ReadSignIn().password, "");
    // Looks through each file in the folder rather than the known paths, so a password written
    // under an unexpected name is found too.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        EXPECT_EQ(Files::ReadText(entry.path())->find("secret77"), std::string::npos) << entry.path();

    Files::WriteAtomic(files.LegacyPasswordPath(), "legacy12");
    EXPECT_EQ(files.ReadSignIn().password, "legacy12");  // prefilled this once
    EXPECT_FALSE(Files::Exists(files.LegacyPasswordPath()));
    // The first read deleted the file and the store kept nothing, so there is no source left.
    EXPECT_EQ(files.ReadSignIn().password, "");
}

TEST(CleanSavedText, RemovesBlanksAnywhere) {
    EXPECT_EQ(CleanSavedText(" a b\tc\r\nd \n"), "abcd");
    // The no-break space is not among the blank, tab, carriage return and line feed that are
    // removed.
    EXPECT_EQ(CleanSavedText("Иван\u00a0"), "Иван\u00a0");  // only the four characters go
}

}  // namespace
}  // namespace kelvo::account
