/*
 * Puts the service together and maps its addresses to handlers. The constructor only checks the
 * settings; Start opens the storage, binds the port, resolves the public addresses, builds the
 * handlers and serves last. That order matters because the handlers are built from settings that
 * may depend on the bound port. Handlers reach the parts through the Server, which therefore has
 * to outlive the serving.
 */
#include "apps/kelvo-service/Server.h"

#include "apps/kelvo-service/Demo.h"
#include "apps/kelvo-service/MediaRoute.h"
#include "apps/kelvo-service/RequestForm.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kelvo::service {

namespace {
Response ToResponse(Answer answer) {
    return {answer.status, std::move(answer.contentType), std::move(answer.headers), std::move(answer.body), std::nullopt};
}

// The query alone, as a form.
Form QueryForm(const Request& request) {
    Form query;
    for (const auto& [name, value] : request.query) query.AddText(name, value);
    return query;
}

bool IsMultipart(const Request& request) { return request.Header("content-type").starts_with("multipart/form-data"); }
}  // namespace

// Compares the text only and looks up no names. The IPv6 address is expected without brackets.
bool IsLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

// A bad setting throws here, before any folder or database is created.
Server::Server(Settings settingsValue) : settings(std::move(settingsValue)) { CheckSettings(settings); }

// Stops the HTTP side before the members its handlers use are destroyed.
Server::~Server() { Stop(); }

int Server::Start() {
    std::filesystem::create_directories(settings.dataDir);
    media = std::make_unique<MediaStore>(settings.dataDir / "media");
    // Comes after media, which it is given by reference, and before the cleanup, which needs the
    // names it still refers to. The cleanup must finish before serving, or it could remove the
    // file of an upload not yet committed.
    store = std::make_unique<Store>(settings, *media);
    // Files of uploads that were cut short (a crash between writing and committing) go.
    media->RemoveAllBut(store->MediaNames());

    HttpServerOptions options;
    options.host = settings.host;
    options.port = settings.port;
    options.threads = settings.threads;
    options.idleSeconds = settings.keepAliveSeconds;
    options.headerSeconds = settings.headerSeconds;
    // Multipart uploads may be large; a recognition picture is read up to twice its own limit, so
    // that one a little too large gets the handler's answer rather than a cut connection; every
    // other body is a form of text fields.
    options.bodyLimit = [this](const Request& request) {
        // The path is tested first, so a multipart post to recognition gets the picture limit and
        // not the larger upload limit.
        if (request.path == CloudRecognition::recognizePath) return 2 * CloudRecognition::maxPictureBytes;
        return IsMultipart(request) ? settings.maxUploadBytes : settings.maxFormBytes;
    };
    // Gives the same 413 text as a form refused by RequestForm.
    options.tooLarge = [](std::size_t limit) { return ToResponse(TooLarge(limit)); };
    http = std::make_unique<HttpServer>(options, router);
    // Binding comes early because port 0 asks for any free port, and the real number is needed for
    // the addresses below.
    const int port = http->Bind();
    settings.port = port;
    const bool v6 = settings.host.find(':') != std::string::npos;
    listenUrl = "http://" + (v6 ? "[" + settings.host + "]" : settings.host) + ":" + std::to_string(port);
    if (settings.baseUrl.empty()) settings.baseUrl = listenUrl;
    // Must follow the line above, since an empty media base takes over the resolved base URL.
    if (settings.mediaBase.empty()) settings.mediaBase = settings.baseUrl;

    actions = std::make_unique<Actions>(settings, *store, *media);
    topUp = std::make_unique<TopUpPage>(settings, *store);
    recognition = std::make_unique<CloudRecognition>(settings, *store, *media);
    // Set once recognition exists, because the callback uses it for markers stored through the
    // actions.
    actions->OnMarkerStored([this](const Marker& marker) { recognition->MarkerStored(marker); });
    if (settings.demo) AddDemoData(*store, *media, settings);
    // Runs after the demo data, which goes straight to the store and not through the actions, so
    // that those markers are loaded too.
    recognition->LoadMarkers();
    AddRoutes();
    http->Serve();
    return port;
}

void Server::Stop() {
    // Without a Start there is no HTTP server, and stopping does nothing.
    if (http) http->Stop();
}

void Server::AddRoutes() {
    // A form route: the request's fields within the form limit, or the refusal.
    const auto withForm = [this](auto handle) {
        // handle is copied into the route, because the route outlives this function.
        return [this, handle](const Request& request, std::string_view) {
            // Lives until the answer is built; a handler must not keep views of the fields beyond
            // its call.
            RequestForm form;
            // The form limit covers a URL-encoded body or each multipart text field, so a larger
            // uploaded file still passes.
            if (auto refusal = form.Read(request, settings.maxFormBytes)) return ToResponse(std::move(*refusal));
            return ToResponse(handle(request, form.Fields()));
        };
    };
    // The session travels in a cookie and not in the form, so it is read from the header here.
    router.Add("POST", "/api/api.php", withForm([this](const Request& request, const Form& form) {
                   return actions->Handle(form, CookieValue(request.Header("cookie"), sessionCookie));
               }));
    router.Add("GET", "/api/api.php",
               [this](const Request& request, std::string_view) { return ToResponse(topUp->Show(QueryForm(request))); });
    router.Add("POST", TopUpPage::payPath, withForm([this](const Request&, const Form& form) { return topUp->Pay(form); }));
    router.Add("GET", "/register",
               [](const Request& request, std::string_view) { return ToResponse(RegisterPage(QueryForm(request))); });
    router.AddPrefix("GET", "/media/",
                     [this](const Request& request, std::string_view name) { return ServeMedia(*media, request, name); });
    router.AddPrefix("GET", std::string(modelBundlePrefix), [this](const Request& request, std::string_view name) {
        return ServeModelBundle(*media, request, name);
    });
    router.Add("POST", CloudRecognition::recognizePath,
               [this](const Request& request, std::string_view) { return ToResponse(recognition->Handle(request)); });
    // What a recognition back end needs to register the visible markers.
    router.Add("GET", "/api/targets", [this](const Request&, std::string_view) {
        Records records(settings.mediaBase);
        // Starts as an array so that no visible markers gives "[]"; a default JSON value would
        // print as "null".
        auto list = nlohmann::ordered_json::array();
        for (const auto& marker : store->VisibleMarkers()) {
            list.push_back({{"uid", marker.uid},
                            {"name", marker.name},
                            {"image", records.MediaUrl(marker.photo)},
                            {"meta", records.MarkerMeta(marker)}});
        }
        return ToResponse({200, list.dump(), "application/json"});
    });
}

}  // namespace kelvo::service
