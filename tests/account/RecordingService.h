#pragma once
// A loopback stand-in for the service endpoint that records each request as it arrived on the
// wire (content type, raw urlencoded body, multipart parts in order) and answers with a fixed
// status and body.
#include <httplib.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvo::account::test {

struct WirePart {
    std::string name, fileName, contentType, content;
};

struct WireRequest {
    std::string method, path, contentType, body;
    std::vector<WirePart> parts;
};

class RecordingService {
public:
    RecordingService();
    ~RecordingService();

    // The origin to configure as the service base address.
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(port); }
    void Answer(int status, std::string body);
    std::vector<WireRequest> Requests() const;

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    int status = 200;
    std::string body = "ok";
    std::vector<WireRequest> requests;
};

}  // namespace kelvo::account::test
