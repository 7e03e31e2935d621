// Frame time of the engine while many service posts are pending: the requests are held by a
// loopback server until the measurement ends, so every frame polls all of them.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "account/Service.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/net/HttpClient.h"

namespace {

using namespace kelvo;
using namespace kelvo::account;

// Answers every post with "149", but only once released. Plain sockets with a deep listen
// queue, so that hundreds of connections arrive at once.
class HoldingServer {
public:
    // The port is left at zero, so the system picks a free one and getsockname reads it back for
    // Origin. The acceptor starts in the body, when the mutex and the other members it uses are
    // already constructed.
    HoldingServer() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener, 1024);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        acceptor = std::thread([this] {
            for (;;) {
                const int connection = ::accept(listener, nullptr, nullptr);
                // accept fails once the destructor has shut the listener down, which ends this
                // thread.
                if (connection < 0) return;
                std::lock_guard lock(mutex);
                // Each connection gets its own thread because Serve blocks until the release.
                connections.emplace_back([this, connection] { Serve(connection); });
            }
        });
    }
    // The order matters. Release wakes the waiting Serve threads and the shutdown ends accept;
    // joining the acceptor before the loop means connections can no longer grow while it is
    // walked, so no lock is needed there.
    ~HoldingServer() {
        Release();
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        acceptor.join();
        for (auto& connection : connections) connection.join();
    }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    // False when fewer than `count` posts arrived within the limit.
    bool WaitForArrivals(int count, std::chrono::seconds limit) {
        // The predicate is checked before waiting, so posts that arrived earlier count and a count
        // of 0 returns at once.
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return arrived >= count; });
    }
    int Arrived() {
        std::lock_guard lock(mutex);
        return arrived;
    }
    void Release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }

private:
    // Reads one request (headers and the Content-Length body), waits for the release, answers.
    void Serve(int connection) {
        std::string request;
        char buffer[4096];
        // npos stands for a size not yet known; it keeps the loop reading until the blank line
        // after the headers is found.
        std::size_t needed = std::string::npos;
        while (request.size() < needed) {
            const auto got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
            const auto end = request.find("\r\n\r\n");
            if (end != std::string::npos && needed == std::string::npos) {
                const auto length = request.find("Content-Length: ");
                // Headers, the 4 bytes of the blank line, then the body: headers ending at offset
                // 120 with a length of 30 need 154 bytes. The 16 skips the searched text itself,
                // and a request without that header before the blank line counts as having no
                // body.
                needed = end + 4 + (length < end ? std::stoul(request.substr(length + 16)) : 0);
            }
        }
        {
            std::unique_lock lock(mutex);
            // Arrivals and the release share one condition variable, so both sides use notify_all:
            // a single wake-up could reach a thread waiting for the other condition.
            ++arrived;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        }
        // The Content-Length of 3 is the length of "149" and must change with it.
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\n149";
        [[maybe_unused]] const auto sent = ::write(connection, answer.data(), answer.size());
        ::close(connection);
    }

    int listener = -1;
    int port = 0;
    std::thread acceptor;
    std::vector<std::thread> connections;
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    bool released = false;
};

// Counts only posts that were answered, so a failed one leaves finished below pending and the
// final check reports it.
Routine Balance(ServiceClient& client, int id, int& finished) {
    const auto answer = co_await client.UserBalans(std::to_string(id));
    if (answer) ++finished;
}

// Starts the posts and waits until the server holds them all before the timed loop, so connecting
// stays out of the measurement. The release and the remaining frames come after the loop and are
// not timed either.
void BM_FrameWithPendingPosts(benchmark::State& state) {
    const int pending = static_cast<int>(state.range(0));
    Log::SetConsoleOutput(false);
    HoldingServer server;
    HttpClient http;
    Engine engine;
    // Ties the client to the engine's frames; this polling is the cost that grows with the pending
    // posts.
    engine.AddFramePump([&] { http.Poll(); });
    KelvoConfig config;
    config.serviceBase = server.Origin();
    ServiceClient client(config, http);

    int finished = 0;
    for (int i = 0; i < pending; ++i) engine.StartRoutine(Balance(client, i, finished));
    engine.RunFrame();
    if (!server.WaitForArrivals(pending, std::chrono::seconds(30))) {
        state.SkipWithError(("only " + std::to_string(server.Arrived()) + " posts arrived").c_str());
        return;
    }

    for (auto _ : state) engine.RunFrame();

    // Read before the release, while the server still holds the posts, so the counter shows how
    // many were in flight during the timing.
    state.counters["in_flight"] = static_cast<double>(http.InFlight());
    server.Release();
    // Runs the routines to their end while the client, the HTTP client and the server they depend
    // on still exist.
    engine.RunUntil([&] { return finished == pending; }, 10000000);
    if (finished != pending) state.SkipWithError("not every post finished");
}
// The run with 0 posts gives the cost of a bare frame, to set against the frame with 200 pending.
BENCHMARK(BM_FrameWithPendingPosts)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
