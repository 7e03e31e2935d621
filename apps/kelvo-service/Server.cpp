#include "apps/kelvo-service/Server.h"

#include "apps/kelvo-service/Demo.h"
#include "apps/kelvo-service/MediaRoute.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <iostream>
#include <stdexcept>

namespace kelvo::service {

namespace {
Answer TooLarge(std::size_t limit) { return {413, "request too large: at most " + std::to_string(limit) + " bytes"}; }

void Send(httplib::Response& response, const Answer& answer) {
    response.status = answer.status;
    response.set_content(answer.body, answer.contentType.c_str());
}

// The form of a request, or the refusal when a text field passes the form limit.
std::optional<Answer> ReadForm(const httplib::Request& request, std::size_t maxFormBytes, Form& form) {
    if (request.is_multipart_form_data()) {
        for (const auto& [name, part] : request.files) {
            if (!part.filename.empty()) {
                form.AddFile(name, {part.filename, part.content_type, part.content});
            } else {
                if (part.content.size() > maxFormBytes) return TooLarge(maxFormBytes);
                form.AddText(name, part.content);
            }
        }
    } else if (request.body.size() > maxFormBytes) {
        return TooLarge(maxFormBytes);
    }
    for (const auto& [name, value] : request.params) form.AddText(name, value);
    return std::nullopt;
}

template <typename Handle>
httplib::Server::Handler Guarded(Handle handle) {
    return [handle](const httplib::Request& request, httplib::Response& response) {
        try {
            handle(request, response);
        } catch (const std::exception& error) {
            std::cerr << "kelvo-service: " << request.method << " " << request.path << " failed: " << error.what()
                      << "\n";
            Send(response, {500, "server error"});
        }
    };
}
}  // namespace

bool IsLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

Server::Server(Settings settingsValue) : settings(std::move(settingsValue)) { CheckSettings(settings); }

Server::~Server() { Stop(); }

int Server::Start() {
    // Accepted sockets take this from the listening socket, so it is set before binding.
    http.set_tcp_nodelay(true);
    http.set_keep_alive_timeout(settings.keepAliveSeconds);
    const int port = settings.port == 0 ? http.bind_to_any_port(settings.host)
                                        : (http.bind_to_port(settings.host, settings.port) ? settings.port : -1);
    if (port < 0) throw std::runtime_error("cannot listen on " + settings.host + ":" + std::to_string(settings.port));
    settings.port = port;
    const bool v6 = settings.host.find(':') != std::string::npos;
    listenUrl = "http://" + (v6 ? "[" + settings.host + "]" : settings.host) + ":" + std::to_string(port);
    if (settings.baseUrl.empty()) settings.baseUrl = listenUrl;
    if (settings.mediaBase.empty()) settings.mediaBase = settings.baseUrl;

    std::filesystem::create_directories(settings.dataDir);
    media = std::make_unique<MediaStore>(settings.dataDir / "media");
    store = std::make_unique<Store>(settings, *media);
    actions = std::make_unique<Actions>(settings, *store, *media);
    topUp = std::make_unique<TopUpPage>(settings, *store);
    recognition = std::make_unique<CloudRecognition>(settings, *store, *media);
    actions->OnMarkerStored([this](const Marker& marker) { recognition->MarkerStored(marker); });
    if (settings.demo) AddDemoData(*store, *media, settings);
    recognition->LoadMarkers();

    const auto threads = static_cast<std::size_t>(settings.threads);
    http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http.set_payload_max_length(settings.maxUploadBytes);
    http.set_error_handler([this](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        if (response.status == 413) Send(response, TooLarge(settings.maxUploadBytes));
        else if (response.status == 404) Send(response, {404, "not found"});
        else if (response.status != 416) Send(response, {response.status, "request refused"});
    });
    AddRoutes();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    listener = std::thread([this, ended] {
        http.listen_after_bind();
        *ended = true;
    });
    // stop() has no effect before the accept loop runs, so wait for it.
    while (!http.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

void Server::Stop() {
    if (!listener.joinable()) return;
    http.stop();
    listener.join();
}

void Server::AddRoutes() {
    http.Post("/api/api.php", Guarded([this](const httplib::Request& request, httplib::Response& response) {
                  Form form;
                  if (auto refusal = ReadForm(request, settings.maxFormBytes, form)) return Send(response, *refusal);
                  Send(response, actions->Handle(form));
              }));
    http.Get("/api/api.php", Guarded([this](const httplib::Request& request, httplib::Response& response) {
                 Form query;
                 for (const auto& [name, value] : request.params) query.AddText(name, value);
                 Send(response, topUp->Show(query));
             }));
    http.Post(TopUpPage::payPath, Guarded([this](const httplib::Request& request, httplib::Response& response) {
                  Form form;
                  if (auto refusal = ReadForm(request, settings.maxFormBytes, form)) return Send(response, *refusal);
                  Send(response, topUp->Pay(form));
              }));
    http.Get("/register", Guarded([](const httplib::Request& request, httplib::Response& response) {
                 Form query;
                 for (const auto& [name, value] : request.params) query.AddText(name, value);
                 Send(response, RegisterPage(query));
             }));
    http.Get("/media/([^/]+)", Guarded([this](const httplib::Request& request, httplib::Response& response) {
                 ServeMedia(*media, request, response);
             }));
    http.Post(CloudRecognition::recognizePath, Guarded([this](const httplib::Request& request, httplib::Response& response) {
                  PlainRequest plain{request.method, request.path, {}, request.body};
                  for (const auto& [name, value] : request.headers) {
                      std::string lower = name;
                      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                      plain.headers.emplace(std::move(lower), value);
                  }
                  Send(response, recognition->Handle(plain));
              }));
    // What a recognition back end needs to register the visible markers.
    http.Get("/api/targets", Guarded([this](const httplib::Request&, httplib::Response& response) {
                 Records records(settings.mediaBase);
                 auto list = nlohmann::ordered_json::array();
                 for (const auto& marker : store->VisibleMarkers()) {
                     list.push_back({{"uid", marker.uid},
                                     {"name", marker.name},
                                     {"image", records.MediaUrl(marker.photo)},
                                     {"meta", records.MarkerMeta(marker)}});
                 }
                 Send(response, {200, list.dump(), "application/json"});
             }));
}

}  // namespace kelvo::service
