#pragma once
// Which route answers a request: routes are added by method and exact path, or by method and path
// prefix (the rest of the path goes to the handler), one line each.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/kelvo-service/HttpMessage.h"

namespace kelvo::service {

class Router {
public:
    // `rest`: the part of the path after a prefix route's prefix; empty for exact routes.
    using Handler = std::function<Response(const Request& request, std::string_view rest)>;

    void Add(std::string method, std::string path, Handler handler);
    void AddPrefix(std::string method, std::string prefix, Handler handler);

    // The route's answer; 404 "not found" when no route takes the path. HEAD is served by the
    // GET route (the server leaves the body out).
    Response Answer(const Request& request) const;

private:
    struct Route {
        std::string method, path;
        bool prefix;
        Handler handler;
    };
    std::vector<Route> routes;
};

}  // namespace kelvo::service
