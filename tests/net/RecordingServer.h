#pragma once
// A loopback HTTP server for the client tests: records every request it receives (method, path,
// headers, body or multipart parts in arrival order) and answers from a few fixed routes.
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::test {

struct RecordedPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;                 // urlencoded and other plain bodies
    std::vector<RecordedPart> parts;  // multipart bodies
};

class RecordingServer {
public:
    // Routes:
    //   POST /form          records the body, answers "ok"
    //   POST /upload        records the multipart parts, answers "ok"
    //   POST /session       records the body, sets the cookie kelvo_session to the field "value"
    //                       for "max-age" seconds, answers "ok"
    //   POST /slow-upload   reads the parts slowly (1 ms a 64 KiB), answers their length 100 ms later
    //   GET  /text          [BOM] "ok"
    //   GET  /bytes         the 256 byte values 0..255
    //   GET  /big           1 MiB of data, with Content-Length
    //   GET  /sized         12345 bytes (HEAD: Content-Length 12345)
    //   GET  /unsized       a chunked body without Content-Length
    //   GET  /missing       404
    //   GET  /redirect      302 to /text
    //   GET  /echo/<n>      "n"
    //   GET  /held/<n>      "n", once Release() was called
    explicit RecordingServer(int threads = 16);
    ~RecordingServer();

    std::string Url(const std::string& path) const;
    std::vector<RecordedRequest> Requests() const;
    // Lets every /held request answer.
    void Release();

private:
    void Record(RecordedRequest request);

    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool isReleased = false;
    std::vector<RecordedRequest> requests;
};

// A loopback socket bound to a port: listening but never accepting (the server never answers),
// or not listening at all (connections are refused).
class SilentPort {
public:
    explicit SilentPort(bool listening);
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    std::string Url(const std::string& path) const;

private:
    int socketFd = -1;
    int port = 0;
};

}  // namespace kelvo::test
