#pragma once
// A small recording server on a loopback port that answers actions as a test scripts them, for
// the answers the reference service never gives: an answer held back until the test releases
// it, a text that is not JSON, an error status. Any POST path is served; the action is the form
// field "api" (URL-encoded or multipart). An action without a scripted answer gets status 404.
#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kelvo::test {

class ScriptedService {
public:
    struct Reply {
        std::string body;
        int status = 200;
        bool held = false;  // answered only once Release(action) is called
    };

    ScriptedService() {
        http.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string action = request.has_param("api")  ? request.get_param_value("api")
                                       : request.has_file("api") ? request.get_file_value("api").content
                                                                 : std::string();
            std::map<std::string, std::string> fields;
            for (const auto& [name, value] : request.params) fields[name] = value;
            for (const auto& [name, file] : request.files) fields[name] = file.content;
            Reply reply{"no scripted answer", 404, false};
            {
                std::unique_lock lock(mutex);
                ++counts[action];
                lastFields[action] = std::move(fields);
                if (auto found = replies.find(action); found != replies.end()) reply = found->second;
                if (reply.held) released.wait(lock, [&] { return stopping || releasedActions.count(action); });
            }
            response.status = reply.status;
            response.set_content(reply.body, "text/plain; charset=utf-8");
        });
        // One request per connection, so stopping never waits for an idle client connection.
        http.set_keep_alive_max_count(1);
        port = http.bind_to_any_port("127.0.0.1");
        // The socket listens once bound; requests wait in its backlog until the thread accepts.
        listener = std::thread([this] { http.listen_after_bind(); });
        // A stop that comes before the loop runs is lost, and the join would wait for ever.
        while (!http.is_running()) std::this_thread::yield();
    }
    ~ScriptedService() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        released.notify_all();
        http.stop();
        listener.join();
    }
    ScriptedService(const ScriptedService&) = delete;
    ScriptedService& operator=(const ScriptedService&) = delete;

    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port); }

    void Answer(const std::string& action, Reply reply) {
        std::lock_guard lock(mutex);
        replies[action] = std::move(reply);
    }
    void Release(const std::string& action) {
        {
            std::lock_guard lock(mutex);
            releasedActions[action] = true;
        }
        released.notify_all();
    }
    // How many requests of the action arrived.
    int Count(const std::string& action) {
        std::lock_guard lock(mutex);
        return counts[action];
    }

    // The fields (file parts by their content) of the last request of the action.
    std::map<std::string, std::string> LastFields(const std::string& action) {
        std::lock_guard lock(mutex);
        return lastFields[action];
    }

private:
    httplib::Server http;
    int port = 0;
    std::thread listener;
    std::mutex mutex;
    std::condition_variable released;
    std::map<std::string, Reply> replies;
    std::map<std::string, bool> releasedActions;
    std::map<std::string, int> counts;
    std::map<std::string, std::map<std::string, std::string>> lastFields;
    bool stopping = false;
};

}  // namespace kelvo::test
