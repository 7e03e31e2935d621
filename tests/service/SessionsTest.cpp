// Who may act for an account: only a request whose session cookie belongs to it, and never a
// blocked one. Public actions stay public.
#include "tests/service/ServiceFixture.h"

#include "apps/kelvo-service/Records.h"
#include "apps/kelvo-service/Secrets.h"
#include "apps/kelvo-service/Sqlite.h"

namespace kelvo::service::test {
namespace {

// The table below drives two tests, one with a wrong session and one with a blocked account. Both
// expect the answer given for an unknown account, so a refusal does not reveal whether the ID
// exists.
class SessionsTest : public ServiceTest {
protected:
    // Every action that names its caller, with the answer it gives for an unknown account.
    struct Case {
        const char* api;
        int status;
        std::string body;
    };
    // The order matters, because a test runs the whole table against one marker: GetUID and
    // PayTargets need it, so DeleteTargets comes after them.
    std::vector<Case> Cases() const {
        return {{"userBalans", 404, "unknown account"},
                {"userSetBalans", 404, "unknown account"},
                {"getReal", 404, "unknown account"},
                {"listOperation", 404, "unknown account"},
                {"refListOperation", 404, "unknown account"},
                {"reflink", 404, "unknown account"},
                {"GetUID", 404, "unknown account"},
                {"PayTargets", 404, "unknown account"},
                {"DeleteTargets", 404, "unknown account"},
                {"userPereLogin", 200, Records::AccountError("1")}};
    }
    // The form of an action for the account `id` (marker fields taken from its marker).
    Fields Form(const char* api, const std::string& id, const std::pair<std::string, std::string>& marker) const {
        // The pair is what AddMarker returns: marker ID first, target UID second. PayTargets
        // expects the UID in "tid" and the others the marker ID; actions that concern no marker
        // are sent the field as well.
        return {{"api", api}, {"user_id", id}, {"tid", std::string(api) == "PayTargets" ? marker.second : marker.first}};
    }
    void Block(const std::string& id) const {
        // Writes to the database behind the running server, without a restart and without touching
        // the account's sessions. The ID goes into the SQL as text, so it has to be a plain
        // number.
        Db(dataDir / "kelvo.sqlite3").Exec(("UPDATE accounts SET active = 0 WHERE id = " + id).c_str());
    }
};

TEST_F(SessionsTest, AnotherAccountsIdIsAnsweredAsAnUnknownAccount) {
    const auto owner = NewAccount("owner@example.com");
    const auto intruder = NewAccount("intruder@example.com");
    settings.storeCredit = true;
    Restart();  // sessions live in the database: they outlast a restart
    const auto marker = AddMarker(owner);
    TopUp(owner, 300);
    const std::string intruderSession = SessionOf(intruder);
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.api);
        const Fields form = Form(c.api, owner, marker);
        // The intruder's cookie is a valid session of the wrong account, while the empty string
        // makes CookieFor send no header at all.
        for (const std::string& cookie : {intruderSession, std::string()}) {
            const std::string kept = SessionOf(owner);
            SessionOf(owner) = cookie;  // the owner's ID with the intruder's session, or with none
            const Reply reply = Post(form);
            // Restored before the next request, since the owner's own post after the loop needs
            // it.
            SessionOf(owner) = kept;
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.body, c.body);
        }
        // The same form now succeeds, which shows that the session caused the refusals and not a
        // faulty form. It runs last because it may use up the marker.
        EXPECT_NE(Post(form).body, c.body) << "the owner's own session is served";
    }
    EXPECT_EQ(Markers(owner).size(), 0u) << "the owner deleted the marker last";
    // In table order the store credit comes first, 300 + 149 = 449, and PayTargets then takes 149,
    // leaving 300. An extra credit from a refused request would show up here.
    EXPECT_EQ(Balance(owner), 300 - 149 + 149);  // paid by the owner, credited once by the store

    // Uploads and profile edits name the account in other fields.
    SessionOf(owner) = SessionOf(intruder);
    // The owner's entry holds the intruder's cookie from here to the end of the test. CookieFor
    // finds it through the ID inside "meta" for this upload and through the "user_id" part for the
    // profile.
    EXPECT_EQ(PostMultipart(MarkerForm("addTargetAndPay", Meta(owner))).body, bom + "1");
    httplib::MultipartFormDataItems profile = {{"api", "editProfile", "", ""}, {"user_id", owner, "", ""},
                                               {"fam", "X", "", ""},          {"name", "Y", "", ""},
                                               {"otch", "", "", ""},          {"phone", "", "", ""},
                                               {"mail", "", "", ""},          {"file2", "", "img.jpg", "image/jpg"}};
    EXPECT_EQ(PostMultipart(profile).body, "Пользователь не найден");
    // getUser stays public.
    EXPECT_EQ(nlohmann::json::parse(Post({{"user_id", owner}, {"api", "getUser"}}).body)["LOGIN"], "owner@example.com");
}

TEST_F(SessionsTest, SignInAndRegistrationSetALongLivedHttpOnlyStrictCookie) {
    // Posted by hand because NewAccount drops the registration's own reply, and its cookie is
    // needed below.
    Reply registered = Post({{"name", "Н"}, {"lastName", "Ф"}, {"login", "new@example.com"}, {"mail", "new@example.com"},
                             {"password", "password7"}, {"api", "userRegistration"}});
    ASSERT_EQ(registered.body, "OK");
    const Reply signedIn = SignIn("new@example.com", "password7");
    for (const Reply& reply : {registered, signedIn}) {
        EXPECT_TRUE(reply.setCookie.starts_with("kelvo_session=")) << reply.setCookie;
        // 31536000 seconds is 365 days of 86400 seconds.
        for (const char* attribute : {"; Path=/", "; Max-Age=31536000", "; HttpOnly", "; SameSite=Strict"})
            EXPECT_NE(reply.setCookie.find(attribute), std::string::npos) << attribute;
        EXPECT_EQ(reply.setCookie.find("Secure"), std::string::npos) << "plain http carries no Secure cookie";
    }
    // Signing in opens a second session and does not end the first, as the balance request with
    // the registration's cookie shows.
    EXPECT_NE(registered.setCookie, signedIn.setCookie);
    const auto id = nlohmann::json::parse(signedIn.body)["ID"].get<std::string>();
    // The registration's own session works as well.
    SessionOf(id) = registered.setCookie.substr(0, registered.setCookie.find(';'));
    EXPECT_EQ(Post({{"user_id", id}, {"api", "userBalans"}}).body, "0");
    // A wrong password sets none.
    EXPECT_EQ(Post({{"login", "new@example.com"}, {"password", "wrong-one"}, {"api", "userLogin"}}).setCookie, "");

    // The scheme of the public address decides on the Secure attribute. The server itself still
    // speaks plain HTTP on loopback, so the same client can sign in.
    settings.baseUrl = "https://kelvo.example";
    Restart();
    EXPECT_NE(SignIn("new@example.com", "password7").setCookie.find("; Secure"), std::string::npos);
}

// A session in use is renewed: its cookie comes back with its full lifetime, and the service
// keeps it a year from then. One past its expiry serves nothing.
TEST_F(SessionsTest, ASessionInUseIsRenewedAndAnExpiredOneServesNothing) {
    const auto id = NewAccount("renewed@example.com");
    const std::string cookie = SessionOf(id);
    const std::string digest = Sha256Hex(cookie.substr(cookie.find('=') + 1));
    Db db(dataDir / "kelvo.sqlite3");
    const auto expiresIn = [&] {
        auto row = db.Prepare("SELECT expires - strftime('%s', 'now') FROM sessions WHERE token_hash = ?");
        return row.Bind(1, digest).Step() ? row.Int(0) : -1;
    };
    const auto expireIn = [&](std::int64_t seconds) {
        db.Prepare("UPDATE sessions SET expires = strftime('%s', 'now') + ? WHERE token_hash = ?")
            .Bind(1, seconds)
            .Bind(2, digest)
            .Run();
    };
    const Fields balance = {{"user_id", id}, {"api", "userBalans"}};

    expireIn(60);  // a session last used almost a year ago
    const Reply used = Post(balance);
    EXPECT_EQ(used.body, "0");
    EXPECT_TRUE(used.setCookie.starts_with(cookie + ";")) << used.setCookie;
    EXPECT_NE(used.setCookie.find("; Max-Age=31536000"), std::string::npos) << used.setCookie;
    EXPECT_GT(expiresIn(), 364 * 86400);

    expireIn(-1);
    const Reply expired = Post(balance);
    EXPECT_EQ(expired.status, 404);
    EXPECT_EQ(expired.body, "unknown account");
    EXPECT_EQ(expired.setCookie, "");
}

TEST_F(SessionsTest, ABlockedAccountIsRefusedOnEveryAction) {
    const auto id = NewAccount("blocked-later@example.com");
    // The marker has to exist before the block, because a blocked account can no longer upload
    // one.
    const auto marker = AddMarker(id);
    Block(id);
    for (const Case& c : Cases()) {
        // The cookie from NewAccount is still sent, so it is the account's state that is refused
        // and not a missing session.
        const Reply reply = Post(Form(c.api, id, marker));
        EXPECT_EQ(reply.status, c.status) << c.api;
        EXPECT_EQ(reply.body, c.body) << c.api;
    }
    EXPECT_EQ(PostMultipart(MarkerForm("addTarget", Meta(id))).body, bom + "1");
    // Even the right password yields an answer with an empty ID.
    EXPECT_EQ(nlohmann::json::parse(SignIn("blocked-later@example.com", "secret-7").body)["ID"], "");
}

TEST_F(SessionsTest, WithoutTheDemoProviderTheTopUpPageCreditsNothing) {
    const auto id = NewAccount("nopay@example.com");
    // The account is made first and survives the restart in the database; only the payment
    // provider changes.
    settings.demoPayments = false;
    Restart();
    const auto page = Get("/api/api.php?api=api&public_key=" + settings.publicKey + "&user_id=" + id +
                          "&pay=card&summ=500&uid=");
    EXPECT_EQ(page.status, 503);
    EXPECT_NE(page.body.find("Платёжная система не подключена"), std::string::npos) << page.body;
    EXPECT_EQ(page.body.find("name=\"payment\""), std::string::npos);
    // Going round the page does not help either: the made-up payment gets 503, not the 404 that an
    // unknown one gets while the provider is on.
    auto paid = client->Post("/pay/demo", httplib::Params{{"payment", std::string(32, '0')}});
    ASSERT_TRUE(paid);
    EXPECT_EQ(paid->status, 503);
    EXPECT_EQ(Balance(id), 0);
}

}  // namespace
}  // namespace kelvo::service::test
