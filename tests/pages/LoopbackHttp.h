#pragma once
// An HTTP server of a test on a free loopback port, serving on a thread of its own from
// construction until destruction; the test adds its routes to `server` before Start.
#include <httplib.h>

#include <string>
#include <thread>

namespace kelvo::test {

class LoopbackHttp {
public:
    LoopbackHttp() = default;
    ~LoopbackHttp() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    LoopbackHttp(const LoopbackHttp&) = delete;
    LoopbackHttp& operator=(const LoopbackHttp&) = delete;

    void Start() {
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop that comes before the loop runs is lost, and the join would wait for ever.
        while (!server.is_running()) std::this_thread::yield();
    }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    httplib::Server server;

private:
    int port = 0;
    std::thread thread;
};

}  // namespace kelvo::test
