#pragma once
// The HTTP server: libmicrohttpd in its epoll mode with a small thread pool, so that slow or idle
// connections cost a socket and a little memory each, never a thread. Requests are read whole
// (within their body limit, however the body is framed) and handed to a Router.
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "apps/kelvo-service/HttpMessage.h"
#include "apps/kelvo-service/Router.h"

struct MHD_Connection;
struct MHD_Daemon;

namespace kelvo::service {

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;                // 0: any free port
    int threads = 8;             // event loops, each serving many connections
    int idleSeconds = 5;         // a connection silent this long is closed
    int headerSeconds = 10;      // a request's head must be complete this long after it may begin
    std::size_t headerBytes = 64 * 1024;  // request line and headers of one request
    // The largest body a request may carry, judged by its headers; beyond it the answer is
    // tooLarge(limit) and the body is not kept.
    std::function<std::size_t(const Request& headers)> bodyLimit;
    std::function<Response(std::size_t limit)> tooLarge;
};

class HttpServer {
public:
    HttpServer(HttpServerOptions options, const Router& router);
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    // Binds and listens (connections then wait in the queue); returns the bound port. Throws
    // std::runtime_error when it cannot.
    int Bind();
    // Serves the bound socket with the router, which must be complete by now.
    void Serve();
    // Takes no new connection, lets the requests under way finish (for a second at most), then
    // closes every connection; returns once no thread serves any more.
    void Stop();

    // For the library's callbacks.
    const HttpServerOptions& Options() const { return options; }
    const Router& Routes() const { return router; }
    std::atomic<int>& UnderWay() { return underWay; }
    bool Accepting() const { return accepting; }
    // Connections whose next request head has been coming for too long are shut down.
    class HeaderDeadlines;
    HeaderDeadlines& Deadlines() { return *deadlines; }

private:
    HttpServerOptions options;
    const Router& router;
    int listener = -1;
    std::atomic<int> underWay{0};  // requests begun and not yet answered in full
    std::atomic<bool> accepting{true};
    std::unique_ptr<HeaderDeadlines> deadlines;
    MHD_Daemon* daemon = nullptr;
};

}  // namespace kelvo::service
