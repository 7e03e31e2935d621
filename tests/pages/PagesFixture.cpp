/*
 * Runs the client and the reference service together in the test process, both on one temporary
 * folder. SetUp starts the service, but the client starts only when the test calls StartClient, so
 * a test can first change balances, copy records, sign in or put the proxy between the two. The
 * record helpers go past the service's actions: they open its SQLite file for one statement and
 * close it again. Once the client runs, input goes as script lines through the automation driver,
 * and time passes only as the test runs frames.
 */
#include "tests/pages/PagesFixture.h"

#include <httplib.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "account/AccountFiles.h"
#include "platform/net/CookieJar.h"
#include "platform/os/CredentialStore.h"
#include "platform/os/Files.h"
#include "platform/os/Links.h"
#include "platform/os/ScriptedAnswers.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/ScrollRect.h"
#include "shell/SceneInScene.h"

namespace kelvo::test {

namespace {

// One statement with text and integer parameters on the service's database file.
class Database {
public:
    explicit Database(const std::filesystem::path& file) {
        if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) ADD_FAILURE() << "cannot open " << file;
        // The running service uses the same file, so a statement that meets a lock retries for up
        // to 5000 ms before it fails.
        sqlite3_busy_timeout(db, 5000);
    }
    ~Database() { sqlite3_close(db); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs the statement; the first column of the first row as text, "" when there is none.
    std::string Run(const char* sql, const std::vector<std::string>& texts, const std::vector<long long>& numbers = {}) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db);
            return {};
        }
        int index = 1;
        // Numbers are bound first and texts after them, whatever their order in the call. With one
        // of each, as in SetBalance, the number is ?1 and the login ?2, so each statement has to
        // number its parameters that way.
        for (long long n : numbers) sqlite3_bind_int64(statement, index++, n);
        for (const auto& t : texts) sqlite3_bind_text(statement, index++, t.c_str(), -1, SQLITE_TRANSIENT);
        std::string result;
        // One step is enough: an UPDATE or INSERT runs to its end in it, and of a SELECT only the
        // first row is wanted.
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            // An SQL NULL comes back as a null pointer and leaves the result "", the same as no
            // row. The text belongs to the statement, so it is copied before the finalize below.
            if (const auto* text = sqlite3_column_text(statement, 0)) result = reinterpret_cast<const char*>(text);
        } else if (step != SQLITE_DONE) {
            ADD_FAILURE() << sqlite3_errmsg(db);
        }
        sqlite3_finalize(statement);
        return result;
    }

private:
    sqlite3* db = nullptr;
};

}  // namespace

void PagesFixture::ConfigureService(service::Settings&) {}

void PagesFixture::SetUp() {
    // The random number keeps the folders of tests that run at the same time apart.
    root = std::filesystem::temp_directory_path() / ("kelvo-pages-" + std::to_string(std::random_device{}()));
    dataFolder = root / "client";
    serviceData = root / "service";
    std::filesystem::create_directories(dataFolder);
    Files::SetDataFolder(dataFolder);

    service::Settings settings;
    settings.port = 0;
    settings.dataDir = serviceData;
    settings.demo = true;
    settings.demoPayments = true;
    settings.passwordIterations = 1000;
    // The client keeps its connections open: enough workers for a scene start's requests and a few reloads.
    settings.threads = 32;
    // Stopping the service waits for the client's idle connections to time out.
    settings.keepAliveSeconds = 1;
    // Comes after the defaults and before the server is built from them, so a suite can override
    // any of these values.
    ConfigureService(settings);
    server = std::make_unique<service::Server>(settings);
    server->Start();

    // These are statics that outlive a test; without the reset, a page or credential left by an
    // earlier test in the same process would carry over.
    SceneInScene::pageName.clear();
    SceneInScene::textColor = 0;
    SceneInScene::uid.clear();
    Links::ClearOpened();
    ScriptedAnswers::Clear();
    SetCredentialStore(std::make_unique<MemoryCredentialStore>());
    // The callback holds this fixture's address, so TearDown has to unsubscribe before the fixture
    // goes.
    logSubscription = Log::Subscribe([this](const std::string& message, const std::string&, LogLevel level) {
        logLines.push_back({message, level});
    });
}

void PagesFixture::TearDown() {
    // The driver works on the client's engine and goes before it, and the client goes before the
    // proxy and service it talks to. The log subscription ends only afterwards, so lines written
    // while the client closes are still collected. Resetting a pointer that was never set does
    // nothing, so tests without a client or proxy end the same way.
    driver.reset();
    client.reset();
    proxy.reset();
    Log::Unsubscribe(logSubscription);
    if (server) server->Stop();
    server.reset();
    // With an error code, remove_all reports a file it cannot delete here instead of throwing.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// An unknown login matches no row, which SQLite does not count as an error, so nothing is
// reported.
void PagesFixture::SetBalance(const std::string& login, long long balance) {
    Database(serviceData / "kelvo.sqlite3").Run("UPDATE accounts SET balance = ?1 WHERE login = ?2", {login}, {balance});
}

long long PagesFixture::Balance(const std::string& login) {
    // The login must exist: for an unknown one Run gives "" and stoll throws.
    return std::stoll(Database(serviceData / "kelvo.sqlite3").Run("SELECT balance FROM accounts WHERE login = ?1", {login}));
}

std::string PagesFixture::AccountId(const std::string& login) {
    return Database(serviceData / "kelvo.sqlite3").Run("SELECT id FROM accounts WHERE login = ?1", {login});
}

std::string PagesFixture::UnpaidMarkerUid(const std::string& login) {
    return Database(serviceData / "kelvo.sqlite3")
        .Run("SELECT m.uid FROM markers m JOIN accounts a ON a.id = m.account_id WHERE a.login = ?1 AND m.paid = 0 "
             "ORDER BY m.id LIMIT 1",
             {login});
}

bool PagesFixture::MarkerPaid(const std::string& uid) {
    // An unknown UID gives "" and so reads as not paid.
    return Database(serviceData / "kelvo.sqlite3").Run("SELECT paid FROM markers WHERE uid = ?1", {uid}) == "1";
}

void PagesFixture::CopyFirstRecord(const std::string& table, const std::string& login, int copies) {
    struct Copied {
        const char* table;
        const char* owner;
        const char* columns;  // all but the id
        const char* values;   // what each copy takes from the first record `r`
    };
    // Table and column names cannot be bound as parameters, so they come from this fixed list. The
    // columns and values of an entry must match in number and order. A marker's UID is made anew
    // for each copy, 16 random bytes as 32 hex digits, while the other values come from the first
    // record.
    static const Copied tables[] = {
        {"markers", "account_id",
         "uid, account_id, name, photo, video, scale_x, scale_y, position_x, position_y, paid, visible, active_from, active_to",
         "lower(hex(randomblob(16))), r.account_id, r.name, r.photo, r.video, r.scale_x, r.scale_y, r.position_x, "
         "r.position_y, r.paid, r.visible, r.active_from, r.active_to"},
        {"operations", "account_id", "account_id, code, description, amount, comment, balance_after, created",
         "r.account_id, r.code, r.description, r.amount, r.comment, r.balance_after, r.created"},
        {"referral_payments", "referrer_id", "referrer_id, referred_id, referred_login, amount, created",
         "r.referrer_id, r.referred_id, r.referred_login, r.amount, r.created"},
    };
    const auto* copied = std::find_if(std::begin(tables), std::end(tables), [&](const Copied& c) { return table == c.table; });
    ASSERT_NE(copied, std::end(tables)) << "no copies of " << table;
    // `n` counts from 1 to `copies` and is joined with the single row `r`, so 12 copies insert 12
    // rows. An account without a record in the table leaves `r` empty, and nothing is inserted.
    const std::string sql = std::string("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ") +
                            "INSERT INTO " + copied->table + " (" + copied->columns + ") SELECT " + copied->values +
                            " FROM n, (SELECT * FROM " + copied->table + " WHERE " + copied->owner +
                            " = (SELECT id FROM accounts WHERE login = ?2) ORDER BY id LIMIT 1) r";
    Database(serviceData / "kelvo.sqlite3").Run(sql.c_str(), {login}, {copies});
}

std::string PagesFixture::Post(const std::vector<std::pair<std::string, std::string>>& fields) {
    httplib::Client http(ServiceUrl());
    httplib::Params params;
    for (const auto& [name, value] : fields) params.emplace(name, value);
    httplib::Headers headers;
    // A request carries only the name and value of a cookie, not its attributes: "a=1; Path=/" is
    // sent as "a=1". Without a semicolon, find gives npos and the whole text is sent.
    if (!session.empty()) headers.emplace("Cookie", session.substr(0, session.find(';')));
    auto result = http.Post("/api/api.php", headers, params);
    if (!result) {
        ADD_FAILURE() << "service not reached";
        return {};
    }
    return result->body;
}

void PagesFixture::WriteSignedIn(const std::string& login, const std::string& password) {
    httplib::Client http(ServiceUrl());
    auto answer = http.Post("/api/api.php", httplib::Params{{"login", login}, {"password", password}, {"api", "userLogin"}});
    ASSERT_TRUE(answer) << "service not reached";
    WriteAccountFile(answer->body + "\n");
    // The session goes into the client's cookie jar, as a sign-in through the client puts it.
    session = answer->get_header_value("Set-Cookie");
    // The client may be set to either origin, so the session is kept for both. UseProxy does the
    // same for a proxy made later, so the two calls can come in either order.
    KeepSession(ServiceUrl());
    if (proxy) KeepSession(proxy->Origin());
}

void PagesFixture::KeepSession(const std::string& origin) const {
    if (!session.empty()) CookieJar().Receive(origin + "/api/api.php", {{"set-cookie", session}});
}

// The server object stays, so ServiceUrl can still be called; TearDown then stops it a second
// time.
void PagesFixture::StopService() { server->Stop(); }

ServiceProxy& PagesFixture::UseProxy() {
    if (!proxy) {
        proxy = std::make_unique<ServiceProxy>(ServiceUrl());
        KeepSession(proxy->Origin());
    }
    return *proxy;
}

void PagesFixture::StartClient(int scene, const std::string& camera) {
    const auto config = root / "kelvo.json";
    // The client reads its addresses from this file, so a proxy made after this point gets no
    // requests until the next StartClient. Media goes straight to the service, as the proxy has
    // routes for POST only.
    const std::string base = proxy ? proxy->Origin() : ServiceUrl();
    ASSERT_TRUE(Files::WriteAtomic(config, "{\"serviceBase\": \"" + base + "\", \"mediaBase\": \"" + ServiceUrl() +
                                               "\", \"supportEmail\": \"support@kelvo.test\"}"));
    ClientOptions options;
    options.scene = scene;
    options.camera = camera;
    options.dataFolder = dataFolder;
    options.configFile = config;
    options.quiet = true;
    std::string error;
    // The namespace is needed because the member function of the same name hides the free one.
    client = kelvo::StartClient(options, error);
    ASSERT_TRUE(client) << error;
    // The output goes to the fixture's own stream, so Printed keeps what was shown before a
    // restart of the client.
    driver = std::make_unique<AutomationDriver>(client->Engine(), printed);
    client->Engine().RunFrame();
}

void PagesFixture::StopClient() {
    driver.reset();
    client.reset();
}

bool PagesFixture::Line(const std::string& line) {
    if (!driver) {
        ADD_FAILURE() << "the client is not running";
        return false;
    }
    const bool ok = driver->RunLine(line);
    if (!ok) ADD_FAILURE() << driver->Error();
    return ok;
}

bool PagesFixture::TapCentre(const Element& element) {
    const ScreenRectangle r = element.ScreenRect();
    return Line("tap " + std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2));
}

bool PagesFixture::WithinHeight(const ScreenRectangle& inner, const ScreenRectangle& outer) {
    // Y grows upwards, so `y` is the lower edge. Touching edges count as within, and the
    // horizontal position is not compared.
    return inner.y >= outer.y && inner.y + inner.height <= outer.y + outer.height;
}

void PagesFixture::SwipeListToEnd(const std::string& path, bool towardsLast, int farMargin) {
    Element* list = Find(path);
    const auto* view = list ? list->GetComponent<ScrollRect>() : nullptr;
    ASSERT_TRUE(view) << path;
    const ScreenRectangle viewport = list->ScreenRect();
    const std::string x = std::to_string(static_cast<int>(viewport.x + viewport.width / 2));
    // For a viewport at y 200 with height 1460 and a margin of 100, the swipe goes from 300 up to
    // 1560; towards the first row the two are swapped.
    std::string from = std::to_string(static_cast<int>(viewport.y + 100));
    std::string to = std::to_string(static_cast<int>(viewport.y + viewport.height - static_cast<float>(farMargin)));
    if (!towardsLast) std::swap(from, to);
    const float end = towardsLast ? view->MaxPosition() : 0;
    // At most 20 swipes, and none if the list is already at its end. The check below reports a
    // list that needed more.
    for (int i = 0; i < 20 && view->Position() != end; ++i) ASSERT_TRUE(Line("swipe " + x + " " + from + " " + x + " " + to));
    EXPECT_FLOAT_EQ(view->Position(), end) << path;
}

bool PagesFixture::RunScript(const std::string& name,
                             const std::vector<std::pair<std::string, std::string>>& placeholders) {
    const auto path = std::filesystem::path(KELVO_SOURCE_DIR) / "apps/kelvo/scripts" / name;
    std::ifstream in(path);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // The search goes on behind the inserted value, so a value that contains its own
        // placeholder is not replaced again. Pairs apply in order, so a later one also acts on
        // text an earlier one put in.
        for (const auto& [placeholder, value] : placeholders)
            for (auto at = line.find(placeholder); at != std::string::npos; at = line.find(placeholder, at + value.size()))
                line.replace(at, placeholder.size(), value);
        if (!Line(line)) {
            // Line has already recorded the driver's error; this adds the script's name, the line
            // number counted from 1, and the line as it ran.
            ADD_FAILURE() << name << ":" << number << ": " << line;
            return false;
        }
    }
    return true;
}

// The condition is checked before each frame, so one that already holds runs none, and once more
// after the last. The limit counts frames, not time: with the sleep, the default 20000 take at
// least 20 seconds, which gives the service's threads time to answer.
bool PagesFixture::RunUntil(const std::function<bool()>& condition, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        client->Engine().RunFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

void PagesFixture::Advance(double seconds) { client->Engine().Advance(seconds); }

void PagesFixture::SettleScene() {
    RunUntil([&] { return !GetEngine().IsSceneLoadPending(); });
    GetEngine().RunFrames(2);
}

Element* PagesFixture::Find(const std::string& path) { return client->Engine().ActiveScene().Find(path); }

std::string PagesFixture::TextAt(const std::string& path) {
    auto* e = Find(path);
    auto* text = e ? e->GetComponent<Text>() : nullptr;
    return text ? text->text : std::string();
}

bool PagesFixture::ActiveAt(const std::string& path) {
    auto* e = Find(path);
    // A missing element counts as inactive, so a mistyped path also gives false.
    return e && e->ActiveInHierarchy();
}

bool PagesFixture::AccountFileExists() const { return std::filesystem::exists(dataFolder / "akkdata.akk"); }

std::string PagesFixture::AccountFileText() const {
    return Files::ReadText(dataFolder / "akkdata.akk").value_or("");
}

void PagesFixture::WriteAccountFile(const std::string& text) const {
    ASSERT_TRUE(Files::WriteAtomic(dataFolder / "akkdata.akk", text));
}

std::size_t PagesFixture::CountLog(const std::string& message, LogLevel level) const {
    std::size_t n = 0;
    // Both the whole message and the exact level must match; a more severe line with the same text
    // is not counted.
    for (const auto& l : logLines) n += l.message == message && l.level == level;
    return n;
}

std::size_t PagesFixture::CountLogStartingWith(const std::string& prefix, LogLevel level) const {
    std::size_t n = 0;
    for (const auto& l : logLines) n += l.message.starts_with(prefix) && l.level == level;
    return n;
}

}  // namespace kelvo::test
