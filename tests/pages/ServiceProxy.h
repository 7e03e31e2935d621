#pragma once
// A loopback stand-in between the client and the reference service: it passes every action on
// to the service and hands back its answer, except the actions a test has given an answer of its
// own (a text that is not JSON, an error status, a code the service never sends). It counts the
// actions it saw and keeps the fields of the last one of each kind (for an upload, its text
// fields and the file names of its files).
#include <httplib.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tests/pages/LoopbackHttp.h"

namespace kelvo::test {

class ServiceProxy {
public:
    // serviceOrigin: the reference service's origin ("http://127.0.0.1:PORT").
    explicit ServiceProxy(std::string serviceOrigin) : service(std::move(serviceOrigin)) {
        http.server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); });
        http.Start();
    }

    // The origin to configure as the client's service base address.
    std::string Origin() const { return http.Origin(); }

    // From now on the action is answered with this status and body instead of the service's.
    void Answer(const std::string& action, std::string body, int status = 200) {
        std::lock_guard lock(mutex);
        replies[action] = {std::move(body), status};
    }
    // From now on the action still goes to the service, which sets its cookies, but the client
    // gets this body instead of the service's.
    void Reshape(const std::string& action, std::string body) {
        std::lock_guard lock(mutex);
        replies[action] = {std::move(body), 200, true};
    }
    // From now on the action goes to the service again.
    void PassOn(const std::string& action) {
        std::lock_guard lock(mutex);
        replies.erase(action);
    }

    int Count(const std::string& action) const {
        std::lock_guard lock(mutex);
        const auto found = counts.find(action);
        return found == counts.end() ? 0 : found->second;
    }
    // A field of the last request of the action; "" when there was none.
    std::string LastField(const std::string& action, const std::string& field) const {
        std::lock_guard lock(mutex);
        const auto request = lastFields.find(action);
        if (request == lastFields.end()) return {};
        const auto value = request->second.find(field);
        return value == request->second.end() ? std::string() : value->second;
    }

private:
    struct Reply {
        std::string body;
        int status = 200;
        bool reshaped = false;  // the service answers, with this body
    };

    void Handle(const httplib::Request& request, httplib::Response& response) {
        const bool multipart = request.is_multipart_form_data();
        const std::string action = multipart ? request.get_file_value("api").content : request.get_param_value("api");
        std::optional<Reply> own;
        {
            std::lock_guard lock(mutex);
            ++counts[action];
            auto& fields = lastFields[action];
            fields.clear();
            for (const auto& [name, value] : request.params) fields[name] = value;
            // Multipart text fields; file parts are kept as their file names.
            for (const auto& [name, part] : request.files) fields[name] = part.filename.empty() ? part.content : part.filename;
            if (const auto found = replies.find(action); found != replies.end()) own = found->second;
        }
        if (own && !own->reshaped) {
            response.status = own->status;
            response.set_content(own->body, "text/plain; charset=utf-8");
            return;
        }
        // Text-only forms are URL-encoded and pass on as they came; multipart forms (uploads) are
        // sent again part by part. The session cookie passes both ways, as it would without the proxy.
        httplib::Client client(service);
        httplib::Headers headers;
        if (request.has_header("Cookie")) headers.emplace("Cookie", request.get_header_value("Cookie"));
        httplib::MultipartFormDataItems items;
        for (const auto& [name, part] : request.files) items.push_back({name, part.content, part.filename, part.content_type});
        const auto answer = multipart ? client.Post(request.path, headers, items)
                                      : client.Post(request.path, headers, request.body, request.get_header_value("Content-Type"));
        if (!answer) {
            response.status = 502;
            return;
        }
        response.status = answer->status;
        if (answer->has_header("Set-Cookie")) response.set_header("Set-Cookie", answer->get_header_value("Set-Cookie"));
        response.set_content(own ? own->body : answer->body, answer->get_header_value("Content-Type"));
    }

    std::string service;
    mutable std::mutex mutex;
    std::map<std::string, Reply> replies;
    std::map<std::string, int> counts;
    std::map<std::string, std::map<std::string, std::string>> lastFields;
    // Last, so that it stops serving before the fields its handler uses go.
    LoopbackHttp http;
};

}  // namespace kelvo::test
