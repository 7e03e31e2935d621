// Latency of ordinary requests while many slow or idle connections are open, and how long the
// service takes to stop with them connected. Loopback only; ends by itself.
//   service_slow_clients [connections=1000] [seconds=5]
#include "apps/kelvo-service/Server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

namespace {
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

int main(int argc, char** argv) {
    const int connections = argc > 1 ? std::stoi(argv[1]) : 1000;
    const double seconds = argc > 2 ? std::stod(argv[2]) : 5.0;
    const auto dataDir = std::filesystem::temp_directory_path() / ("kelvo-service-slow-" + std::to_string(getpid()));
    Settings settings;
    settings.port = 0;
    settings.dataDir = dataDir;
    settings.passwordIterations = 1000;
    settings.keepAliveSeconds = 30;  // the idle ones stay for the whole run
    Server server(settings);
    const int port = server.Start();

    // Half stay silent; the other half send their request line a byte every 2 s.
    std::vector<int> idle, trickling;
    for (int i = 0; i < connections; ++i) (i % 2 ? trickling : idle).push_back(Connect(port));
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        const std::string head = "POST /api/api.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
        for (std::size_t at = 0; at < head.size() && !stop; ++at) {
            for (int fd : trickling)
                if (fd >= 0) ::send(fd, head.data() + at, 1, MSG_NOSIGNAL);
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
        latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stop = true;
    trickle.join();
    const auto stopping = Clock::now();
    server.Stop();
    const double stopMs = std::chrono::duration<double, std::milli>(Clock::now() - stopping).count();
    for (int fd : idle) ::close(fd);
    for (int fd : trickling) ::close(fd);
    std::filesystem::remove_all(dataDir);

    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) { return latencies[static_cast<std::size_t>(p * static_cast<double>(latencies.size() - 1))]; };
    std::printf("kelvo-service with %d idle or trickling connections: %zu requests, %ld failed\n", connections,
                latencies.size(), failures);
    std::printf("latency p50 %.2f ms, p99 %.2f ms, max %.2f ms; stop took %.0f ms\n", percentile(0.5), percentile(0.99),
                latencies.back(), stopMs);
    return failures == 0 ? 0 : 1;
}
