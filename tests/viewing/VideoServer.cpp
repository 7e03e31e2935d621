/*
 * Serves one body on a thread of its own and answers as the current mode says. A request is
 * recorded first, then the mode is read once, so a later SetMode affects the requests that follow
 * and not the one being served. The mutex guards the mode, the release flag and the request list,
 * which the test and the server's threads share; the body does not change after construction and
 * is read without it.
 */
#include "tests/viewing/VideoServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace kelvo::test {

VideoServer::VideoServer(std::string content)
    : body(std::move(content)), server(std::make_unique<httplib::Server>()) {
    server->set_keep_alive_max_count(1);
    // httplib passes HEAD requests to Get handlers too, so Serve tells the two apart itself.
    server->Get(R"(/video/([^/]*))", [this](const httplib::Request& request, httplib::Response& response) {
        Serve(request, response);
    });
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::yield();
}

VideoServer::~VideoServer() {
    // Goes first: a handler still held would otherwise keep the join waiting until its 30 seconds
    // are over.
    Release();
    server->stop();
    thread.join();
}

std::string VideoServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/video/" + name;
}

void VideoServer::SetMode(Mode next) {
    std::lock_guard lock(mutex);
    mode = next;
    // Without this, an earlier Release would let the holds of the new mode pass at once.
    isReleased = false;
}

void VideoServer::Release() {
    {
        std::lock_guard lock(mutex);
        isReleased = true;
    }
    released.notify_all();
}

std::vector<std::string> VideoServer::Requests() const {
    std::lock_guard lock(mutex);
    return requests;
}

int VideoServer::Count(const std::string& method) const {
    const auto all = Requests();
    // The space ends the method's name, and a range request is listed as "RANGE", so Count("GET")
    // leaves it out.
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const std::string& line) {
        return line.starts_with(method + " ");
    }));
}

VideoServer::Mode VideoServer::CurrentMode() const {
    std::lock_guard lock(mutex);
    return mode;
}

void VideoServer::WaitForRelease() {
    std::unique_lock lock(mutex);
    // Bounded, so that a test that forgets to release cannot hang the suite.
    released.wait_for(lock, std::chrono::seconds(30), [this] { return isReleased; });
}

void VideoServer::Serve(const httplib::Request& request, httplib::Response& response) {
    {
        std::lock_guard lock(mutex);
        // Noted before any waiting, so a test can see that a request has arrived while it is still
        // held.
        requests.push_back((request.has_header("Range") ? "RANGE " : request.method + " ") + request.path);
    }
    const Mode now = CurrentMode();
    const bool head = request.method == "HEAD";
    if (head && now == Mode::HoldHeads) WaitForRelease();
    if (!head && now == Mode::FailGets) {
        response.status = 500;
        response.set_content("broken", "text/plain");
        return;
    }
    if (head && now == Mode::NoLength) {
        // A chunked answer has no length known in advance, hence no Content-Length header.
        response.set_chunked_content_provider("video/mp4", [this](size_t, httplib::DataSink& sink) {
            sink.write(body.data(), body.size());
            sink.done();
            return true;
        });
        return;
    }
    const bool cut = !head && now == Mode::CutGets;
    const bool hold = !head && now == Mode::HoldGets;
    // The provider runs after Serve has returned, so it holds copies of cut and hold. For 300000
    // bytes the call at offset 0 sends up to 150000; the call at 150000 then breaks off, waits or
    // sends the rest.
    response.set_content_provider(body.size(), "video/mp4",
                                  [this, cut, hold](size_t offset, size_t, httplib::DataSink& sink) {
                                      const size_t half = body.size() / 2;
                                      if (offset < half) return sink.write(body.data() + offset, half - offset);
                                      if (cut) return false;
                                      if (hold) WaitForRelease();
                                      return sink.write(body.data() + offset, body.size() - offset);
                                  });
}

std::string VideoBytes(std::size_t size) {
    std::string bytes(size, '\0');
    // The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0 but byte 256
    // is 1, so misplaced blocks show up in a comparison.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

}  // namespace kelvo::test
