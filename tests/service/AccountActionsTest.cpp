/*
 * Drives the account side of the service through its form protocol: registration, sign-in,
 * profile, store credit, letters and the demo data. A test posts fields whose "api" entry picks
 * the action, then checks the answer text or JSON, and where the answer is not enough it looks at
 * the database or counts the media files. Many refusals are ordinary replies with a message in the
 * body, while malformed requests get an HTTP error status. Settings changed in a test take effect
 * only after Restart.
 */
#include "tests/service/ServiceFixture.h"

#include "apps/kelvo-service/Demo.h"

#include <sqlite3.h>

namespace kelvo::service::test {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// The address is sent twice, as login and as mail, so a case with a bad address is bad in both
// fields.
Fields Registration(const std::string& login, const std::string& password) {
    return {{"name", "Ив"}, {"lastName", "Ов"}, {"login", login}, {"mail", login}, {"password", password},
            {"api", "userRegistration"}};
}

TEST_F(ServiceTest, RegistrationAnswersOkOnlyForANewValidAccount) {
    struct Case {
        const char* login;
        const char* password;
        const char* answer;
    };
    // The order matters: the second case depends on the account made by the first and shows that
    // addresses are compared without regard to letter case. The password needs at least seven
    // characters, counted as characters and not bytes: "пароль" is 12 bytes in UTF-8 but only six
    // letters, so it is refused. No attempt for boris succeeds, so each of them meets its own
    // error and not the duplicate one.
    const Case cases[] = {
        {"anna@example.com", "1234567", "OK"},
        {"ANNA@example.com", "another-pass", "Пользователь с таким E-mail уже зарегистрирован"},
        {"boris@example.com", "123456", "Пароль должен быть длиннее 6 символов"},
        {"boris@example.com", "пароль", "Пароль должен быть длиннее 6 символов"},
        {"Boris <boris@example.com>", "1234567", "Некорректный E-mail"},
        {" boris@example.com", "1234567", "Некорректный E-mail"},
        {"", "1234567", "Некорректный E-mail"},
    };
    for (const auto& c : cases) {
        const auto reply = Post(Registration(c.login, c.password));
        // A refused registration is still HTTP 200; the client tells the outcomes apart by the
        // text alone.
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, c.answer) << c.login << " / " << c.password;
    }
}

TEST_F(ServiceTest, LoginAnswersTheAccountOrAnErrorRecordAndNeverThePassword) {
    const auto id = NewAccount("vera@example.com", "correct-horse");
    const auto good = nlohmann::json::parse(
        Post({{"login", "vera@example.com"}, {"password", "correct-horse"}, {"api", "userLogin"}}).body);
    EXPECT_EQ(good["ERROR_MESSAGE"], "0");
    EXPECT_EQ(good["ID"], id);
    EXPECT_EQ(good["LOGIN"], "vera@example.com");
    EXPECT_EQ(good["PASSWORD"], "");
    EXPECT_EQ(good["ACTIVE"], "Y");
    EXPECT_EQ(good["UF_BALANS"], "0");
    // The field count is fixed, so adding a field to the record, for example one that exposes more
    // of the account, makes this fail.
    EXPECT_EQ(good.size(), 12u);

    // A wrong password and an unknown login must give the same record, so the answer does not tell
    // whether the address has an account.
    for (const auto& [login, password] : {std::pair{"vera@example.com", "wrong-horse"},
                                          std::pair{"nobody@example.com", "correct-horse"}}) {
        const auto bad = nlohmann::json::parse(Post({{"login", login}, {"password", password}, {"api", "userLogin"}}).body);
        EXPECT_EQ(bad["ERROR_MESSAGE"], "1") << login;
        EXPECT_EQ(bad["ID"], "") << login;
    }
    // Reading the account again by its id goes through another action, which has to blank the
    // password just as sign-in does.
    const auto reread = nlohmann::json::parse(Post({{"user_id", id}, {"api", "userPereLogin"}}).body);
    EXPECT_EQ(reread["ID"], id);
    EXPECT_EQ(reread["PASSWORD"], "");
}

TEST_F(ServiceTest, PasswordsAreStoredAsSaltedHashes) {
    // Both accounts share one password on purpose: with equal input, only a different salt can
    // make the stored hashes differ.
    NewAccount("one@example.com", "same-password");
    NewAccount("two@example.com", "same-password");
    sqlite3* db = nullptr;
    // Opens the service's database file directly, because no answer of the protocol shows how a
    // password is stored.
    ASSERT_EQ(sqlite3_open((dataDir / "kelvo.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT password_salt, password_hash, password_iterations FROM accounts", -1, &stmt, nullptr);
    std::vector<std::string> hashes, salts;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Salt and hash are raw bytes that may contain zeros, so the length is passed explicitly.
        // The strings copy the data because SQLite's pointer is valid only until the next step.
        salts.emplace_back(static_cast<const char*>(sqlite3_column_blob(stmt, 0)), sqlite3_column_bytes(stmt, 0));
        hashes.emplace_back(static_cast<const char*>(sqlite3_column_blob(stmt, 1)), sqlite3_column_bytes(stmt, 1));
        EXPECT_EQ(sqlite3_column_int(stmt, 2), 1000);
    }
    // The statement has to go first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Guards the indexing below. It also catches a query that failed to prepare, since the loop
    // would then have read no rows.
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_NE(salts[0], salts[1]);
    EXPECT_NE(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0].find("same-password"), std::string::npos);
}

TEST_F(ServiceTest, MalformedAndUnknownRequestsAreRefusedWithAClearStatus) {
    const auto id = NewAccount("gleb@example.com");
    struct Case {
        Fields fields;
        int status;
        const char* body;
    };
    // Malformed values give 400, well-formed ones that name nothing give 404: "-5" is not an id at
    // all, while "77" is one that no account has. The whole field must fit its form, so "12; DROP
    // TABLE accounts" is not cut down to 12, and one bad entry in "5,x" refuses the list. This
    // relies on the new account not receiving the id 77.
    const Case cases[] = {
        {{{"user_id", id}}, 400, "missing field \"api\""},
        {{{"api", "dropTables"}}, 400, "unknown action \"dropTables\""},
        {{{"api", "userBalans"}}, 400, "missing field \"user_id\""},
        {{{"user_id", "12; DROP TABLE accounts"}, {"api", "userBalans"}}, 400, "malformed field \"user_id\""},
        {{{"user_id", "-5"}, {"api", "listOperation"}}, 400, "malformed field \"user_id\""},
        {{{"user_id", "77"}, {"api", "userBalans"}}, 404, "unknown account"},
        {{{"user_id", "77"}, {"api", "getReal"}}, 404, "unknown account"},
        {{{"user_id", id}, {"tid", "5,x"}, {"api", "DeleteTargets"}}, 400, "malformed field \"tid\""},
        {{{"user_id", id}, {"tid", "999"}, {"api", "GetUID"}}, 404, "unknown marker"},
        {{{"login", "gleb@example.com"}, {"api", "userLogin"}}, 400, "missing field \"password\""},
    };
    for (const auto& c : cases) {
        const auto reply = Post(c.fields);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.body, c.body);
    }
    EXPECT_EQ(Balance(id), 0);
}

TEST_F(ServiceTest, FormsOverTheLimitAreRefusedAndStoreNothing) {
    // Plain forms and uploads have separate limits, here 1024 and 64 * 1024 = 65536 bytes. They
    // are set this low so that small requests can pass them.
    settings.maxFormBytes = 1024;
    settings.maxUploadBytes = 64 * 1024;
    Restart();
    const auto id = NewAccount("hanna@example.com");

    const auto longForm = Post({{"user_id", id}, {"api", "sendMailDirector"}, {"name", "x"},
                                {"email", "hanna@example.com"}, {"message", std::string(2000, 'm')}});
    EXPECT_EQ(longForm.status, 413);
    EXPECT_EQ(longForm.body, "request too large: at most 1024 bytes");

    // The video is padded by 100000 bytes, which alone is more than the upload limit.
    const auto bigUpload = PostMultipart(MarkerForm("addTarget", Meta(id), jpegBytes, mp4Bytes + std::string(100000, 'v')));
    EXPECT_EQ(bigUpload.status, 413);
    EXPECT_EQ(bigUpload.body, "request too large: at most 65536 bytes");

    // The padding is only blanks, so the length of the meta text is what gets the form refused; a
    // multipart form does not lift the limit for its text.
    const auto longMeta = PostMultipart(MarkerForm("addTarget", Meta(id) + std::string(2000, ' ')));
    EXPECT_EQ(longMeta.status, 413);

    // Neither a marker record nor a media file may remain from the refused uploads.
    EXPECT_EQ(Post({{"user_id", id}, {"api", "getReal"}}).body, "[]");
    EXPECT_EQ(MediaFileCount(), 0u);
}

TEST_F(ServiceTest, StoreCreditIsASetting) {
    const auto id = NewAccount("ivan@example.com");
    // With the setting off the request is answered with a text and the balance stays at 0; it is
    // not an HTTP error.
    EXPECT_EQ(Post({{"user_id", id}, {"api", "userSetBalans"}}).body, "store credit is off");
    EXPECT_EQ(Balance(id), 0);

    settings.storeCredit = true;
    Restart();
    EXPECT_EQ(Post({{"user_id", id}, {"api", "userSetBalans"}}).body, "ok");
    EXPECT_EQ(Balance(id), 149);
    // The credit is also entered in the history as one operation. Its amount and the balance after
    // it are both 149, because the account started from 0.
    const auto operations = Operations(id);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0]["color"], "8");
    EXPECT_EQ(operations[0]["summ"], "149");
    EXPECT_EQ(operations[0]["ostatok"], "149");
}

TEST_F(ServiceTest, ProfileEditKeepsThePhotoAsMediaAndGetUserShowsOnlyPublicFields) {
    const auto id = NewAccount("kira@example.com");
    // Sends the complete profile form and varies only the address and the photo, so each answer
    // below depends on those two.
    auto edit = [&](const std::string& mail, const std::string& photo) {
        httplib::MultipartFormDataItems items = {{"api", "editProfile", "", ""}, {"user_id", id, "", ""},
                                                 {"fam", "Петрова", "", ""},     {"name", "Кира", "", ""},
                                                 {"otch", "Ивановна", "", ""},   {"phone", "+7 900", "", ""},
                                                 {"mail", mail, "", ""}};
        // The name and type always claim a JPEG, even when the bytes are a PNG or plain text. The
        // PNG is accepted below, so the content decides and not the label.
        items.push_back({"file2", photo, "img.jpg", "image/jpg"});
        return PostMultipart(items).body;
    };
    EXPECT_EQ(edit("kira@example.com", "not a picture"), "Фото должно быть в формате JPEG или PNG");
    // The photo is valid this time and only the address is wrong. The file count of 0 below shows
    // that a refused edit leaves no photo behind.
    EXPECT_EQ(edit("kira at example", pngBytes), "Некорректный E-mail");
    EXPECT_EQ(MediaFileCount(), 0u);
    EXPECT_EQ(edit("kira@example.com", pngBytes), "ok");

    const auto account = nlohmann::json::parse(Post({{"user_id", id}, {"api", "userPereLogin"}}).body);
    EXPECT_EQ(account["LAST_NAME"], "Петрова");
    EXPECT_EQ(account["SECOND_NAME"], "Ивановна");
    EXPECT_EQ(account["PERSONAL_PHONE"], "+7 900");
    const auto photoUrl = account["PERSONAL_PHOTO"].get<std::string>();
    const auto origin = server->ListenUrl();
    // The photo comes back as a full URL. It must begin with the service's own origin, which is
    // then cut off because the request takes a path.
    ASSERT_EQ(photoUrl.rfind(origin + "/media/", 0), 0u) << photoUrl;
    EXPECT_EQ(Get(photoUrl.substr(origin.size())).body, pngBytes);

    EXPECT_EQ(edit("kira@example.com", jpegBytes), "ok");
    EXPECT_EQ(MediaFileCount(), 1u);  // the old photo is gone

    const auto user = nlohmann::json::parse(Post({{"user_id", id}, {"api", "getUser"}}).body);
    EXPECT_EQ(user["LOGIN"], "kira@example.com");
    EXPECT_EQ(user["NAME"], "Кира");
    // Private fields stay in the record but are empty, so the shape is the same as for sign-in.
    EXPECT_EQ(user["PASSWORD"], "");
    EXPECT_EQ(user["UF_BALANS"], "");
    EXPECT_EQ(user["EMAIL"], "");
    EXPECT_EQ(user["PERSONAL_PHONE"], "");
    // An unknown id gives a record with an empty login here, unlike the balance request, which
    // answers 404 "unknown account".
    EXPECT_EQ(nlohmann::json::parse(Post({{"user_id", "12345"}, {"api", "getUser"}}).body)["LOGIN"], "");
}

TEST_F(ServiceTest, LettersGoToTheOutboxOnlyWhenTheyCanBeSent) {
    struct Case {
        Fields fields;
        const char* answer;
    };
    // In the fourth case sender and message are both empty and the answer names the sender, which
    // fixes the order of the checks.
    const Case cases[] = {
        {{{"mailto", "support@kelvo.test"}, {"caption", "Заявка"}, {"message", "от: Ян"}, {"api", "sendMail"}}, "sn"},
        {{{"mailto", "support"}, {"caption", "Заявка"}, {"message", "от: Ян"}, {"api", "sendMail"}},
         "invalid recipient address"},
        {{{"api", "sendMailDirector"}, {"name", "Ян"}, {"email", "yan@example.com"}, {"message", "Привет"}}, "sn"},
        {{{"api", "sendMailDirector"}, {"name", ""}, {"email", ""}, {"message", ""}}, "invalid sender address"},
        {{{"api", "sendMailDirector"}, {"name", "Ян"}, {"email", "yan@example.com"}, {"message", ""}}, "empty message"},
    };
    for (const auto& c : cases) EXPECT_EQ(Post(c.fields).body, c.answer);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dataDir / "kelvo.sqlite3").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    // The outbox is read in order of insertion, so the letters can be compared as one list. Only
    // the two cases answered "sn" may appear: the three refused ones must leave no row.
    sqlite3_prepare_v2(db, "SELECT kind, message FROM outbox ORDER BY id", -1, &stmt, nullptr);
    std::vector<std::string> letters;
    while (sqlite3_step(stmt) == SQLITE_ROW)
        letters.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) + ":" +
                          reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    EXPECT_EQ(letters, (std::vector<std::string>{"support:от: Ян", "director:Привет"}));
}

TEST_F(ServiceTest, EnableAnswersTheSwitchSetting) {
    EXPECT_EQ(Post({{"api", "enable"}}).body, "0");
    settings.enableSwitch = "1";
    Restart();
    EXPECT_EQ(Post({{"api", "enable"}}).body, "1");
}

TEST_F(ServiceTest, DemoDataCoversSignInBranchesAndSurvivesARestart) {
    // The demo data is added when the service starts with this setting, so the flag has to be set
    // before Restart.
    settings.demo = true;
    Restart();
    Restart();  // the second start finds the demo data and adds nothing
    auto login = [&](const char* who) {
        return nlohmann::json::parse(SignIn(who, demoPassword).body);
    };
    const auto demo = login(demoLogin);
    ASSERT_EQ(demo["ERROR_MESSAGE"], "0");
    // Two markers, not four, is what proves that the second start added nothing. The first has an
    // empty term, as a paid marker has, and the second still carries "1".
    const auto markers = Markers(demo["ID"]);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0]["target_term"], "");
    EXPECT_EQ(markers[1]["target_term"], "1");
    EXPECT_EQ(demo["UF_BALANS"], "861");  // 1000 − 149 + 10 referral share

    const auto referrals = nlohmann::json::parse(Post({{"user_id", demo["ID"]}, {"api", "refListOperation"}}).body);
    ASSERT_EQ(referrals.size(), 1u);
    EXPECT_EQ(referrals[0]["reflogin"], demoFriendLogin);
    EXPECT_EQ(Post({{"user_id", demo["ID"]}, {"api", "reflink"}}).body,
              server->ListenUrl() + "/register?ref=" + demo["ID"].get<std::string>());

    EXPECT_EQ(login(demoFriendLogin)["UF_BALANS"], "100");
    // A blocked account with the right password gets error "0" but an empty id, while a wrong
    // password gives error "1". A client must look at both fields to tell the cases apart.
    const auto blocked = login(demoBlockedLogin);
    EXPECT_EQ(blocked["ERROR_MESSAGE"], "0");
    EXPECT_EQ(blocked["ID"], "");
}

}  // namespace
}  // namespace kelvo::service::test
