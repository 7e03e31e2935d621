#pragma once

#include "apps/kelvo-service/Actions.h"
#include "apps/kelvo-service/CloudRecognition.h"
#include "apps/kelvo-service/Media.h"
#include "apps/kelvo-service/Settings.h"
#include "apps/kelvo-service/Store.h"
#include "apps/kelvo-service/TopUpPage.h"

#include "apps/kelvo-service/HttpServer.h"
#include "apps/kelvo-service/Router.h"

#include <memory>
#include <string>

namespace kelvo::service {

// The HTTP side: "/api/api.php" (actions by POST, the top-up page by GET),
// the demo payment post, "/media/NAME", "/register", "/api/targets" and cloud recognition.
class Server {
public:
    explicit Server(Settings settings);
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server();

    // Opens (or creates and migrates) the data folder, adds the demo data when
    // asked, binds and serves. Returns the bound port.
    int Start();
    void Stop();

    // "http://HOST:PORT" as bound.
    const std::string& ListenUrl() const { return listenUrl; }
    // The settings in force, base and media addresses resolved.
    const Settings& Current() const { return settings; }

private:
    void AddRoutes();

    Settings settings;
    std::string listenUrl;
    Router router;
    std::unique_ptr<MediaStore> media;
    std::unique_ptr<Store> store;
    std::unique_ptr<Actions> actions;
    std::unique_ptr<TopUpPage> topUp;
    std::unique_ptr<CloudRecognition> recognition;
    std::unique_ptr<HttpServer> http;
};

bool IsLoopbackHost(const std::string& host);

}  // namespace kelvo::service
