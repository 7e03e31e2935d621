#pragma once
// A loopback media server for the video tests: serves one body under every /video/<name> path
// (GET, and HEAD with its Content-Length), records each request's method and path, and can be
// told to misbehave the way real servers do.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace kelvo::test {

class VideoServer {
public:
    enum class Mode {
        Normal,
        FailGets,     // GETs answer 500
        CutGets,      // GETs announce the whole length, send half and close the connection
        HoldGets,     // GETs send half, then wait for Release before the rest
        HoldHeads,    // HEADs wait for Release before answering
        NoLength,     // HEADs answer without Content-Length
    };

    explicit VideoServer(std::string body);
    ~VideoServer();

    std::string Url(const std::string& name) const;
    const std::string& Body() const { return body; }
    void SetMode(Mode mode);
    // Lets held requests go on.
    void Release();
    // "GET /video/v.mp4", "HEAD /video/v.mp4", ... in arrival order; a request for a byte range
    // (a player streaming the video) shows as "RANGE /video/v.mp4".
    std::vector<std::string> Requests() const;
    int Count(const std::string& method) const;

private:
    void Serve(const httplib::Request& request, httplib::Response& response);
    Mode CurrentMode() const;
    void WaitForRelease();

    std::string body;
    std::unique_ptr<httplib::Server> server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
    Mode mode = Mode::Normal;
    std::vector<std::string> requests;
};

// Deterministic bytes that stand for a video file.
std::string VideoBytes(std::size_t size);

}  // namespace kelvo::test
