/*
 * Runs an httplib server on a pool of threads and keeps what clients send, so that a test can
 * compare it with what it meant to send. The constructor registers the routes, binds a port the
 * system picks and returns once the accept loop runs. Handlers run on pool threads while the test
 * reads from its own, so the request list and the release flag share one mutex. Held routes sleep
 * on a condition variable until Release, which the destructor also calls before it stops the
 * server and joins. The second class just occupies a port without speaking HTTP.
 */
#include "tests/net/RecordingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kelvo::test {

RecordingServer::RecordingServer(int threads) {
    // The server takes ownership of the queue. A held request occupies its pool thread while it
    // waits, so the thread count also limits how many can be held at once.
    server.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
    // One request per connection, so that a pool thread never sits on an idle keep-alive
    // connection while other connections wait.
    server.set_keep_alive_max_count(1);

    server.Post("/form", [this](const httplib::Request& req, httplib::Response& res) {
        // Recorded before the answer is set, so a client that has read "ok" finds its request in
        // Requests().
        Record({req.method, req.path, req.headers, req.body, {}});
        res.set_content("ok", "text/plain");
    });
    server.Post("/upload", [this](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
        RecordedRequest recorded{req.method, req.path, req.headers, {}, {}};
        reader(
            [&](const httplib::MultipartFormData& part) {
                recorded.parts.push_back({part.name, part.filename, part.content_type, {}});
                return true;
            },
            [&](const char* data, size_t size) {
                // httplib announces a part before it delivers the content, possibly in several
                // pieces, so back() exists here and is the part the piece belongs to.
                recorded.parts.back().content.append(data, size);
                return true;
            });
        Record(std::move(recorded));
        res.set_content("ok", "text/plain");
    });
    server.Post("/slow-upload", [](const httplib::Request&, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
        std::size_t received = 0, paused = 0;
        reader([](const httplib::MultipartFormData&) { return true; },
               [&](const char*, size_t size) {
                   received += size;
                   // One sleep for each full 64 KiB received so far, whatever the size of the
                   // pieces: after 150000 bytes paused stands at 131072 and two sleeps were made.
                   for (; paused + 64 * 1024 <= received; paused += 64 * 1024)
                       std::this_thread::sleep_for(std::chrono::milliseconds(1));
                   return true;
               });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        res.set_content(std::to_string(received), "text/plain");
    });
    server.Post("/session", [this](const httplib::Request& req, httplib::Response& res) {
        Record({req.method, req.path, req.headers, req.body, {}});
        res.set_header("Set-Cookie", "kelvo_session=" + req.get_param_value("value") + "; Path=/; Max-Age=" +
                                         req.get_param_value("max-age") + "; HttpOnly; SameSite=Strict");
        res.set_content("ok", "text/plain");
    });
    server.Get("/text", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("\xEF\xBB\xBFok", "text/plain");
    });
    server.Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
        std::string bytes(256, '\0');
        for (int i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i);
        res.set_content(bytes, "application/octet-stream");
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(size_t{1} << 20, 'x'), "application/octet-stream");
    });
    server.Get("/sized", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(12345, 'v'), "video/mp4");
    });
    server.Get("/unsized", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("video/mp4", [](size_t, httplib::DataSink& sink) {
            // done() ends the body; without it the provider would be called again and the three
            // bytes repeated.
            sink.write("abc", 3);
            sink.done();
            return true;
        });
    });
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such thing", "text/plain");
    });
    server.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/text");
    });
    server.Get(R"(/echo/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.matches[1].str(), "text/plain");
    });
    server.Get(R"(/held/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
        // The wait gives up the mutex while it sleeps, so Record and Release can still take it.
        // The flag is never set back: requests that come after Release answer at once.
        std::unique_lock lock(mutex);
        // Bounded, so that a test that forgets to release cannot hang the suite.
        released.wait_for(lock, std::chrono::seconds(30), [this] { return isReleased; });
        res.set_content(req.matches[1].str(), "text/plain");
    });

    // The library listens with a backlog of 5; a burst of 200 connections would then wait for SYN
    // retries. Keep the socket and widen its backlog (listen again on Linux does that).
    int listening = -1;
    // The callback runs inside bind_to_any_port, while the local it refers to still exists, and
    // passes out the descriptor needed for the second listen.
    server.set_socket_options([&listening](int fd) {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        listening = fd;
    });
    port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0 || ::listen(listening, 1024) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    // The socket listens already; connections made before the loop starts wait in its backlog.
    thread = std::thread([this] { server.listen_after_bind(); });
    // A stop that comes before the loop runs is lost, and the join would wait for ever.
    while (!server.is_running()) std::this_thread::yield();
}

RecordingServer::~RecordingServer() {
    // Must come first: a held handler would otherwise keep its pool thread, and with it the join,
    // waiting for up to 30 seconds.
    Release();
    server.stop();
    thread.join();
}

std::string RecordingServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::vector<RecordedRequest> RecordingServer::Requests() const {
    std::lock_guard lock(mutex);
    return requests;
}

void RecordingServer::Release() {
    {
        std::lock_guard lock(mutex);
        isReleased = true;
    }
    released.notify_all();
}

void RecordingServer::Record(RecordedRequest request) {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
}

// The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
// back. With listening the kernel completes connections by itself, so a client connects and then
// waits; without it the bound port stays reserved and refuses.
SilentPort::SilentPort(bool listening) {
    socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socketFd < 0 || ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        (listening && ::listen(socketFd, 16) != 0) ||
        ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot bind a loopback port");
    port = ntohs(address.sin_port);
}

SilentPort::~SilentPort() { ::close(socketFd); }

std::string SilentPort::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace kelvo::test
