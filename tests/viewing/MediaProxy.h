#pragma once
// A loopback proxy for media files: the service's records name it as their media origin, it
// fetches each file from the service and serves it (HEAD, GET and byte ranges as the service
// does), and records what was asked: "HEAD /media/a.mp4", "GET /media/a.mp4", or
// "RANGE /media/a.mp4" for a request of a byte range (a player streaming the file).
#include <httplib.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/pages/LoopbackHttp.h"

namespace kelvo::test {

class MediaProxy {
public:
    MediaProxy() {
        // One request a connection: an idle kept-alive connection would hold the stop for seconds.
        http.server.set_keep_alive_max_count(1);
        http.server.Get("/media/.*", [this](const httplib::Request& request, httplib::Response& response) { Serve(request, response); });
        http.Start();
    }

    std::string Origin() const { return http.Origin(); }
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

    mutable std::mutex mutex;
    std::string upstream;
    std::vector<std::string> requests;
    // Last, so that it stops serving before the fields its handler uses go.
    LoopbackHttp http;
};

}  // namespace kelvo::test
