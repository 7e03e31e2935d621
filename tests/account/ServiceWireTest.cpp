// The raw requests the client puts on the wire, seen by a recording server.
#include <gtest/gtest.h>

#include "account/Answers.h"
#include "account/Service.h"
#include "platform/net/Http.h"
#include "tests/account/RecordingService.h"
#include "tests/account/RoutineRunner.h"

namespace kelvo::account {
namespace {

class ServiceWireTest : public ::testing::Test {
protected:
    // Runs while the client member is being built, so it may use only members declared above that
    // one. The server is, and its constructor has already bound the port that Origin reports.
    KelvoConfig Config() const {
        KelvoConfig config;
        config.serviceBase = server.Origin();
        return config;
    }

    // Makes (and so posts) the call, awaits it and returns what arrived.
    test::WireRequest Sent(const std::function<Call()>& make) {
        // Counted before make() runs, because making the call already posts it and a later count
        // could include the new request.
        const auto before = server.Requests().size();
        const auto answer = runner.Await(make());
        EXPECT_TRUE(answer) << answer.Error();
        const auto requests = server.Requests();
        // With no new request, back() would return an older one or read an empty list; two would
        // mean that the call was sent twice. It throws because a fatal gtest assertion cannot
        // leave a function that returns a value.
        if (requests.size() != before + 1) throw std::runtime_error("no request recorded");
        return requests.back();
    }

    test::RecordingService server;
    test::RoutineRunner runner;  // the engine exists before the HTTP client's first use
    ServiceClient client{Config(), Http()};
};

// Whole bodies are compared, so the field order is fixed too. It differs by action: api comes last
// for userLogin, first for PayTargets and in the middle for DeleteTargets.
TEST_F(ServiceWireTest, TextActionsSendTheirFieldsInOrderUrlEncoded) {
    // Each call is made only when its turn comes: making one posts it.
    struct Case {
        std::function<Call()> call;
        std::string body;
    };
    std::vector<Case> cases;
    // Each Cyrillic letter becomes two escaped UTF-8 bytes, such as %D0%B8 for the first one. In
    // the password a space must be %20, since a bare plus means a space in a form body, and the
    // real plus becomes %2B.
    cases.push_back({[&] { return client.UserLogin("иван@почта.рф", "p&ss=w+rd 1"); },
                     "login=%D0%B8%D0%B2%D0%B0%D0%BD%40%D0%BF%D0%BE%D1%87%D1%82%D0%B0.%D1%80%D1%84"
                     "&password=p%26ss%3Dw%2Brd%201&api=userLogin"});
    // The single address argument is sent twice, as login and as mail.
    cases.push_back({[&] { return client.UserRegistration("Иван", "Петров", "a@b.ru", "secret77"); },
                     "name=%D0%98%D0%B2%D0%B0%D0%BD&lastName=%D0%9F%D0%B5%D1%82%D1%80%D0%BE%D0%B2"
                     "&login=a%40b.ru&mail=a%40b.ru&password=secret77&api=userRegistration"});
    cases.push_back({[&] { return client.UserPereLogin("5"); }, "user_id=5&api=userPereLogin"});
    cases.push_back({[&] { return client.UserBalans("5"); }, "user_id=5&api=userBalans"});
    cases.push_back({[&] { return client.UserSetBalans("5"); }, "user_id=5&api=userSetBalans"});
    cases.push_back({[&] { return client.GetReal("5"); }, "user_id=5&api=getReal"});
    cases.push_back({[&] { return client.ListOperation("5"); }, "user_id=5&api=listOperation"});
    cases.push_back({[&] { return client.RefListOperation("5"); }, "user_id=5&api=refListOperation"});
    cases.push_back({[&] { return client.RefLink("5"); }, "user_id=5&api=reflink"});
    cases.push_back({[&] { return client.GetUID("5", "17"); }, "user_id=5&tid=17&api=GetUID"});
    cases.push_back({[&] { return client.PayTargets("ab12", "5"); }, "api=PayTargets&tid=ab12&user_id=5"});
    cases.push_back({[&] { return client.DeleteTargets("5", "17,42"); }, "user_id=5&api=DeleteTargets&tid=17%2C42"});
    cases.push_back({[&] { return client.Enable(); }, "api=enable"});
    // The line break travels as a lone %0A, with no carriage return added.
    cases.push_back({[&] { return client.SendMail("help@k.ru", "Тема", "от: a\nmail: b"); },
                     "mailto=help%40k.ru&caption=%D0%A2%D0%B5%D0%BC%D0%B0&message=%D0%BE%D1%82%3A%20a%0Amail%3A%20b"
                     "&api=sendMail"});
    cases.push_back({[&] { return client.SendMailDirector("Ann", "a@b.ru", "hi"); },
                     "api=sendMailDirector&name=Ann&email=a%40b.ru&message=hi"});
    cases.push_back({[&] { return client.GetUser("9"); }, "user_id=9&api=getUser"});
    for (auto& c : cases) {
        const auto request = Sent(c.call);
        EXPECT_EQ(request.path, "/api/api.php");
        // An exact match, so an added charset parameter would fail here.
        EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded");
        EXPECT_EQ(request.body, c.body);
        EXPECT_TRUE(request.parts.empty());
    }
}

// Parts are compared by position, so their order counts. The boundary itself may differ from
// request to request, hence only the start of the header is checked. The size check must stop the
// helper, or the loop could index past the recorded parts.
void ExpectParts(const test::WireRequest& request, const std::vector<test::WirePart>& parts) {
    EXPECT_TRUE(request.contentType.starts_with("multipart/form-data; boundary=")) << request.contentType;
    ASSERT_EQ(request.parts.size(), parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(request.parts[i].name, parts[i].name) << i;
        EXPECT_EQ(request.parts[i].fileName, parts[i].fileName) << i;
        EXPECT_EQ(request.parts[i].contentType, parts[i].contentType) << i;
        EXPECT_EQ(request.parts[i].content, parts[i].content) << i;
    }
}

TEST_F(ServiceWireTest, MarkerUploadsSendMetaThenPhotoThenVideo) {
    // The zero byte, the line break and the two hyphens are there to show that binary content
    // arrives whole, even where it resembles the text around a multipart boundary.
    const std::vector<std::uint8_t> photo{0xFF, 0xD8, 0xFF, 0x00, '\r', '\n', '-', '-'};
    const std::vector<std::uint8_t> video{0, 0, 0, 0x18, 'f', 't', 'y', 'p'};
    Meta meta{"", "5", 1.0, 0.5625, 0.25, -0.1, "1"};
    // Written out by hand, so a change in ToJson shows up here; the second upload can then compare
    // with ToJson itself.
    const std::string metaJson =
        R"({"name":"","user_id":"5","scaleX":1,"scaleY":0.5625,"positionX":0.25,"positionY":-0.1,"target_term":"1"})";
    // The photo goes first although its field is file2, and the video follows as file1.
    ExpectParts(Sent([&] { return client.AddTarget(meta, photo, video); }),
                {{"meta", "", "", metaJson},
                 {"api", "", "", "addTarget"},
                 {"file2", "img.jpg", "image/jpg", {photo.begin(), photo.end()}},
                 {"file1", "vid.mp4", "video/mp4", {video.begin(), video.end()}}});
    // The lambdas capture meta by reference. Changing it here cannot touch the first upload, as
    // Sent returned only after that call was answered.
    meta.target_term.clear();
    ExpectParts(Sent([&] { return client.AddTargetAndPay(meta, photo, video); }),
                {{"meta", "", "", ToJson(meta)},
                 {"api", "", "", "addTargetAndPay"},
                 {"file2", "img.jpg", "image/jpg", {photo.begin(), photo.end()}},
                 {"file1", "vid.mp4", "video/mp4", {video.begin(), video.end()}}});
}

TEST_F(ServiceWireTest, ProfileEditSendsFieldsThenThePhoto) {
    const std::vector<std::uint8_t> photo{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    // Multipart values are sent raw: "+7 900" arrives with its plus and space, where a urlencoded
    // body would escape both. Text fields carry neither a file name nor a content type.
    ExpectParts(Sent([&] { return client.EditProfile("5", "Петров", "Иван", "Ильич", "+7 900", "a@b.ru", photo); }),
                {{"api", "", "", "editProfile"},
                 {"user_id", "", "", "5"},
                 {"fam", "", "", "Петров"},
                 {"name", "", "", "Иван"},
                 {"otch", "", "", "Ильич"},
                 {"phone", "", "", "+7 900"},
                 {"mail", "", "", "a@b.ru"},
                 {"file2", "img.jpg", "image/jpg", {photo.begin(), photo.end()}}});
}

TEST_F(ServiceWireTest, UploadProgressIsReportedEveryFrameUpToOne) {
    std::vector<float> reported;
    const std::vector<std::uint8_t> video(2 * 1024 * 1024, 'v');
    const auto answer = runner.Await(client.AddTarget(Meta{}, {1, 2, 3}, video).OnProgress([&](float p) {
        reported.push_back(p);
    }));
    ASSERT_TRUE(answer);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), 1.0f);
    // Two frames may report the same value, so the sequence must not fall but need not rise at
    // every step.
    for (std::size_t i = 1; i < reported.size(); ++i) EXPECT_GE(reported[i], reported[i - 1]);
}

TEST_F(ServiceWireTest, AnswersArriveAsBytesWithTheMarkKept) {
    server.Answer(200, std::string(bom) + "ok");
    const auto answer = runner.Await(client.AddTarget(Meta{}, {1}, {2}));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer.Text(), std::string(bom) + "ok");
    // The mark takes three bytes and "ok" two. Text() keeps the mark, so ReadAddTarget has to
    // accept an answer that begins with it.
    EXPECT_EQ(answer.Bytes().size(), 5u);
    EXPECT_EQ(ReadAddTarget(answer.Text()), Saved::Saved);
    EXPECT_TRUE(runner.ErrorLines().empty());
}

TEST_F(ServiceWireTest, ErrorStatusesAndDeadPortsWriteTheOneFailureLine) {
    server.Answer(500, "oops");
    const auto failed = runner.Await(client.UserBalans("5"));
    EXPECT_FALSE(failed);
    // The error is the status line alone; the body "oops" does not appear in it.
    EXPECT_EQ(failed.Error(), "HTTP/1.1 500 Internal Server Error");

    KelvoConfig dead;
    dead.serviceBase = "http://127.0.0.1:1";
    ServiceClient nowhere(dead, Http());
    const auto refused = runner.Await(nowhere.Enable());
    EXPECT_FALSE(refused);
    // The full list is compared: each failure writes one line, in the order of the calls, and
    // nothing else is logged as an error.
    EXPECT_EQ(runner.ErrorLines(), (std::vector<std::string>{"Error on sending the score: HTTP/1.1 500 Internal Server Error",
                                                            "Error on sending the score: " + refused.Error()}));
    EXPECT_FALSE(refused.Error().empty());
}

TEST_F(ServiceWireTest, ManyCallsInFlightFinishInAnyOrder) {
    constexpr int count = 50;
    int finished = 0;
    for (int i = 0; i < count; ++i) {
        // The lambda captures nothing because the closure is gone after this statement while the
        // routine is still waiting. Parameters are kept in the coroutine's own frame; client and
        // finished are references to objects that outlive the wait.
        runner.engine.StartRoutine([](ServiceClient& c, int id, int& done) -> Routine {
            const auto answer = co_await c.UserBalans(std::to_string(id));
            if (answer) ++done;
        }(client, i, finished));
    }
    // Only successful answers are counted, so a single failed call keeps the condition false until
    // the runner's 20 s limit.
    ASSERT_TRUE(runner.RunUntil([&] { return finished == count; }));
    // As many requests as calls: none was merged with another or sent again.
    EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(count));
}

TEST(ServiceClient, RefusesAnAddressThatIsNotAnHttpsOriginOrLoopback) {
    KelvoConfig config;
    config.serviceBase = "http://kelvo.example";
    // Plain http is accepted for loopback, as the fixture above shows, but for another host the
    // constructor throws before any call can be made.
    EXPECT_THROW(ServiceClient(config, Http()), std::invalid_argument);
}

TEST(TopUpLink, WellFormedValuesComeOutUnchangedOthersAreEncoded) {
    KelvoConfig config;
    config.serviceBase = "https://kelvo.example";
    // The two exclamation marks must come out unescaped in every link below.
    config.publicKey = "0123456789abcdef0123456789abcdef!!";
    const ServiceClient client(config, Http());
    EXPECT_EQ(client.TopUpLink("17", "card", "1000", "9f3c0a2b"),
              "https://kelvo.example/api/api.php?api=api&public_key=0123456789abcdef0123456789abcdef!!"
              "&user_id=17&pay=card&summ=1000&uid=9f3c0a2b");
    // An empty uid is still written, as a bare "uid=" at the end.
    EXPECT_EQ(client.TopUpLink("17", "card", "100", ""),
              "https://kelvo.example/api/api.php?api=api&public_key=0123456789abcdef0123456789abcdef!!"
              "&user_id=17&pay=card&summ=100&uid=");
    // Left as it is, this sum would add a second summ parameter and turn the rest of the link into
    // a fragment. Escaped, it stays one value: 5%26summ%3D1%23x.
    EXPECT_EQ(client.TopUpLink("17", "card", "5&summ=1#x", "a b+c"),
              "https://kelvo.example/api/api.php?api=api&public_key=0123456789abcdef0123456789abcdef!!"
              "&user_id=17&pay=card&summ=5%26summ%3D1%23x&uid=a%20b%2Bc");
    EXPECT_EQ(client.TopUpLink("17", "карта", "1", ""),
              "https://kelvo.example/api/api.php?api=api&public_key=0123456789abcdef0123456789abcdef!!"
              "&user_id=17&pay=%D0%BA%D0%B0%D1%80%D1%82%D0%B0&summ=1&uid=");
}

}  // namespace
}  // namespace kelvo::account
