/*
 * Runs a real server inside the test process and talks to it over loopback HTTP, so tests judge
 * whole responses. SetUp fills the settings and Restart brings up the server and a client on its
 * port; TearDown takes both down again. Form requests look up the account they name in the session
 * map, which SignIn fills, so an account has to sign in before requests for it carry a cookie. The
 * account, marker and payment helpers are built from those requests and read their results out of
 * the reply bodies.
 */
#include "tests/service/ServiceFixture.h"

#include <atomic>
#include <random>
#include <thread>

namespace kelvo::service::test {

void ServiceTest::SetUp() {
    std::random_device seed;
    // The random number keeps test processes that run side by side out of each other's folders.
    dataDir = std::filesystem::temp_directory_path() / ("kelvo-service-test-" + std::to_string(seed()));
    // Port 0 lets the system pick a free port. The setting stays 0, so the real port has to be
    // taken from Start or Current, and it may change with each restart.
    settings.port = 0;
    settings.dataDir = dataDir;
    settings.passwordIterations = 1000;
    settings.threads = 8;
    settings.demoPayments = true;  // TopUp pays through the web page
    Restart();
}

void ServiceTest::TearDown() {
    client.reset();
    // The server goes before its folder, because its database and media files live there.
    server.reset();
    std::filesystem::remove_all(dataDir);
}

void ServiceTest::Restart() {
    // The old server is gone before the new one is built, so two never work on one data folder.
    // Changed settings are handed over only here. The session map is left alone, so cookies from
    // before a restart are sent to the new server too.
    client.reset();
    server.reset();
    server = std::make_unique<Server>(settings);
    const int port = server->Start();
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
}

namespace {
Reply ReplyOf(const httplib::Result& result) {
    // A failed transfer has no response to read. Status -1 cannot be confused with an HTTP status,
    // and the error text takes the place of the body so that a failed check prints it.
    if (!result) return {-1, httplib::to_string(result.error())};
    return {result->status, result->body, result->get_header_value("Set-Cookie")};
}

Reply PostOver(httplib::Client& http, const Fields& fields, const httplib::Headers& headers) {
    httplib::Params params;
    for (const auto& [name, value] : fields) params.emplace(name, value);
    return ReplyOf(http.Post("/api/api.php", headers, params));
}
}  // namespace

httplib::Headers ServiceTest::CookieFor(const Fields& fields) const {
    for (const auto& [name, value] : fields) {
        if (name != "user_id") continue;
        const auto found = sessions.find(value);
        // SessionOf creates an empty entry for an ID it does not know, and a test may blank one on
        // purpose. Both count as no session: the request then goes out without a Cookie header.
        if (found != sessions.end() && !found->second.empty()) return {{"Cookie", found->second}};
    }
    return {};
}

httplib::Headers ServiceTest::CookieFor(const httplib::MultipartFormDataItems& items) const {
    for (const auto& item : items) {
        if (item.name == "user_id") return CookieFor(Fields{{"user_id", item.content}});
        if (item.name != "meta") continue;
        // Parsing without exceptions turns malformed text into a value that is not an object, so a
        // test can post a broken "meta" and the form is simply sent without a cookie from it.
        const auto meta = nlohmann::json::parse(item.content, nullptr, false);
        if (meta.is_object() && meta.contains("user_id") && meta["user_id"].is_string())
            return CookieFor(Fields{{"user_id", meta["user_id"].get<std::string>()}});
    }
    return {};
}

Reply ServiceTest::Post(const Fields& fields) { return PostOver(*client, fields, CookieFor(fields)); }

std::vector<Reply> ServiceTest::PostAtOnce(const std::vector<Fields>& forms) {
    // Sized up front, so each thread writes its own slot and needs no lock.
    std::vector<Reply> replies(forms.size());
    std::atomic<std::size_t> ready{0};
    std::vector<std::thread> senders;
    const int port = server->Current().port;
    for (std::size_t i = 0; i < forms.size(); ++i) {
        senders.emplace_back([&, i] {
            httplib::Client own("127.0.0.1", port);
            // A spinning barrier: with three forms, the first two threads wait at 1 and 2 until
            // the last one makes it 3, and then all post together.
            ++ready;
            while (ready < forms.size()) std::this_thread::yield();
            replies[i] = PostOver(own, forms[i], CookieFor(forms[i]));
        });
    }
    // The threads borrow the locals and the forms by reference, so they must end before this
    // returns.
    for (auto& sender : senders) sender.join();
    return replies;
}

Reply ServiceTest::PostMultipart(const httplib::MultipartFormDataItems& items) {
    return ReplyOf(client->Post("/api/api.php", CookieFor(items), items));
}

Reply ServiceTest::Get(const std::string& path, const httplib::Headers& headers) {
    return ReplyOf(client->Get(path.c_str(), headers));
}

Reply ServiceTest::SignIn(const std::string& login, const std::string& password) {
    Reply reply = Post({{"login", login}, {"password", password}, {"api", "userLogin"}});
    const auto account = nlohmann::json::parse(reply.body, nullptr, false);
    // Keeps only the part a client sends back: "a=b; Path=/" becomes "a=b", and a header without a
    // semicolon is kept whole. A reply without a string ID stores nothing.
    if (account.is_object() && account.contains("ID") && account["ID"].is_string())
        sessions[account["ID"].get<std::string>()] = reply.setCookie.substr(0, reply.setCookie.find(';'));
    return reply;
}

std::string ServiceTest::NewAccount(const std::string& login, const std::string& password) {
    const auto registered = Post({{"name", "Имя"}, {"lastName", "Фамилия"}, {"login", login}, {"mail", login},
                                  {"password", password}, {"api", "userRegistration"}});
    // ASSERT needs a function returning void, so a refused registration is recorded here and the
    // test goes on to the sign-in.
    EXPECT_EQ(registered.body, "OK");
    return nlohmann::json::parse(SignIn(login, password).body).at("ID").get<std::string>();
}

long long ServiceTest::Balance(const std::string& id) {
    // An error text instead of a number makes stoll throw, which fails the test.
    return std::stoll(Post({{"user_id", id}, {"api", "userBalans"}}).body);
}

void ServiceTest::TopUp(const std::string& id, long long amount, const std::string& uid) {
    const auto page = Get("/api/api.php?api=api&public_key=" + settings.publicKey + "&user_id=" + id +
                          "&pay=card&summ=" + std::to_string(amount) + "&uid=" + uid);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(page.status, 200) << page.body;
    const auto at = page.body.find("name=\"payment\" value=\"");
    ASSERT_NE(at, std::string::npos);
    // 22 is the length of the searched text, so this takes the 32 characters of the value that
    // follow it.
    const auto payment = page.body.substr(at + 22, 32);
    auto paid = client->Post("/pay/demo", httplib::Params{{"payment", payment}});
    ASSERT_TRUE(paid);
    ASSERT_EQ(paid->status, 200) << paid->body;
}

std::string ServiceTest::Meta(const std::string& id) {
    // The ID is spliced in as it is, so it must hold nothing that needs JSON escaping.
    return R"({"name":"","user_id":")" + id +
           R"(","scaleX":1.0,"scaleY":0.5625,"positionX":0.25,"positionY":-0.1,"target_term":"1"})";
}

httplib::MultipartFormDataItems ServiceTest::MarkerForm(const std::string& api, const std::string& meta,
                                                        const std::string& photo, const std::string& video) {
    return {{"meta", meta, "", ""},
            {"api", api, "", ""},
            {"file2", photo, "img.jpg", "image/jpg"},
            {"file1", video, "vid.mp4", "video/mp4"}};
}

std::pair<std::string, std::string> ServiceTest::AddMarker(const std::string& id) {
    EXPECT_EQ(PostMultipart(MarkerForm("addTarget", Meta(id))).body, bom + "ok");
    const auto list = Markers(id);
    // Reads the last entry as the marker just added, so it relies on the service listing new
    // markers last.
    const auto markerId = list.back().at("id").get<std::string>();
    const auto uid = Post({{"user_id", id}, {"tid", markerId}, {"api", "GetUID"}}).body;
    return {markerId, uid};
}

nlohmann::json ServiceTest::Markers(const std::string& id) {
    const auto body = Post({{"user_id", id}, {"api", "getReal"}}).body;
    // Two bytes are taken as an empty array without a BOM; with one, even an empty array would be
    // five bytes long.
    if (body.size() == 2) return nlohmann::json::array();
    EXPECT_EQ(body.substr(0, 3), bom);
    return nlohmann::json::parse(body.substr(3));
}

nlohmann::json ServiceTest::Operations(const std::string& id) {
    return nlohmann::json::parse(Post({{"user_id", id}, {"api", "listOperation"}}).body);
}

std::size_t ServiceTest::MediaFileCount() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dataDir / "media")) ++count;
    return count;
}

}  // namespace kelvo::service::test
