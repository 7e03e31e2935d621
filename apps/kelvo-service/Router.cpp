/*
 * Keeps routes in the order they were added and hands a request to the first one whose path and
 * method both fit. A path that fits only under other methods gives 405, an unknown path 404.
 */
#include "apps/kelvo-service/Router.h"

namespace kelvo::service {

void Router::Add(std::string method, std::string path, Handler handler) {
    routes.push_back({std::move(method), std::move(path), false, std::move(handler)});
}

void Router::AddPrefix(std::string method, std::string prefix, Handler handler) {
    routes.push_back({std::move(method), std::move(prefix), true, std::move(handler)});
}

Response Router::Answer(const Request& request) const {
    const std::string_view method = request.method == "HEAD" ? std::string_view("GET") : std::string_view(request.method);
    bool pathKnown = false;
    for (const Route& route : routes) {
        // A prefix route needs at least one more character: "/media/" takes "/media/a" and passes
        // on "a", but does not take "/media/" itself.
        const bool matches = route.prefix ? request.path.starts_with(route.path) && request.path.size() > route.path.size()
                                          : request.path == route.path;
        if (!matches) continue;
        pathKnown = true;
        // The search goes on, since the same path may be added again under another method.
        if (route.method != method) continue;
        return route.handler(request, route.prefix ? std::string_view(request.path).substr(route.path.size())
                                                   : std::string_view{});
    }
    if (pathKnown) return {405, "text/plain; charset=utf-8", {}, "method not allowed", std::nullopt};
    return {404, "text/plain; charset=utf-8", {}, "not found", std::nullopt};
}

}  // namespace kelvo::service
