// Clients that are slow, idle or send more than a limit allows: none of them holds up the
// others, and what passes a limit is refused whole, however it is framed.
#include "tests/service/RawSocket.h"
#include "tests/service/ServiceFixture.h"

#include <thread>

namespace kelvo::service::test {
namespace {

// Without a line end, find gives npos and the whole text is returned, so an empty response stays
// empty.
std::string StatusLine(const std::string& response) { return response.substr(0, response.find("\r\n")); }
std::string BodyOf(const std::string& response) {
    const auto at = response.find("\r\n\r\n");
    // Skips the four bytes of the blank line. The rest is returned as received, with no chunk
    // decoding.
    return at == std::string::npos ? std::string() : response.substr(at + 4);
}

// Frames data as one chunk of a chunked body: the length in hexadecimal, a line end, the data and
// a line end. 16384 bytes begin with "4000". Empty data would come out as the chunk that ends the
// body, so it must not be passed.
std::string Chunk(std::string_view data) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    return size + std::string(data) + "\r\n";
}

// SetUp allows the server eight threads, so if each waiting connection held one, a few of these
// thousand would be enough to leave none for the posts below.
TEST_F(ServiceTest, AThousandTricklingAndIdleConnectionsHoldUpNoOtherRequest) {
    constexpr int idle = 500, trickling = 500, rounds = 8;
    std::vector<RawSocket> idlers, tricklers;
    for (int i = 0; i < idle; ++i) idlers.emplace_back(server->Current().port);
    for (int i = 0; i < trickling; ++i) tricklers.emplace_back(server->Current().port);
    for (const auto& socket : idlers) ASSERT_TRUE(socket.Connected());
    // The text stops inside a header, with no blank line after it, so none of these requests ever
    // becomes complete.
    const std::string head = "POST /api/api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    // Each trickling client sends one more byte of its header every 100 ms, for a bounded time.
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        // The 53 bytes of the head last at least 5.3 seconds, well beyond the 0.4 seconds of
        // pauses between the posts below.
        for (std::size_t round = 0; round < head.size() && !stop; ++round) {
            for (auto& socket : tricklers) socket.Send(std::string_view(head).substr(round, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (int round = 0; round < rounds; ++round) {
        const Reply reply = Post({{"api", "enable"}});
        // EXPECT and not ASSERT: returning while the thread is still joinable would terminate the
        // process.
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.body, "0");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The thread uses the sockets and the head by reference, so it is stopped and joined before
    // they go out of scope. It notices the flag after its current pause.
    stop = true;
    trickle.join();
}

// A head sent a byte every 100 ms is never silent long enough for the idle limit, but its
// deadline cuts it off.
TEST_F(ServiceTest, AHeadThatTricklesPastItsDeadlineIsCutOff) {
    // The two limits are set far apart to tell them apart. The gaps of about 100 ms never come
    // near the 5 seconds, so only the one-second head deadline can close this connection. Uncut,
    // the 93 bytes would take some 9 seconds.
    settings.headerSeconds = 1;
    settings.keepAliveSeconds = 5;
    Restart();
    RawSocket socket(server->Current().port);
    const std::string head = "POST /api/api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(40, 'x');
    std::size_t sent = 0;
    for (; sent < head.size(); ++sent) {
        // The wait for the peer to close also paces the bytes. Either a failed send or a closed
        // peer ends the loop, with the count showing how far the head got.
        if (!socket.Send(head.substr(sent, 1)) || socket.PeerClosed(100)) break;
    }
    EXPECT_LT(sent, head.size()) << "the head went on for " << head.size() / 10.0 << " s";
    // At about ten bytes a second the deadline falls near the tenth byte; five leaves room for a
    // slow machine but still catches a connection closed at once.
    EXPECT_GE(sent, 5u) << "the connection was not closed before its deadline";
    EXPECT_EQ(Post({{"api", "enable"}}).body, "0");
}

TEST_F(ServiceTest, BodiesOverTheLimitAreRefusedWholeHoweverTheyAreFramed) {
    settings.maxFormBytes = 4 * 1024;
    settings.maxUploadBytes = 64 * 1024;
    Restart();
    const auto id = NewAccount("chunks@example.com");
    const int port = server->Current().port;
    const std::string boundary = "kelvo-boundary";
    const std::string meta = Meta(id);
    // The form stops inside the video's content, without a closing boundary, so that padding sent
    // afterwards makes the video longer.
    const std::string start = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"meta\"\r\n\r\n" + meta +
                              "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"api\"\r\n\r\naddTarget\r\n--" +
                              boundary + "\r\nContent-Disposition: form-data; name=\"file2\"; filename=\"img.jpg\"\r\n" +
                              "Content-Type: image/jpg\r\n\r\n" + jpegBytes + "\r\n--" + boundary +
                              "\r\nContent-Disposition: form-data; name=\"file1\"; filename=\"vid.mp4\"\r\n" +
                              "Content-Type: video/mp4\r\n\r\n" + mp4Bytes;
    const std::string end = "\r\n--" + boundary + "--\r\n";
    // Chunked framing announces no total length, so the server can find the limit passed only by
    // counting what arrives. The cookie is written out because a raw socket bypasses CookieFor.
    const std::string headers = "POST /api/api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + SessionOf(id) +
                                "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
                                "\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        std::size_t padding;  // video bytes beyond the form
        const char* status;
        std::string body;
    };
    // In the first case the two files and the padding alone make 204 + 3024 + 1000 = 4228 bytes.
    // That is over the form limit of 4096, so its success shows that uploads are held to their own
    // limit. The second case adds 1048576 bytes, sixteen times that limit.
    const Case cases[] = {
        {1000, "HTTP/1.1 200", bom + "ok"},
        {1 << 20, "HTTP/1.1 413", "request too large: at most 65536 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.padding);
        RawSocket socket(port);
        ASSERT_TRUE(socket.Send(headers + Chunk(start)));
        const std::string padding(16 * 1024, 'v');
        // 1000 bytes go out as one short chunk and 1048576 as 64 full ones. A failed send only
        // ends the loop, because the server may refuse and close before it has read everything;
        // the response is read all the same.
        for (std::size_t sent = 0; sent < c.padding; sent += padding.size())
            if (!socket.Send(Chunk(std::string_view(padding).substr(0, std::min(padding.size(), c.padding - sent))))) break;
        socket.Send(Chunk(end) + "0\r\n\r\n");
        const std::string response = socket.ReadResponse(10000);
        EXPECT_EQ(StatusLine(response).substr(0, 12), c.status) << response.substr(0, 200);
        EXPECT_EQ(BodyOf(response), c.body);
    }
    // An announced length over the limit is refused before any of the body is sent.
    {
        RawSocket socket(port);
        // 314572800 bytes is 300 MiB. Only the head is sent, so the answer must come from the
        // announced length alone.
        ASSERT_TRUE(socket.Send("POST /api/api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                                "boundary=" + boundary + "\r\nContent-Length: 314572800\r\n\r\n"));
        const std::string response = socket.ReadResponse(10000);
        EXPECT_EQ(StatusLine(response).substr(0, 12), "HTTP/1.1 413") << response.substr(0, 200);
        EXPECT_EQ(BodyOf(response), "request too large: at most 65536 bytes");
    }
    EXPECT_EQ(Markers(id).size(), 1u);
    // The two files are the photo and the video of the one accepted upload.
    EXPECT_EQ(MediaFileCount(), 2u) << "the refused uploads left no file";

    // URL-encoded forms are held to the form limit, with its figure in the refusal.
    const auto letter = [&](std::size_t size) {
        return Post({{"api", "sendMailDirector"}, {"name", "x"}, {"email", "chunks@example.com"}, {"message", std::string(size, 'm')}});
    };
    // 3072 letters and the other fields stay under 4096 bytes; 5120 letters alone exceed it.
    EXPECT_EQ(letter(3 * 1024).body, "sn");
    EXPECT_EQ(letter(5 * 1024).status, 413);
    EXPECT_EQ(letter(5 * 1024).body, "request too large: at most 4096 bytes");
}

TEST_F(ServiceTest, UrlEncodedFormsUpToTheDefaultLimitAreTaken) {
    const auto letter = [&](std::size_t size) {
        return Post({{"api", "sendMailDirector"}, {"name", "x"}, {"email", "big@example.com"}, {"message", std::string(size, 'm')}});
    };
    // No limit is set here, so the default applies: 61440 letters fit into 65536 bytes with the
    // other fields, and 71680 do not.
    EXPECT_EQ(letter(60 * 1024).body, "sn");
    EXPECT_EQ(letter(70 * 1024).body, "request too large: at most 65536 bytes");
}

}  // namespace
}  // namespace kelvo::service::test
