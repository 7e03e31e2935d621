// The vision kit's cloud recognizer against the reference service and a scripted server: what
// reaches the callback, and how failures end.
#include "tests/service/ServiceFixture.h"

#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/ar/vision/ViewMaker.h"
#include "platform/ar/vision/VisionKit.h"
#include "platform/core/Base64.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "tests/ar/Photographs.h"

namespace kelvo::service::test {
namespace {

// Reads a file whole. One that can't be opened gives an empty string, because an iterator over a
// failed stream equals the end iterator at once.
std::string FileBytes(const std::string& name) {
    std::ifstream in(photographs::folder / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Text that isn't valid Base64 becomes an empty string, which termOfLast below reports as "not
// JSON" instead of throwing.
std::string MetaText(const std::string& base64) { return DecodeBase64(base64).value_or(""); }

// Collects log lines for as long as it lives. mutex and lines are declared before id, so both
// exist before the subscription can call back, and the destructor unsubscribes before either is
// destroyed. The lock covers lines logged on another thread while the test searches.
struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    int id = Log::Subscribe([this](const std::string& m, const std::string&, LogLevel) {
        std::lock_guard lock(mutex);
        lines.push_back(m);
    });
    ~LogCapture() { Log::Unsubscribe(id); }
    bool Has(const std::string& part) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
};

// Frames of a photograph from a camera that keeps moving, so that each one holds something new.
struct Camera {
    explicit Camera(cv::Mat p) : photo(std::move(p)) {}
    cv::Mat photo, background = photographs::Grey("fruits.jpg");
    CameraIntrinsics intrinsics = CameraIntrinsics::FromVerticalFieldOfView(640, 480, 60);
    int frame = 0;
    cv::Mat grey;
    CameraFrame Next() {
        ++frame;
        // tiltX runs from 20 to 39 and offsetX from -75 to 75 in steps of 25: frame 8 gets a tilt
        // of 28 and an offset of 25 * 1 - 75 = -50. As 20 and 7 share no factor, a pair returns
        // only after 140 frames. The view is kept in a member because the frame is built from a
        // pointer to its pixels.
        grey = MakeView(photo, background, {640, 480}, intrinsics, {.tiltX = 20.0 + frame % 20, .width = 300, .offsetX = 25.0 * (frame % 7) - 75}).grey;
        return CameraFrame::FromGrey({grey.data, grey.total()}, 640, 480, frame / 30.0, static_cast<std::uint64_t>(frame));
    }
};

// Targets pile up over all callbacks, so one that is recognised repeatedly is here several times,
// oldest first. A callback without a list adds nothing.
struct Reported {
    std::vector<TargetPtr> targets;
    void Add(const std::optional<std::vector<TargetPtr>>& t) {
        if (t) targets.insert(targets.end(), t->begin(), t->end());
    }
};

class CloudRecognizerClientTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // The keys have to be in settings before Restart, so that the server runs with the same
        // pair the first test gives its recognizer.
        settings.cloudKey = "client-key";
        settings.cloudSecret = "client-secret";
        Restart();
    }
    CloudTimings Fast() {
        CloudTimings t;
        t.interval = std::chrono::milliseconds(50);
        t.firstPause = std::chrono::milliseconds(100);
        return t;
    }
    Engine engine;
};

TEST_F(CloudRecognizerClientTest, RecognisesAnUploadedMarkerAndSeesItsPayment) {
    const auto id = NewAccount("ira@example.com");
    const auto answer = PostMultipart(MarkerForm("addTargetAndPay", Meta(id), FileBytes("graf1.png"))).body;
    // The new account has no balance to pay from, so the answer is a three-byte byte order mark
    // followed by the marker's uid.
    const auto uid = answer.substr(3);
    VisionKit kit({}, Fast());
    Reported reported;
    auto recognizer = kit.CreateCloudRecognizer({server->ListenUrl(), "client-key", "client-secret"},
                                                CallbackScheduler(engine),
                                                [&](RecognitionStatus, const std::optional<std::vector<TargetPtr>>& t) {
                                                    // Reported has no lock, so callbacks have to arrive
                                                    // on the engine's frame thread, which is what
                                                    // CallbackScheduler is passed for.
                                                    EXPECT_TRUE(engine.IsFrameThread());
                                                    reported.Add(t);
                                                });
    ASSERT_TRUE(recognizer->Start());
    Camera camera(photographs::Grey("graf1.png"));
    // Valid only once a target has been reported, since back() on an empty vector is undefined;
    // the wait below sees to that. It reads the newest target because a payment shows up in a
    // later report.
    auto termOfLast = [&] {
        auto meta = nlohmann::json::parse(MetaText(reported.targets.back()->Meta()), nullptr, false);
        return meta.is_object() ? meta["t"][0]["target_term"].get<std::string>() : "not JSON";
    };
    ASSERT_TRUE(engine.RunUntilWithin([&] {
        kit.Frames()->OnFrame(camera.Next());
        return !reported.targets.empty();
    }, 10));
    const TargetPtr target = reported.targets.front();
    EXPECT_EQ(target->Uid(), uid);
    ASSERT_TRUE(target->Features());
    EXPECT_GT(target->Features()->Count(), 100u);
    EXPECT_EQ(termOfLast(), "1");

    TopUp(id, 200);
    ASSERT_EQ(Post({{"api", "PayTargets"}, {"tid", uid}, {"user_id", id}}).body, "1");
    EXPECT_TRUE(engine.RunUntilWithin([&] {
        kit.Frames()->OnFrame(camera.Next());
        return termOfLast() == "";
    }, 10)) << "the meta text after paying still has target_term \"" << termOfLast() << "\"";

    // The target the recognizer made is tracked by the kit's own tracker.
    auto tracking = kit.CreateTrackingBackend();
    std::string problem;
    ASSERT_TRUE(tracking->Load(target, problem)) << problem;
    kit.Frames()->OnFrame(camera.Next());
    EXPECT_EQ(tracking->CurrentPoses().size(), 1u);
}

TEST_F(CloudRecognizerClientTest, UnreachableServiceIsRetriedWithAGrowingPause) {
    LogCapture log;
    // A port that was free a moment ago: bound, never listened on, closed again.
    int port = 0;
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The port in address is still zero, so the system picks a free one and getsockname then
        // tells which.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        ::close(fd);
    }
    VisionKit kit({}, Fast());
    auto recognizer = kit.CreateCloudRecognizer({"http://127.0.0.1:" + std::to_string(port), "k", "s"},
                                                CallbackScheduler(engine), nullptr);
    auto* client = dynamic_cast<CloudRecognizerClient*>(recognizer.get());
    ASSERT_TRUE(client);
    ASSERT_TRUE(recognizer->Start());
    Camera camera(photographs::Grey("box.png"));
    // A refused connection fails at once, so with pauses doubling from 100 ms the attempts fall
    // near 0, 100, 300 and 700 ms, and the next is due near 1500 ms, after the loop has ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1300);
    while (std::chrono::steady_clock::now() < until) {
        kit.Frames()->OnFrame(camera.Next());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Pauses of 100, 200, 400 and 800 ms: four or five attempts in 1.3 s, never one per frame.
    EXPECT_GE(client->RequestsSent(), 3);
    EXPECT_LE(client->RequestsSent(), 5);
    // The first failure pauses for 100 ms, so this line appears only when a second attempt has
    // failed too and the pause has doubled.
    EXPECT_TRUE(log.Has("trying again in 200 ms"));
}

TEST_F(CloudRecognizerClientTest, UnsoundAnswersAreLoggedAndSoundTargetsStillArrive) {
    httplib::Server fake;
    std::mutex answerMutex;
    std::string answer;
    fake.Post(cloudRecognizePath, [&](const httplib::Request&, httplib::Response& response) {
        // The handler runs on the server's threads while the test swaps answer between cases,
        // hence the lock on both sides.
        std::lock_guard lock(answerMutex);
        response.set_content(answer, "application/json");
    });
    const int port = fake.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { fake.listen_after_bind(); });
    while (!fake.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Picture photo = photographs::Load("box.png");
    auto data = MakeTargetData(photo, "box", 1);
    const std::string goodData = EncodeBase64({reinterpret_cast<const char*>(data.data()), data.size()});
    struct Case {
        const char* what;
        std::string answer;
        std::string logged;
        std::vector<std::string> uids;
    };
    const Case cases[] = {
        {"not JSON", "<html>busy</html>", "not a JSON list", {}},
        {"no data", R"({"targets":[{"uid":"a","name":"n","meta":""},{"uid":"b","meta":"","data":")" + goodData + R"("}]})",
         "\"a\" came without target data", {"b"}},
        {"truncated data", R"({"targets":[{"uid":"c","meta":"","data":"S1ZURAEAIAA="}]})", "target \"c\": target data", {}},
    };
    // One log serves all cases and keeps earlier lines, so each case needs a logged text that no
    // earlier case produces.
    LogCapture log;
    for (const Case& c : cases) {
        {
            std::lock_guard lock(answerMutex);
            answer = c.answer;
        }
        VisionKit kit({}, Fast());
        Reported reported;
        auto recognizer = kit.CreateCloudRecognizer({"http://127.0.0.1:" + std::to_string(port), "k", "s"},
                                                    CallbackScheduler(engine),
                                                    [&](RecognitionStatus, const std::optional<std::vector<TargetPtr>>& t) { reported.Add(t); });
        recognizer->Start();
        Camera camera(GreyOf(photo));
        engine.RunUntilWithin([&] {
            kit.Frames()->OnFrame(camera.Next());
            return log.Has(c.logged) && reported.targets.size() >= c.uids.size();
        }, 5);
        EXPECT_TRUE(log.Has(c.logged)) << c.what;
        // Two more frames give a target that should have been dropped the chance to arrive before
        // the comparison.
        engine.RunFrames(2);
        std::vector<std::string> uids;
        // The fake gives the same answer to every request of a case, so b, b, b is folded to a
        // single b; only neighbours are compared.
        for (const auto& t : reported.targets)
            if (uids.empty() || uids.back() != t->Uid()) uids.push_back(t->Uid());
        EXPECT_EQ(uids, c.uids) << c.what;

        recognizer->Close();
        EXPECT_FALSE(recognizer->Start()) << "used after close";
        kit.Frames()->OnFrame(camera.Next());
    }
    // stop comes first: it makes listen_after_bind return, without which join would wait forever.
    fake.stop();
    serving.join();
}

}  // namespace
}  // namespace kelvo::service::test
