/*
 * Follows a web top-up from its link to the account's balance. A link has to pass checks on key,
 * account, amount and marker before the page offers a payment value, and posting that value to the
 * demo provider settles the payment once. The tests cover refused links, escaping of what the link
 * carries, a payment that also pays for a marker, and the share a referrer receives.
 */
#include "tests/service/ServiceFixture.h"

namespace kelvo::service::test {
namespace {

TEST_F(ServiceTest, TopUpPageRefusesBadLinks) {
    const auto id = NewAccount("fedor@example.com");
    const auto key = settings.publicKey;
    struct Case {
        std::string query;
        int status;
        const char* text;
    };
    // Most rows spoil one field of a good link, so the text shows which check refused it. A wrong
    // or absent key gives 403, an unknown account or marker 404, and an unusable amount or request
    // 400.
    const Case cases[] = {
        {"api=api&public_key=ffffffffffffffffffffffffffffffff!!&user_id=" + id + "&pay=card&summ=149&uid=", 403,
         "Неверный ключ магазина"},
        {"api=api&user_id=" + id + "&pay=card&summ=149&uid=", 403, "Неверный ключ магазина"},
        {"api=api&public_key=" + key + "&user_id=4242&pay=card&summ=149&uid=", 404, "Пользователь не найден"},
        {"api=api&public_key=" + key + "&user_id=" + id + "&pay=card&summ=-5&uid=", 400, "Неверная сумма"},
        {"api=api&public_key=" + key + "&user_id=" + id + "&pay=card&summ=0&uid=", 400, "Неверная сумма"},
        {"api=api&public_key=" + key + "&user_id=" + id + "&pay=card&summ=abc&uid=", 400, "Неверная сумма"},
        {"api=api&public_key=" + key + "&user_id=" + id + "&pay=card&summ=149&uid=nope", 404, "Маркер не найден"},
        {"api=other", 400, "Неизвестный запрос"},
    };
    for (const auto& c : cases) {
        const auto page = Get("/api/api.php?" + c.query);
        EXPECT_EQ(page.status, c.status) << c.query;
        EXPECT_NE(page.body.find(c.text), std::string::npos) << c.query;
    }
    // None of the refused links may have credited anything.
    EXPECT_EQ(Balance(id), 0);
}

TEST_F(ServiceTest, TopUpPageEscapesWhatTheLinkCarries) {
    const auto id = NewAccount("zoya@example.com");
    const auto page = Get("/api/api.php?api=api&public_key=" + settings.publicKey + "&user_id=" + id +
                          "&pay=%3Cscript%3Ealert(1)%3C/script%3E&summ=10&uid=");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.body.find("<script>"), std::string::npos);
    // The link's %3C and %3E decode to angle brackets. This check is needed beside the one above,
    // which would also pass if the page left the value out altogether.
    EXPECT_NE(page.body.find("&lt;script&gt;"), std::string::npos);
}

TEST_F(ServiceTest, DemoPaymentCreditsOnceAndPaysTheNamedMarker) {
    const auto id = NewAccount("yana@example.com");
    const auto [markerId, uid] = AddMarker(id);
    const auto page = Get("/api/api.php?api=api&public_key=" + settings.publicKey + "&user_id=" + id +
                          "&pay=card&summ=149&uid=" + uid);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("Сумма: 149 Р"), std::string::npos);
    const auto at = page.body.find("name=\"payment\" value=\"");
    ASSERT_NE(at, std::string::npos);
    // Taken from the page by hand, as TopUp does it, because the same payment value is posted a
    // second time below.
    const httplib::Params pay{{"payment", page.body.substr(at + 22, 32)}};

    auto done = client->Post("/pay/demo", pay);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, 200);
    EXPECT_NE(done->body.find("Маркер оплачен"), std::string::npos);
    // The 149 paid in go straight to the marker: 0 + 149 - 149 = 0. The marker's "target_term",
    // uploaded as "1", is empty once it is paid.
    EXPECT_EQ(Balance(id), 0);
    EXPECT_EQ(Markers(id)[0]["target_term"], "");

    // The payment value works once. A repeat is a conflict and an unknown value is not found; had
    // the repeat been credited, the balance below would be 149.
    auto again = client->Post("/pay/demo", pay);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
    auto unknown = client->Post("/pay/demo", httplib::Params{{"payment", "0000"}});
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(Balance(id), 0);

    const auto operations = Operations(id);
    // Both entries stem from the first post; the repeated and the unknown payment added none.
    ASSERT_EQ(operations.size(), 2u);
    EXPECT_EQ(operations[0]["color"], "9");
    EXPECT_EQ(operations[0]["summ"], "149");
    EXPECT_EQ(operations[1]["color"], "1");
}

TEST_F(ServiceTest, TopUpsOfAReferredAccountPayTheReferrerItsShare) {
    const auto referrer = NewAccount("elena@example.com");
    const auto link = Post({{"user_id", referrer}, {"api", "reflink"}}).body;
    // The link is a full address, but the client is already bound to the server, so the listen
    // address is cut off its front and only the path is requested.
    const auto page = Get(link.substr(server->ListenUrl().size()));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("name=\"ref\" value=\"" + referrer + "\""), std::string::npos);

    EXPECT_EQ(Post({{"name", "Д"}, {"lastName", "Е"}, {"login", "dima@example.com"}, {"mail", "dima@example.com"},
                    {"password", "password7"}, {"api", "userRegistration"}, {"ref", referrer}})
                  .body,
              "OK");
    // This stays a JSON value and converts to a string wherever an ID is expected.
    const auto referred = nlohmann::json::parse(SignIn("dima@example.com", "password7").body)["ID"];
    TopUp(referred, 500);

    // The share is a tenth: 500 topped up by the referred account brings the referrer 50.
    EXPECT_EQ(Balance(referrer), 50);
    const auto payments = nlohmann::json::parse(Post({{"user_id", referrer}, {"api", "refListOperation"}}).body);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0]["reflogin"], "dima@example.com");
    EXPECT_EQ(payments[0]["summ"], "50");
    EXPECT_EQ(Operations(referrer)[0]["color"], "10");
    // The share runs one way, so the account that paid has no referral payments of its own.
    EXPECT_EQ(Post({{"user_id", referred}, {"api", "refListOperation"}}).body, "[]");
}

}  // namespace
}  // namespace kelvo::service::test
