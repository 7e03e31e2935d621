/*
 * Drives an HttpClient against a RecordingServer on the loopback address and checks both ends:
 * what the request object reports, and what the server recorded. A request started with Get, Post,
 * Head or GetToFile moves on only while the client is polled, so the tests poll in a loop with a
 * time limit and look at the result afterwards. HeadContentLength is the exception: it returns its
 * answer directly. The cookie tests also share state through the data folder on disk. The last
 * test leaves the fixture aside and lets an Engine's frames pump the process-wide client.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/core/Engine.h"
#include "platform/net/Http.h"
#include "platform/os/Files.h"
#include "tests/net/RecordingServer.h"

namespace kelvo {
namespace {

using namespace std::chrono_literals;
using test::RecordingServer;
using test::SilentPort;

// Upper bound on the wall time of one wait, so a request that never ends fails its test instead of
// hanging the run.
constexpr auto waitLimit = 20s;

// Gives each test its own server and client. The helpers use ASSERT, which returns from the helper
// alone: after a failed wait the test body still runs on, so tests check Succeeded() themselves
// before they read a result.
class HttpClientTest : public ::testing::Test {
protected:
    // Runs "frames" (Poll calls) until the request is done; fails the test when it never is.
    void Wait(const std::shared_ptr<HttpRequest>& request) {
        ASSERT_TRUE(client.WaitUntilDone(*request, waitLimit)) << request->Url();
    }

    // Polls once per frame until done, checking that both progress figures stay in [0, 1] and
    // never fall.
    void WaitWatchingProgress(const std::shared_ptr<HttpRequest>& request) {
        // Both figures start at 0, so the first comparison also rules out negative progress. After
        // that each reading becomes the floor for the next.
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        float upload = 0, download = 0;
        while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
            client.Poll();
            EXPECT_GE(request->UploadProgress(), upload);
            EXPECT_GE(request->DownloadProgress(), download);
            upload = request->UploadProgress();
            download = request->DownloadProgress();
            EXPECT_LE(upload, 1.0f);
            EXPECT_LE(download, 1.0f);
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(request->IsDone());
        // A finished request must show exactly 1 for both figures, even when one direction carried
        // no body, as with the upload side of a Get.
        EXPECT_EQ(request->UploadProgress(), 1.0f);
        EXPECT_EQ(request->DownloadProgress(), 1.0f);
    }

    // Declared before the client on purpose: members are destroyed in reverse order, so the client
    // ends its transfers while the server still exists.
    RecordingServer server;
    HttpClient client;
};

std::string HeaderOf(const test::RecordedRequest& request, const std::string& name) {
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? std::string("<none>") : found->second;
}

// A large upload to a server that reads slowly and answers late: the upload figure moves between
// 0 and 1 while the body travels, before any answer has come.
TEST_F(HttpClientTest, UploadProgressMovesWhileTheBodyIsSent) {
    Form form;
    form.AddField("api", "addTarget");
    // 16 MiB is 256 pieces of 64 KiB. At 1 ms a piece the server needs about a quarter of a second
    // to read them, which leaves many polls in which to catch a figure between 0 and 1.
    form.AddBinaryData("file1", std::vector<uint8_t>(16 << 20, 0x5a), "vid.mp4", "video/mp4");
    const auto request = client.Post(server.Url("/slow-upload"), std::move(form));
    const auto deadline = std::chrono::steady_clock::now() + waitLimit;
    bool partway = false;
    while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
        client.Poll();
        // Only readings taken before the end count, so the jump to 1 on completion cannot pass for
        // progress.
        if (!request->IsDone() && request->UploadProgress() > 0 && request->UploadProgress() < 1) partway = true;
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_TRUE(partway);
    // The server answers with the summed length of the part contents, without names or boundaries:
    // 9 + 16777216 = 16777225.
    EXPECT_EQ(request->Text(), std::to_string(std::strlen("addTarget") + (16u << 20)));
}

// The cookie a service sets goes back to its origin only, outlives the client, is kept in a file
// only its owner can read, and goes at Max-Age=0 or when the client forgets its cookies.
TEST_F(HttpClientTest, CookiesAreKeptPerOriginAcrossARestart) {
    const auto folder = std::filesystem::temp_directory_path() / ("kelvo-cookies-" + std::to_string(::getpid()));
    // The fixture has already built its client by now, so the test relies on the folder being
    // taken up after construction. The process id in the name keeps test programs running side by
    // side apart.
    Files::SetDataFolder(folder);
    auto post = [&](HttpClient& http, const std::string& url, Form form = {{"api", "userBalans"}}) {
        const auto request = http.Post(url, std::move(form));
        EXPECT_TRUE(http.WaitUntilDone(*request, waitLimit));
        EXPECT_TRUE(request->Succeeded()) << request->Error();
    };
    post(client, server.Url("/form"));
    post(client, server.Url("/session"), {{"value", "token-1"}, {"max-age", "3600"}});
    {
        // A new client stands for the next run of the program. It was never given token-1 by the
        // server, so sending it back proves the cookie came from what the first client kept.
        HttpClient restarted;
        post(restarted, server.Url("/form"));
        // The same service under another origin (localhost) gets nothing.
        post(restarted, "http://localhost:" + server.Url("/form").substr(std::strlen("http://127.0.0.1:")));
        post(restarted, server.Url("/session"), {{"value", "gone"}, {"max-age", "0"}});
        post(restarted, server.Url("/form"));
        post(restarted, server.Url("/session"), {{"value", "token-2"}, {"max-age", "3600"}});
        // Masking with perms::all leaves the nine read, write and execute bits, which must come to
        // 0600.
        EXPECT_EQ(std::filesystem::status(folder / "cookies.json").permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        restarted.ForgetCookies();
        post(restarted, server.Url("/form"));
    }
    std::vector<std::string> cookies;
    for (const auto& request : server.Requests())
        if (request.path == "/form") cookies.push_back(HeaderOf(request, "Cookie"));
    // In order of the /form posts: before any cookie was set, after the restart, to localhost,
    // after Max-Age=0, and after ForgetCookies. Posts to /session are filtered out above.
    EXPECT_EQ(cookies, (std::vector<std::string>{"<none>", "kelvo_session=token-1", "<none>", "<none>", "<none>"}));
    std::filesystem::remove_all(folder);
}

// A cookie whose value is not plain text (bytes beyond ASCII, valid UTF-8 or not) is not taken;
// the one kept before still goes back.
TEST_F(HttpClientTest, CookiesThatAreNotPlainTextAreNotTaken) {
    const auto folder = std::filesystem::temp_directory_path() / ("kelvo-cookies-text-" + std::to_string(::getpid()));
    Files::SetDataFolder(folder);
    auto post = [&](const std::string& path, Form form) {
        const auto request = client.Post(server.Url(path), std::move(form));
        EXPECT_TRUE(client.WaitUntilDone(*request, waitLimit));
        EXPECT_TRUE(request->Succeeded()) << request->Error();
    };
    post("/session", {{"value", "token-1"}, {"max-age", "3600"}});
    // The helper expects success here too: a refused cookie is dropped without failing the request
    // that brought it. The first value is not valid UTF-8, the second is.
    for (const char* value : {"\xFF\xFE", "caf\xC3\xA9"}) post("/session", {{"value", value}, {"max-age", "3600"}});
    // Must be the last post, since the check below reads the Cookie header of the last recorded
    // request.
    post("/form", {{"api", "userBalans"}});
    const auto recorded = server.Requests();
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(HeaderOf(recorded.back(), "Cookie"), "kelvo_session=token-1");
    std::filesystem::remove_all(folder);
}

TEST_F(HttpClientTest, UrlEncodedFormKeepsFieldOrderAndPercentEncodesUtf8) {
    // Fields given in the braces come first, those from AddField follow in call order.
    Form form{{"login", "Вася Пупкин"}, {"api", "userLogin"}};
    form.AddField("password", "a&b=c+d e~_.-");
    form.AddField("empty", "");
    const auto request = client.Post(server.Url("/form"), std::move(form));
    WaitWatchingProgress(request);

    ASSERT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(request->Status(), 200);
    EXPECT_EQ(request->Text(), "ok");
    const auto recorded = server.Requests();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].method, "POST");
    // A space becomes %20 rather than +, and a real + becomes %2B, so the two cannot be confused.
    // Each Cyrillic letter is two UTF-8 bytes and so two escapes, and an empty field still sends
    // its name and equals sign.
    EXPECT_EQ(recorded[0].body,
              "login=%D0%92%D0%B0%D1%81%D1%8F%20%D0%9F%D1%83%D0%BF%D0%BA%D0%B8%D0%BD"
              "&api=userLogin&password=a%26b%3Dc%2Bd%20e~_.-&empty=");
    EXPECT_EQ(HeaderOf(recorded[0], "Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(HeaderOf(recorded[0], "Expect"), "<none>");
}

// File parts go the same from memory and streamed from files on disk.
TEST_F(HttpClientTest, MultipartSendsFieldsAndFilePartsInOrderWithoutExpect) {
    // The zero byte would cut the content short if it were ever handled as a C string.
    const std::vector<uint8_t> photo{0xFF, 0xD8, 0x00, 0x01, 0xFF, 0xD9};
    std::vector<uint8_t> video(3 << 20);  // large enough that libcurl would otherwise wait
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, and a lost
    // or added byte shifts everything after it.
    for (size_t i = 0; i < video.size(); ++i) video[i] = static_cast<uint8_t>(i * 7);
    const auto folder = std::filesystem::temp_directory_path() / ("kelvo-form-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(Files::WriteAtomic(folder / "photo.jpeg", photo));
    ASSERT_TRUE(Files::WriteAtomic(folder / "clip.mov", video));
    // Holds one Content-Length per round and so also counts the finished rounds: the server keeps
    // its records across both, giving 1 request after the first and 2 after the second.
    std::vector<std::string> lengths;
    for (const bool fromFiles : {false, true}) {
        SCOPED_TRACE(fromFiles ? "from files" : "from memory");
        Form form;
        form.AddField("meta", R"({"name":"Маркер"})");
        form.AddField("api", "addTarget");
        if (fromFiles) {
            // The names on disk differ from the names given for sending, so the check on fileName
            // shows that the given one travels.
            form.AddFile("file2", folder / "photo.jpeg", "img.jpg", "image/jpg");
            form.AddFile("file1", folder / "clip.mov", "vid.mp4", "video/mp4");
        } else {
            form.AddBinaryData("file2", photo, "img.jpg", "image/jpg");
            form.AddBinaryData("file1", video, "vid.mp4", "video/mp4");
        }
        const auto request = client.Post(server.Url("/upload"), std::move(form));
        WaitWatchingProgress(request);

        ASSERT_TRUE(request->Succeeded()) << request->Error();
        const auto recorded = server.Requests();
        ASSERT_EQ(recorded.size(), lengths.size() + 1);
        const auto& sent = recorded.back();
        EXPECT_TRUE(HeaderOf(sent, "Content-Type").starts_with("multipart/form-data"));
        EXPECT_EQ(HeaderOf(sent, "Expect"), "<none>");
        lengths.push_back(HeaderOf(sent, "Content-Length"));
        const auto& parts = sent.parts;
        ASSERT_EQ(parts.size(), 4u);
        const std::string videoText(video.begin(), video.end());
        const std::string photoText(photo.begin(), photo.end());
        const struct { std::string name, fileName, contentType, content; } expected[] = {
            {"meta", "", "", R"({"name":"Маркер"})"},
            {"api", "", "", "addTarget"},
            {"file2", "img.jpg", "image/jpg", photoText},
            {"file1", "vid.mp4", "video/mp4", videoText},
        };
        for (size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(parts[i].name, expected[i].name);
            EXPECT_EQ(parts[i].fileName, expected[i].fileName);
            EXPECT_EQ(parts[i].contentType, expected[i].contentType);
            // Compared as a plain condition so that a mismatch does not print 3 MiB of binary
            // data.
            EXPECT_TRUE(parts[i].content == expected[i].content);
        }
    }
    EXPECT_EQ(lengths[0], lengths[1]);  // boundaries differ, their lengths do not
    std::filesystem::remove_all(folder);
}

// The route sends a Content-Length, so there is a total to measure the received bytes against.
TEST_F(HttpClientTest, DownloadProgressRisesToOne) {
    const auto request = client.Get(server.Url("/big"));
    WaitWatchingProgress(request);
    ASSERT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(request->Bytes().size(), size_t{1} << 20);
}

TEST_F(HttpClientTest, GetReportsBodyStatusAndErrorText) {
    // Held for the whole test so that the port stays taken and no other program can start
    // listening on it.
    const SilentPort refusing(false);
    // The rows fix several rules: a byte order mark stays in the text, a redirect is followed and
    // reports the final 200, a 404 fails yet keeps its body, and the status is 0 when no HTTP
    // answer came.
    const struct {
        std::string url;
        std::string text;
        long status;
        // Also decides the expected outcome: an empty text means the request must succeed.
        std::string error;
    } cases[] = {
        {server.Url("/text"), "\xEF\xBB\xBFok", 200, ""},
        {server.Url("/redirect"), "\xEF\xBB\xBFok", 200, ""},
        {server.Url("/missing"), "no such thing", 404, "HTTP/1.1 404 Not Found"},
        {refusing.Url("/text"), "", 0, "Couldn't connect to server"},
        {"gopher://127.0.0.1/", "", 0, "Unsupported protocol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto request = client.Get(c.url);
        Wait(request);
        EXPECT_EQ(request->Succeeded(), c.error.empty());
        EXPECT_EQ(request->Error(), c.error);
        EXPECT_EQ(request->Status(), c.status);
        EXPECT_EQ(request->Text(), c.text);
    }
}

TEST_F(HttpClientTest, GetGivesExactBytes) {
    const auto request = client.Get(server.Url("/bytes"));
    Wait(request);
    ASSERT_TRUE(request->Succeeded()) << request->Error();
    ASSERT_EQ(request->Bytes().size(), 256u);
    for (size_t i = 0; i < 256; ++i) ASSERT_EQ(request->Bytes()[i], i);
    // Header names are matched without regard to case, and an absent one gives nullopt rather than
    // an empty string.
    EXPECT_EQ(request->Header("CONTENT-type"), "application/octet-stream");
    EXPECT_EQ(request->Header("X-Absent"), std::nullopt);
}

// The body goes to the file, not to memory; a file that cannot be opened fails the request.
TEST_F(HttpClientTest, GetToFileStreamsTheBodyToTheFile) {
    const auto folder = std::filesystem::temp_directory_path() / ("kelvo-net-file-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string big(size_t{1} << 20, 'x');
    const struct {
        std::string url;
        std::filesystem::path file;
        // Kept apart from an empty string, which would mean a file that exists without content.
        std::optional<std::string> content;  // nullopt: no file made
        std::string error;
    } cases[] = {
        {server.Url("/big"), folder / "big", big, ""},
        {server.Url("/unsized"), folder / "unsized", "abc", ""},
        {server.Url("/missing"), folder / "missing", "no such thing", "HTTP/1.1 404 Not Found"},
        {server.Url("/big"), folder / "absent-folder" / "big", std::nullopt,
         "Failed writing received data to disk/application"},
    };
    // In the 404 row the error page still lands in the file although the request fails, so a
    // caller cannot take the file's presence for success. The last row fails because its parent
    // folder is never made.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto request = client.GetToFile(c.url, c.file);
        Wait(request);
        EXPECT_EQ(request->Error(), c.error);
        EXPECT_TRUE(request->Text().empty());
        EXPECT_EQ(Files::ReadText(c.file), c.content);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(HttpClientTest, FileUrlsAreReadForGetOnly) {
    const auto folder = std::filesystem::temp_directory_path() /
                        ("kelvo-net-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "model.fbx";
    // The length is given because the text holds a zero byte: 25 characters up to the newline, the
    // zero, then 6 more make 32. Without it the string would stop at 25.
    const std::string content("; FBX 7.4.0 project file\n\0binary", 32);
    // The unnamed stream closes at the end of this statement, so the content is on disk before the
    // request reads it.
    std::ofstream(path, std::ios::binary) << content;

    const auto present = client.Get("file://" + path.string());
    const auto missing = client.Get("file://" + (folder / "absent.fbx").string());
    const auto posted = client.Post("file://" + path.string(), Form{{"a", "b"}});
    // All three must be done before the folder is removed, or the file could vanish while it is
    // still to be read.
    Wait(present);
    Wait(missing);
    Wait(posted);
    std::filesystem::remove_all(folder);

    ASSERT_TRUE(present->Succeeded()) << present->Error();
    EXPECT_EQ(present->Text(), content);
    EXPECT_EQ(missing->Error(), "Couldn't read a file:// file");
    EXPECT_EQ(posted->Error(), "Unsupported protocol");
}

TEST_F(HttpClientTest, HeadGivesHeadersWithoutBody) {
    const auto request = client.Head(server.Url("/sized"));
    Wait(request);
    ASSERT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(request->Header("Content-Length"), "12345");
    EXPECT_TRUE(request->Text().empty());
}

TEST_F(HttpClientTest, HeadContentLengthIsBoundedAndUnknownOnFailure) {
    // The system completes connections to a listening socket by itself, so this request connects
    // and then waits for an answer, unlike the refused one, which fails at the start.
    const SilentPort neverAnswers(true);
    const SilentPort refusing(false);
    const struct {
        std::string url;
        std::optional<int64_t> length;
    } cases[] = {
        {server.Url("/sized"), 12345},
        {server.Url("/unsized"), 0},
        {server.Url("/missing"), std::nullopt},
        {refusing.Url("/v.mp4"), std::nullopt},
        {neverAnswers.Url("/v.mp4"), std::nullopt},  // ends by the time limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // An answer without a length gives 0, while a failure gives nullopt, so callers can tell
        // the two apart.
        EXPECT_EQ(client.HeadContentLength(c.url, 0.5), c.length);
    }
}

TEST_F(HttpClientTest, ManyRequestsInFlightCompleteInAnyOrder) {
    constexpr int count = 200;
    std::vector<std::shared_ptr<HttpRequest>> requests;
    for (int i = 0; i < count; ++i)
        requests.push_back(client.Get(server.Url("/held/" + std::to_string(i))));
    // A few polls with the server still holding its answers: whatever the client has started by
    // now, no request may count as done.
    for (int frame = 0; frame < 10; ++frame) client.Poll();
    EXPECT_EQ(client.InFlight(), size_t{count});
    for (const auto& request : requests) EXPECT_FALSE(request->IsDone());

    server.Release();
    // Waiting on one request polls the client and so moves the others along too; later ones may
    // already be done when their turn comes. Comparing the text with the index shows that no
    // answers were swapped.
    for (int i = 0; i < count; ++i) {
        Wait(requests[static_cast<size_t>(i)]);
        EXPECT_EQ(requests[static_cast<size_t>(i)]->Text(), std::to_string(i));
    }
    EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(HttpClientTest, CancelEndsRequestAtOnceAndForGood) {
    const auto held = client.Get(server.Url("/held/1"));
    // One poll lets the transfer begin, so the cancel hits a request under way. No poll follows
    // the cancel, because the request must be done as soon as Cancel returns.
    client.Poll();
    client.Cancel(held);
    EXPECT_TRUE(held->IsDone());
    EXPECT_FALSE(held->Succeeded());
    EXPECT_EQ(held->Error(), "Request cancelled");
    EXPECT_EQ(client.InFlight(), 0u);

    // Now the server may answer the cancelled request. Running another one to its end keeps the
    // client polling meanwhile, and the cancelled one must not change.
    server.Release();
    const auto later = client.Get(server.Url("/echo/2"));
    Wait(later);
    EXPECT_EQ(held->Error(), "Request cancelled");
    EXPECT_TRUE(held->Text().empty());
}

TEST_F(HttpClientTest, ShutdownWithRequestsInFlightCancelsThem) {
    // Lives outside the block so that the requests can still be read after their client is gone.
    std::vector<std::shared_ptr<HttpRequest>> requests;
    {
        HttpClient local;
        for (int i = 0; i < 5; ++i)
            requests.push_back(local.Get(server.Url("/held/" + std::to_string(i))));
        local.Poll();
    }
    for (const auto& request : requests) {
        EXPECT_TRUE(request->IsDone());
        EXPECT_EQ(request->Error(), "Request cancelled");
    }
}

// The process-wide client is pumped by whichever engine is current, also by one that replaces
// an engine destroyed before it.
TEST(Http, ProcessClientIsPumpedByTheCurrentEngine) {
    RecordingServer server;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Made anew each round and destroyed at its end, so the second round shows that the client
        // goes on working under the next engine.
        Engine engine;
        const auto request = Http().Get(server.Url("/echo/" + std::to_string(round)));
        const auto deadline = std::chrono::steady_clock::now() + waitLimit;
        while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
            // The only thing that moves the request here, as the test never calls Poll itself.
            engine.RunFrame();
            std::this_thread::sleep_for(1ms);
        }
        ASSERT_TRUE(request->Succeeded()) << request->Error();
        EXPECT_EQ(request->Text(), std::to_string(round));
    }
}

}  // namespace
}  // namespace kelvo
