// Every action and every answer branch against the reference service on a loopback port.
#include <gtest/gtest.h>
#include <httplib.h>

#include <random>

#include "account/AccountFiles.h"
#include "account/Answers.h"
#include "account/Service.h"
#include "apps/kelvo-service/Server.h"
#include "platform/net/HttpClient.h"
#include "platform/os/Files.h"
#include "tests/account/RoutineRunner.h"
#include "tests/account/TempFolder.h"

namespace kelvo::account {
namespace {

// A short header and filler up to 300 bytes: enough for the service to take it as a photo, though
// no picture could be decoded from it.
const std::vector<std::uint8_t> jpeg = [] {
    std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xE0};
    bytes.resize(300, 'j');
    return bytes;
}();
const std::vector<std::uint8_t> mp4 = [] {
    // The length is given because the text starts with a zero byte; without it the string would be
    // empty. It is 4 + 8 + 4 + 8 = 24 bytes. The literal is split after \x18 because the f of
    // "ftyp" would otherwise be read as another hex digit.
    const std::string head("\0\0\0\x18" "ftypisom\0\0\x02\0" "isommp41", 24);
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    bytes.resize(4000, 'v');
    return bytes;
}();
// Lacks either header, so a marker sent with it as photo or as video ends up NotVisible.
const std::vector<std::uint8_t> notMedia(500, 'x');

// The services and their data live as long as the suite, while the client, engine and cookie
// folder are new for each test. Accounts therefore outlast the test that made them, and a new test
// needs a login that no other test registers.
class ServiceLoopbackTest : public ::testing::Test {
protected:
    // One service per store switch for the whole suite.
    static void SetUpTestSuite() {
        data = new test::TempFolder;
        // The array owns the servers from here on, and the index equals the switch value. The data
        // folder must exist first, since StartService builds its path from it.
        services[0] = StartService("0").release();
        services[1] = StartService("1").release();
    }
    static void TearDownTestSuite() {
        // Servers go before the folder that holds their data. The loop takes each pointer by
        // reference, so the array entry itself is cleared.
        for (auto*& service : services) {
            delete service;
            service = nullptr;
        }
        delete data;
    }

    static std::unique_ptr<service::Server> StartService(const std::string& enableSwitch) {
        service::Settings settings;
        // Port 0 lets the system choose a free port; Use learns the real one from ListenUrl after
        // the start.
        settings.port = 0;
        settings.dataDir = data->path / ("service-" + enableSwitch);
        settings.passwordIterations = 1000;
        settings.storeCredit = true;
        settings.demoPayments = true;
        settings.enableSwitch = enableSwitch;
        auto server = std::make_unique<service::Server>(settings);
        server->Start();
        return server;
    }

    void SetUp() override {
        // The client keeps its cookies in the data folder: each test has its own, so tests that
        // run at once never share (or overwrite) one another's sessions.
        Files::SetDataFolder(files.path);
        // Requests move forward only while the runner runs frames, as each frame calls Poll. The
        // http member is declared before runner, so it is destroyed after the engine that holds
        // this callback.
        runner.engine.AddFramePump([this] { http.Poll(); });
        Use(*services[0]);
    }

    // Replaces the client with one for the given service and its public key. The HTTP client
    // underneath stays the same, so a test can change services midway.
    void Use(const service::Server& server) {
        KelvoConfig config;
        config.serviceBase = server.ListenUrl();
        config.publicKey = server.Current().publicKey;
        client = std::make_unique<ServiceClient>(config, http);
    }

    Answer Await(Call call) { return runner.Await(std::move(call)); }

    // Registers and signs in; the account ID.
    std::string NewAccount(const std::string& email, const std::string& password = "secret77") {
        // The checks here are EXPECT because a fatal gtest assertion cannot be used in a function
        // that returns a value. If the sign-in answer cannot be read, the caller gets an empty ID.
        const auto registered = Await(client->UserRegistration("Иван", "Петров", email, password));
        EXPECT_TRUE(registered && IsRegistered(registered.Text())) << registered.Text();
        const auto signedIn = Await(client->UserLogin(email, password));
        auto account = ReadAccount(signedIn.Text());
        EXPECT_TRUE(account && SignInOutcome(*account) == SignIn::SignedIn) << signedIn.Text();
        return account ? account->ID : "";
    }

    std::int32_t Balance(const std::string& id) {
        const auto answer = Await(client->UserBalans(id));
        EXPECT_TRUE(answer);
        // An unreadable balance becomes -1, which matches none of the amounts the tests expect.
        return ParseBalance(answer.Text()).value_or(-1);
    }

    // Fixed placement; only the owner and the term vary. The tests pass "1" with AddTarget and an
    // empty term with AddTargetAndPay.
    static Meta MetaFor(const std::string& id, std::string term) { return {"", id, 1.0, 0.5625, 0.25, -0.1, term}; }

    // What the browser does with the top-up link: opens the page and pays on it.
    void PayOnTopUpPage(const std::string& link) {
        // The ASSERT lines below leave only this helper: after a failure the calling test still
        // goes on.
        const std::string origin = client->Config().serviceBase;
        ASSERT_TRUE(link.starts_with(origin));
        // A fresh client with none of the session's cookies, so the page has to work from the link
        // alone.
        httplib::Client browser(origin);
        const auto page = browser.Get(link.substr(origin.size()).c_str());
        ASSERT_TRUE(page);
        ASSERT_EQ(page->status, 200) << page->body;
        const auto at = page->body.find("name=\"payment\" value=\"");
        ASSERT_NE(at, std::string::npos) << page->body;
        // The searched text is 22 characters long, so at + 22 is where the value starts; 32
        // characters of it are posted back.
        const auto paid = browser.Post("/pay/demo", httplib::Params{{"payment", page->body.substr(at + 22, 32)}});
        ASSERT_TRUE(paid);
        ASSERT_EQ(paid->status, 200) << paid->body;
    }

    static inline test::TempFolder* data = nullptr;
    static inline service::Server* services[2] = {};
    // The test's own HTTP client: its connections close with the test, so a service never waits
    // on them when it stops.
    HttpClient http;
    test::RoutineRunner runner;
    test::TempFolder files;
    std::unique_ptr<ServiceClient> client;
};

TEST_F(ServiceLoopbackTest, RegistrationAndSignIn) {
    EXPECT_EQ(Await(client->UserRegistration("Иван", "Петров", "ivan@example.ru", "secret77")).Text(), "OK");
    // A refusal by the service's own rules is still a successful call: the answer tests true and
    // only its text says that nothing was registered.
    const auto duplicate = Await(client->UserRegistration("Иван", "Петров", "ivan@example.ru", "secret77"));
    EXPECT_TRUE(duplicate);
    EXPECT_FALSE(IsRegistered(duplicate.Text())) << duplicate.Text();
    // Six characters are refused here and seven accepted on the next line. The accepted password
    // takes 13 bytes in UTF-8, so it also shows Cyrillic surviving registration and the sign-in
    // below.
    EXPECT_FALSE(IsRegistered(Await(client->UserRegistration("A", "B", "six@example.ru", "123456")).Text()));
    EXPECT_TRUE(IsRegistered(Await(client->UserRegistration("A", "B", "seven@example.ru", "пароль7")).Text()));

    // A wrong password still brings a readable record, and the outcome is taken from its members.
    const auto wrong = ReadAccount(Await(client->UserLogin("ivan@example.ru", "secret78")).Text());
    ASSERT_TRUE(wrong) << wrong.Error();
    EXPECT_EQ(SignInOutcome(*wrong), SignIn::WrongLoginOrPassword);

    const auto answer = Await(client->UserLogin("seven@example.ru", "пароль7"));
    const auto account = ReadAccount(answer.Text());
    ASSERT_TRUE(account) << answer.Text();
    ASSERT_EQ(SignInOutcome(*account), SignIn::SignedIn);
    EXPECT_EQ(account->LOGIN, "seven@example.ru");

    // The sign-in answer is stored as received and reads back as the signed-in account.
    MemoryCredentialStore store;
    AccountFiles accountFiles(files.path, store);
    accountFiles.WriteAccountText(answer.Text());
    accountFiles.SaveSignIn("seven@example.ru", "пароль7");
    ASSERT_TRUE(accountFiles.SignedInAccount());
    EXPECT_EQ(accountFiles.SignedInAccount()->ID, account->ID);
    EXPECT_EQ(accountFiles.ReadSignIn().password, "пароль7");
}

TEST_F(ServiceLoopbackTest, CabinetListsAndBalance) {
    const auto id = NewAccount("cab@example.ru");
    EXPECT_EQ(Balance(id), 0);

    const auto noMarkers = Await(client->GetReal(id));
    // With no markers the body is two bytes long and reads as an empty list, not as an error.
    EXPECT_EQ(noMarkers.Bytes().size(), 2u);
    ASSERT_TRUE(ReadMarkerList(noMarkers.Bytes()));
    EXPECT_TRUE(ReadMarkerList(noMarkers.Bytes())->arres.empty());

    const auto noOperations = ReadOperations(Await(client->ListOperation(id)).Text());
    ASSERT_TRUE(noOperations);
    EXPECT_TRUE(noOperations->arpay.empty());
    const auto noReferrals = ReadReferralPayments(Await(client->RefListOperation(id)).Text());
    ASSERT_TRUE(noReferrals);
    EXPECT_TRUE(noReferrals->refarpay.empty());
    EXPECT_FALSE(Await(client->RefLink(id)).Text().empty());

    EXPECT_TRUE(Await(client->UserSetBalans(id)));  // not inspected; this service credits 149
    EXPECT_EQ(Balance(id), 149);
    const auto operations = ReadOperations(Await(client->ListOperation(id)).Text());
    ASSERT_TRUE(operations) << operations.Error();
    // The credit shows up as one operation as well as in the balance.
    ASSERT_EQ(operations->arpay.size(), 1u);
    EXPECT_EQ(operations->arpay[0].summ, "149");

    // The stored-balance refresh writes the serialized record, which reads back alike.
    MemoryCredentialStore store;
    AccountFiles accountFiles(files.path, store);
    auto account = ReadAccount(Await(client->UserPereLogin(id)).Text());
    ASSERT_TRUE(account);
    // The balance answer goes into the record as text, without passing through ParseBalance.
    account->UF_BALANS = Await(client->UserBalans(id)).Text();
    accountFiles.WriteAccount(*account);
    EXPECT_EQ(accountFiles.SignedInAccount()->UF_BALANS, "149");
    EXPECT_TRUE(runner.ErrorLines().empty());
}

TEST_F(ServiceLoopbackTest, MarkersSavePayListAndDelete) {
    const auto id = NewAccount("markers@example.ru");
    EXPECT_TRUE(Await(client->UserSetBalans(id)));

    std::vector<float> progress;
    // The callback holds a reference to progress, which is fine because Await returns only after
    // the call has ended.
    const auto paid = Await(client->AddTargetAndPay(MetaFor(id, ""), jpeg, mp4).OnProgress([&](float p) {
        progress.push_back(p);
    }));
    EXPECT_EQ(ReadAddTargetAndPay(paid.Text()).outcome, Saved::Paid) << paid.Text();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 1.0f);
    // The credit of 149 covers exactly one marker. With 0 left, the same upload below is stored
    // but unpaid, and its answer carries the target UID needed to pay later.
    EXPECT_EQ(Balance(id), 0);

    const auto unpaid = ReadAddTargetAndPay(Await(client->AddTargetAndPay(MetaFor(id, ""), jpeg, mp4)).Text());
    ASSERT_EQ(unpaid.outcome, Saved::Unpaid);
    EXPECT_FALSE(unpaid.targetUid.empty());

    EXPECT_EQ(ReadAddTarget(Await(client->AddTarget(MetaFor(id, "1"), jpeg, mp4)).Text()), Saved::Saved);
    EXPECT_EQ(ReadAddTarget(Await(client->AddTarget(MetaFor(id, "1"), notMedia, mp4)).Text()), Saved::NotVisible);
    EXPECT_EQ(ReadAddTarget(Await(client->AddTarget(MetaFor(id, "1"), jpeg, notMedia)).Text()), Saved::NotVisible);
    EXPECT_EQ(ReadAddTarget(Await(client->AddTarget(MetaFor("999999", "1"), jpeg, mp4)).Text()), Saved::ServerError);
    EXPECT_EQ(ReadAddTargetAndPay(Await(client->AddTargetAndPay(MetaFor("x", ""), jpeg, mp4)).Text()).outcome,
              Saved::ServerError);

    const auto list = ReadMarkerList(Await(client->GetReal(id)).Bytes());
    ASSERT_TRUE(list) << list.Error();
    // One paid, one unpaid, one saved and two not visible make five. The two uploads for unknown
    // users ended in ServerError and left no row.
    ASSERT_EQ(list->arres.size(), 5u);

    // The unpaid marker's row: its target UID, then payment.
    std::string unpaidId;
    for (const auto& marker : list->arres) {
        // PayTargets takes a target UID and DeleteTargets a marker ID. GetUID links the two, so
        // each row is asked for its UID until the unpaid one is found.
        const auto uid = Await(client->GetUID(id, marker.id));
        ASSERT_TRUE(uid);
        if (uid.Text() == unpaid.targetUid) unpaidId = marker.id;
        EXPECT_FALSE(marker.foto_prev.empty());
    }
    ASSERT_FALSE(unpaidId.empty());

    EXPECT_FALSE(IsTargetPaid(Await(client->PayTargets(unpaid.targetUid, id)).Text()));  // balance too low
    // The link names both the sum and the unpaid marker. Once the page is paid, the PayTargets
    // call that was just refused succeeds.
    PayOnTopUpPage(client->TopUpLink(id, "card", "149", unpaid.targetUid));
    EXPECT_TRUE(IsTargetPaid(Await(client->PayTargets(unpaid.targetUid, id)).Text()));

    // Several IDs go in one call, joined by a comma; 5 - 2 leaves 3 rows.
    const auto deleted = Await(client->DeleteTargets(id, list->arres[0].id + "," + list->arres[1].id));
    EXPECT_TRUE(deleted);
    EXPECT_EQ(ReadMarkerList(Await(client->GetReal(id)).Bytes())->arres.size(), 3u);
    EXPECT_TRUE(runner.ErrorLines().empty());
}

TEST_F(ServiceLoopbackTest, ProfileUsersAndLetters) {
    const auto id = NewAccount("profile@example.ru");
    // The surname comes before the first name here, the reverse of UserRegistration, and swapped
    // arguments would still compile.
    EXPECT_TRUE(IsProfileChanged(
        Await(client->EditProfile(id, "Сидоров", "Пётр", "Ильич", "+79000000000", "petr@example.ru", jpeg)).Text()));
    EXPECT_FALSE(IsProfileChanged(
        Await(client->EditProfile(id, "Сидоров", "Пётр", "Ильич", "+79000000000", "not mail", jpeg)).Text()));
    // Read after the refused edit, so the address checked below also proves that the refusal
    // changed nothing.
    const auto account = ReadAccount(Await(client->UserPereLogin(id)).Text());
    ASSERT_TRUE(account);
    EXPECT_EQ(account->LAST_NAME, "Сидоров");
    EXPECT_EQ(account->EMAIL, "petr@example.ru");
    EXPECT_FALSE(account->PERSONAL_PHOTO.empty());

    const auto user = ReadAccount(Await(client->GetUser(id)).Text());
    ASSERT_TRUE(user);
    // Changing the mail address leaves the login as it was registered.
    EXPECT_EQ(user->LOGIN, "profile@example.ru");

    EXPECT_TRUE(IsMailSent(Await(client->SendMail("support@kelvo.local", "Заявка", "от: Пётр")).Text()));
    EXPECT_FALSE(IsMailSent(Await(client->SendMail("nobody", "Заявка", "от: Пётр")).Text()));
    EXPECT_TRUE(IsMailSent(Await(client->SendMailDirector("Пётр", "petr@example.ru", "Привет")).Text()));
    EXPECT_FALSE(IsMailSent(Await(client->SendMailDirector("Пётр", "petr", "Привет")).Text()));
}

TEST_F(ServiceLoopbackTest, StoreSwitch) {
    EXPECT_FALSE(HidesStoreControls(Await(client->Enable()).Text()));
    Use(*services[1]);
    EXPECT_TRUE(HidesStoreControls(Await(client->Enable()).Text()));
}

TEST_F(ServiceLoopbackTest, RefusedRequestsWriteTheFailureLine) {
    const auto id = NewAccount("fail@example.ru");
    // Unlike the refusals in the other tests, an unknown ID is answered with status 404, so the
    // answer itself tests false and an error line is logged.
    EXPECT_FALSE(Await(client->UserBalans("424242")));
    EXPECT_FALSE(Await(client->GetUID(id, "424242")));
    const auto errors = runner.ErrorLines();
    // Exactly two, so the registration and sign-in before them logged no error.
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& line : errors) EXPECT_TRUE(line.starts_with("Error on sending the score: HTTP/1.1 404")) << line;

    KelvoConfig nowhere = client->Config();
    // Relies on nothing listening on loopback port 1, so the call fails without any HTTP status.
    nowhere.serviceBase = "http://127.0.0.1:1";
    client = std::make_unique<ServiceClient>(nowhere, http);
    const auto down = Await(client->UserBalans(id));
    EXPECT_FALSE(down);
    // The wording of a connection failure is not fixed, so the log line is compared with the
    // answer's own error.
    EXPECT_EQ(runner.ErrorLines().back(), "Error on sending the score: " + down.Error());
}

}  // namespace
}  // namespace kelvo::account
