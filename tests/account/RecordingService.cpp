/*
 * Serves POST requests to one path on a loopback port from a background thread, keeping a copy of
 * each and replying with the current status and body. The constructor returns only once the server
 * loop runs, so callers can connect at once. Handlers run on the server's threads while tests call
 * Answer and Requests from theirs, so one mutex guards the reply and the list.
 */
#include "tests/account/RecordingService.h"

namespace kelvo::account::test {

RecordingService::RecordingService() {
    server.Post("/api/api.php", [this](const httplib::Request& req, httplib::Response& res,
                                       const httplib::ContentReader& reader) {
        WireRequest recorded{req.method, req.path, req.get_header_value("Content-Type"), {}, {}};
        if (req.is_multipart_form_data()) {
            reader(
                [&](const httplib::MultipartFormData& part) {
                    recorded.parts.push_back({part.name, part.filename, part.content_type, {}});
                    return true;
                },
                [&](const char* data, std::size_t size) {
                    // Content can arrive in several chunks, each belonging to the part opened
                    // last.
                    recorded.parts.back().content.append(data, size);
                    return true;
                });
        } else {
            reader([&](const char* data, std::size_t size) {
                recorded.body.append(data, size);
                return true;
            });
        }
        // Taken after the body is read, so a slow upload blocks nobody. Recording comes before the
        // reply, so a client holding its answer will find its request in the list.
        std::lock_guard lock(mutex);
        requests.push_back(std::move(recorded));
        res.status = status;
        res.set_content(body, "text/plain; charset=utf-8");
    });
    // One request per connection, so the server never waits on an idle kept-alive one.
    server.set_keep_alive_max_count(1);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // A stop that comes before the loop runs is lost, and the join would wait for ever.
    while (!server.is_running()) std::this_thread::yield();
}

RecordingService::~RecordingService() {
    server.stop();
    thread.join();
}

void RecordingService::Answer(int newStatus, std::string newBody) {
    std::lock_guard lock(mutex);
    status = newStatus;
    body = std::move(newBody);
}

std::vector<WireRequest> RecordingService::Requests() const {
    std::lock_guard lock(mutex);
    return requests;
}

}  // namespace kelvo::account::test
