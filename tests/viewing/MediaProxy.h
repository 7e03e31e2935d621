#pragma once
// A loopback proxy for media files: the service's records name it as their media origin, it
// fetches each file from the service and serves it (HEAD, GET and byte ranges as the service
// does), and records what was asked: "HEAD /media/a.mp4", "GET /media/a.mp4", or
// "RANGE /media/a.mp4" for a request of a byte range (a player streaming the file).
#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::test {

class MediaProxy {
public:
    MediaProxy() {
        // One request a connection: an idle kept-alive connection would hold the stop for seconds.
        server.set_keep_alive_max_count(1);
        server.Get("/media/.*", [this](const httplib::Request& request, httplib::Response& response) { Serve(request, response); });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop that comes before the loop runs is lost, and the join would wait for ever.
        while (!server.is_running()) std::this_thread::yield();
    }
    ~MediaProxy() {
        server.stop();
        if (thread.joinable()) thread.join();
    }
    MediaProxy(const MediaProxy&) = delete;
    MediaProxy& operator=(const MediaProxy&) = delete;

    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    // Where the files come from: the service's origin, known once it runs.
    void SetUpstream(std::string origin) {
        std::lock_guard lock(mutex);
        upstream = std::move(origin);
    }
    std::vector<std::string> Requests() const {
        std::lock_guard lock(mutex);
        return requests;
    }
    void ClearRequests() {
        std::lock_guard lock(mutex);
        requests.clear();
    }

private:
    void Serve(const httplib::Request& request, httplib::Response& response) {
        std::string origin;
        {
            std::lock_guard lock(mutex);
            const char* kind = request.method == "HEAD" ? "HEAD" : request.has_header("Range") ? "RANGE" : "GET";
            requests.push_back(std::string(kind) + " " + request.path);
            origin = upstream;
        }
        // The whole file; the proxy's own server answers HEAD and ranges from it.
        httplib::Client client(origin);
        const auto answer = client.Get(request.path);
        if (!answer) {
            response.status = 502;
            return;
        }
        response.status = answer->status;
        response.set_header("Accept-Ranges", "bytes");
        const std::string type = answer->has_header("Content-Type") ? answer->get_header_value("Content-Type") : "application/octet-stream";
        response.set_content(answer->body, type);
    }

    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::string upstream;
    std::vector<std::string> requests;
};

}  // namespace kelvo::test
