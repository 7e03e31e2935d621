// Videos over HTTP on loopback: from the reference service's media route (read in byte ranges),
// and from servers that fail: a missing file, a refused connection, a stall mid-stream.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <tuple>
#include <variant>
#include <thread>

#include "apps/kelvo-service/Media.h"
#include "apps/kelvo-service/Server.h"
#include "platform/media/MediaInput.h"
#include "platform/net/RangeReader.h"
#include "tests/media/MediaFixture.h"

namespace kelvo::test {
namespace {

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string,
// because the two iterators are then equal from the start.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class StreamingTest : public MediaTest {
protected:
    // Port 0 lets the system pick a free port, so ListenUrl is asked only after Start. The random
    // folder name keeps runs side by side apart.
    void SetUp() override {
        MediaTest::SetUp();
        std::random_device seed;
        dataDir = std::filesystem::temp_directory_path() / ("kelvo-streaming-test-" + std::to_string(seed()));
        service::Settings settings;
        settings.port = 0;
        settings.dataDir = dataDir;
        settings.threads = 4;
        settings.keepAliveSeconds = 1;
        server = std::make_unique<service::Server>(settings);
        server->Start();
        // A second store over the running server's own media folder: what is saved here is served
        // at once, under the name Save returns.
        service::MediaStore media(dataDir / "media");
        clipUrl = server->ListenUrl() + "/media/" +
                  media.Save(FileBytes(Clip("landscape.mp4")), service::MediaKind::Mp4);
    }
    // The server goes before its folder does, so nothing serves from files that are being removed.
    void TearDown() override {
        server.reset();
        std::filesystem::remove_all(dataDir);
        MediaTest::TearDown();
    }

    std::filesystem::path dataDir;
    std::unique_ptr<service::Server> server;
    std::string clipUrl;
};

// Small pieces force several range requests; any order of reads gives the file's bytes.
TEST_F(StreamingTest, RangeReaderGivesTheFileInPieces) {
    // Pieces of 1000 bytes against reads of 2500 mean that no single piece can fill a read. The
    // starts 999 and 1000 lie on either side of a piece boundary, and the start ten bytes before
    // the end has fewer bytes left than are asked for.
    const std::string bytes = FileBytes(Clip("landscape.mp4"));
    RangeReader reader(clipUrl, {.chunkBytes = 1000});
    EXPECT_EQ(reader.FetchSize(), static_cast<std::int64_t>(bytes.size()));
    const std::int64_t starts[] = {0, 999, 1000, static_cast<std::int64_t>(bytes.size()) - 10, 4321};
    for (const auto start : starts) {
        reader.Seek(start);
        std::string got(2500, '\0');
        size_t filled = 0;
        // A read may give fewer bytes than asked for, so the loop goes on from what is filled. An
        // empty result is a failure explained by Error(), while 0 is the end of the file: from ten
        // bytes before the end, got shrinks to 10 bytes, just as substr cuts its copy.
        while (filled < got.size()) {
            const auto n = reader.Read({reinterpret_cast<std::uint8_t*>(got.data()) + filled, got.size() - filled});
            ASSERT_TRUE(n) << reader.Error();
            if (*n == 0) break;
            filled += *n;
        }
        got.resize(filled);
        EXPECT_EQ(got, bytes.substr(static_cast<size_t>(start), 2500)) << start;
    }
    // At the very end a read succeeds with 0 bytes. An empty result would not compare equal to 0u,
    // so an error here fails the test.
    reader.Seek(static_cast<std::int64_t>(bytes.size()));
    std::uint8_t byte = 0;
    EXPECT_EQ(reader.Read({&byte, 1}), 0u);
}

TEST_F(StreamingTest, PlaysFromTheMediaRoute) {
    VideoPlayer& player = NewPlayer(clipUrl);
    player.Prepare();
    ASSERT_TRUE(WaitPrepared(player));
    EXPECT_EQ(player.Width(), 320);
    EXPECT_EQ(player.Height(), 240);
    EXPECT_EQ(player.FrameCount(), 60);
    // At 30 frames a second, 1.5 s is frame 45. Play goes on from there, so about half a second is
    // left before the last of the 60 frames, index 59.
    player.SetTime(1.5);
    ASSERT_TRUE(WaitShown(player, 1.5));
    EXPECT_EQ(ShownIndex(player), 45);
    int ends = 0;
    player.endReached = [&] { ++ends; };
    player.Play();
    ASSERT_TRUE(engine.RunUntilWithin([&] { return ends > 0; }, 20));
    EXPECT_EQ(ShownIndex(player), 59);
    EXPECT_TRUE(errors.empty());
}

// The demo markers' videos are generated clips: landscape, portrait, and one turned by its
// display matrix; each plays from the media route.
TEST_F(StreamingTest, DemoMarkersCarryGeneratedClips) {
    // The fixture's server is replaced by one with the demo on and a folder of its own, so the
    // clip saved in SetUp is not among the files counted below.
    server.reset();
    service::Settings settings;
    settings.port = 0;
    settings.dataDir = dataDir / "demo";
    settings.demo = true;
    settings.passwordIterations = 1000;
    settings.keepAliveSeconds = 1;
    server = std::make_unique<service::Server>(settings);
    server->Start();
    // The folder is listed in no fixed order, which the multiset evens out. Unlike a set it keeps
    // duplicates, so a fourth clip of a known shape would fail the comparison. The first and last
    // expected shapes differ in rotation alone: width and height are given without the turn
    // applied.
    std::multiset<std::tuple<int, int, int>> shapes;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(settings.dataDir / "media")) {
        if (entry.path().extension() != ".mp4") continue;
        const auto read = ReadVideoProperties(entry.path().string());
        ASSERT_TRUE(std::holds_alternative<VideoInfo>(read)) << entry.path();
        const auto& info = std::get<VideoInfo>(read);
        EXPECT_TRUE(info.hasAudio);
        EXPECT_NEAR(info.length, 3, 0.05);
        shapes.emplace(info.width, info.height, info.rotation);
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(shapes, (std::multiset<std::tuple<int, int, int>>{{640, 360, 0}, {360, 640, 0}, {640, 360, 90}}));
    for (const auto& name : names) {
        VideoPlayer& player = NewPlayer(server->ListenUrl() + "/media/" + name);
        player.Prepare();
        ASSERT_TRUE(WaitPrepared(player)) << name;
        EXPECT_EQ(ShownIndex(player), 0) << name;
        player.GetElement().Destroy();
    }
}

// A server that sends half of the file and then nothing more.
class StallingServer {
public:
    explicit StallingServer(std::string body) : body(std::move(body)) {
        server.Get("/clip.mp4", [this](const httplib::Request&, httplib::Response& response) {
            // The full size is announced, so the client keeps expecting the second half.
            // this->body names the member, since the parameter of the same name has been moved
            // from.
            response.set_content_provider(this->body.size(), "video/mp4",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              const size_t half = this->body.size() / 2;
                                              // For a body of 10 bytes, the call at offset 0
                                              // writes 5, and the next call, at offset 5, waits
                                              // until the destructor releases it. Returning false
                                              // then ends the transfer unfinished.
                                              if (offset < half) return sink.write(this->body.data(), half);
                                              std::unique_lock lock(mutex);
                                              released.wait(lock, [this] { return isReleased; });
                                              return false;
                                          });
        });
        server.set_keep_alive_timeout(1);
        // Binding before the thread starts means that Url() has its port as soon as the
        // constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
    }
    // The waiting handler must be released before the join: the listening thread finishes after
    // its handlers do, so a handler still waiting would hang the destructor.
    ~StallingServer() {
        {
            std::lock_guard lock(mutex);
            isReleased = true;
        }
        released.notify_all();
        server.stop();
        thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/clip.mp4"; }

private:
    std::string body;
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable released;
    // Guarded by mutex and never set back, so a handler that begins to wait after the release
    // returns at once.
    bool isReleased = false;
};

TEST_F(StreamingTest, FailingServersEndWithAnError) {
    StallingServer stalling(FileBytes(Clip("landscape.mp4")));
    const std::string missing = server->ListenUrl() + "/media/0123456789abcdef0123456789abcdef.mp4";
    // Binding to port 0 makes the system choose a port, which getsockname reads back. The socket
    // never listens and is closed before the URL is used.
    const std::string refused = [] {
        // A port that was free a moment ago and has no listener.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), length);
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(probe);
        return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/clip.mp4";
    }();
    struct Case {
        std::string url;
        std::string reason;
    };
    const Case cases[] = {{missing, "404"}, {refused, "connect"}, {stalling.Url(), "stalled"}};
    for (const Case& c : cases) {
        reported.clear();
        VideoPlayer& player = NewPlayer(c.url);
        // One second of silence counts as a stall, well inside the wait of 20 below. The clip is
        // started with Play alone, so this covers failures met while opening for playback.
        player.stallSeconds = 1;
        player.Play();
        ASSERT_TRUE(engine.RunUntilWithin([&] { return !reported.empty(); }, 20)) << c.url;
        EXPECT_NE(reported[0].find(c.reason), std::string::npos) << reported[0];
        EXPECT_FALSE(player.IsPrepared());
        player.GetElement().Destroy();
    }
}

// Certificate checks stay on: a server whose certificate nobody vouches for is refused.
TEST_F(StreamingTest, HttpsWithAnUntrustedCertificateIsRefused) {
    const auto folder = dataDir / "tls";
    std::filesystem::create_directories(folder);
    const std::string key = (folder / "key.pem").string(), certificate = (folder / "cert.pem").string();
    // The key is written without a passphrase, so the server can load it unattended. The
    // certificate signs itself, so no authority stands behind it.
    const std::string command = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout '" +
                                key + "' -out '" + certificate + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl (from ca-certificates) is needed";
    httplib::SSLServer tls(certificate.c_str(), key.c_str());
    const std::string bytes = FileBytes(Clip("landscape.mp4"));
    tls.Get("/clip.mp4", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(bytes, "video/mp4");
    });
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { tls.listen_after_bind(); });
    VideoPlayer& player = NewPlayer("https://127.0.0.1:" + std::to_string(port) + "/clip.mp4");
    player.Prepare();
    // The outcome is kept and asserted after the join. An assertion failing here would leave the
    // function with the thread still joinable, and destroying such a thread ends the whole
    // process.
    const bool failed = engine.RunUntilWithin([&] { return !reported.empty(); }, 20);
    tls.stop();
    serving.join();
    ASSERT_TRUE(failed);
    EXPECT_FALSE(player.IsPrepared());
    EXPECT_NE(reported[0].find("certificate"), std::string::npos) << reported[0];
}

}  // namespace
}  // namespace kelvo::test
