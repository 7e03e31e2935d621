// Latency of ordinary requests while many slow or idle connections are open, and how long the
// service takes to stop with them connected. Loopback only; ends by itself.
//   service_slow_clients [connections=1000] [seconds=5]
#include "apps/kelvo-service/Server.h"

#include "tests/service/RawSocket.h"

#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace kelvo::service;
using Clock = std::chrono::steady_clock;

// Runs the service in this process, opens the raw connections, then times one ordinary request
// after another on the main thread while a second thread feeds half of the sockets. The two
// threads share the stop flag and the trickling sockets, so the feeder is joined before those
// sockets are cleared. The server is stopped while the connections are still open, which makes
// them part of the stop time. One failed request is enough for exit status 1.
int main(int argc, char** argv) {
    const int connections = argc > 1 ? std::stoi(argv[1]) : 1000;
    const double seconds = argc > 2 ? std::stod(argv[2]) : 5.0;
    const auto dataDir = std::filesystem::temp_directory_path() / ("kelvo-service-slow-" + std::to_string(getpid()));
    Settings settings;
    settings.port = 0;
    settings.dataDir = dataDir;
    settings.passwordIterations = 1000;
    settings.keepAliveSeconds = 300;  // the idle and trickling ones stay for the whole run
    settings.headerSeconds = 300;
    Server server(settings);
    const int port = server.Start();

    // Half stay silent; the other half send their request line a byte every 2 s.
    std::vector<kelvo::service::test::RawSocket> idle, trickling;
    // Even indices stay idle and odd ones trickle, so 5 connections make 3 idle and 2 trickling.
    // Both vectors are full before the thread that walks one of them starts.
    for (int i = 0; i < connections; ++i) (i % 2 ? trickling : idle).emplace_back(port);
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        // No blank line ends this text, so the request stays incomplete even after its last byte;
        // its 53 bytes take about 106 s to send.
        const std::string head = "POST /api/api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        for (std::size_t at = 0; at < head.size() && !stop; ++at) {
            for (auto& socket : trickling) socket.Send(std::string_view(head).substr(at, 1));
            // The 2 s pause is cut into 200 steps of 10 ms so that the join below need not wait it
            // out.
            for (int wait = 0; wait < 200 && !stop; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    std::vector<double> latencies;
    long failures = 0;
    httplib::Client client("127.0.0.1", port);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        const auto began = Clock::now();
        auto reply = client.Post("/api/api.php", httplib::Params{{"api", "enable"}});
        if (!reply || reply->status != 200) ++failures;
        // Failed requests are timed too, and their latencies enter the percentiles.
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    trickle.join();
    const auto stopping = Clock::now();
    server.Stop();
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stopping).count();
    idle.clear();
    trickling.clear();
    std::filesystem::remove_all(dataDir);

    std::sort(latencies.begin(), latencies.end());
    // Needs the sorted order from above and rounds the rank down: with 500 samples, p99 is 0.99 *
    // 499 = 494.01, so index 494.
    auto percentile = [&](double p) { return latencies[static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1))]; };
    std::printf("kelvo-service with %d idle or trickling connections: %zu requests, %ld failed\n", connections,
                latencies.size(), failures);
    std::printf("latency p50 %.2f ms, p99 %.2f ms, max %.2f ms; stop took %.0f ms\n", percentile(0.5), percentile(0.99),
                latencies.back(), stopMs);
    return failures == 0 ? 0 : 1;
}
