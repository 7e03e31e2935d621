/*
 * Runs libmicrohttpd and turns its C callbacks into calls on a Router. Bind opens the listening
 * socket, Serve hands it to the daemon's thread pool, and Stop drains and joins those threads, so
 * they must be called in that order. For each request the library calls OnRequest repeatedly: once
 * for the head, once per body piece and once at the end, when the router answers; OnCompleted then
 * frees the state. An atomic count of requests under way links these callbacks to Stop, while a
 * watcher thread cuts connections whose next request head is overdue.
 */
#include "apps/kelvo-service/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <microhttpd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace kelvo::service {

// A request head that trickles in takes no thread, but it must not hold its connection for ever:
// from the moment a connection opens, or its last request ends, the next head has a deadline. A
// watcher shuts down the sockets that pass it; the library then closes them as the client's.
class HttpServer::HeaderDeadlines {
public:
    // The watcher thread starts inside this constructor, so it is declared last: the mutex, map
    // and flag it uses are already built by then.
    explicit HeaderDeadlines(std::chrono::seconds headerLimit) : limit(headerLimit), watcher([this] { Watch(); }) {}
    ~HeaderDeadlines() {
        {
            // Setting the flag under the mutex keeps the wake-up from falling between the
            // watcher's check of it and its wait.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        watcher.join();
    }

    void Opened(MHD_Connection* connection, int fd) {
        std::lock_guard lock(mutex);
        // Assignment instead of insertion, so an entry left under a reused connection address
        // would be replaced. The clock starts at once, which also covers a client that connects
        // and sends nothing.
        heads[connection] = {fd, Clock::now(), true};
    }
    void Closed(MHD_Connection* connection) {
        std::lock_guard lock(mutex);
        heads.erase(connection);
    }
    // A head is complete (false) or may begin (true).
    void Waiting(MHD_Connection* connection, bool waiting) {
        // Both directions restart the clock, but only a waiting entry is ever judged by it. A
        // connection that was never registered is ignored.
        std::lock_guard lock(mutex);
        const auto found = heads.find(connection);
        if (found == heads.end()) return;
        found->second.waiting = waiting;
        found->second.since = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Head {
        int fd;
        Clock::time_point since;
        bool waiting;
    };

    void Watch() {
        std::unique_lock lock(mutex);
        // The wait returns false on each 100 ms timeout, which runs one scan, and true once
        // stopping is set, which ends the thread. The mutex is released while waiting and held
        // during the scan, so no entry can be erased under the loop.
        while (!wake.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping; })) {
            const auto late = Clock::now() - limit;
            for (auto& [connection, head] : heads) {
                // With a limit of 10 s and a clock at 100 s, late is 90 s: a head waiting since 91
                // s is spared, one since 90 s or earlier is cut.
                if (!head.waiting || head.since > late) continue;
                ::shutdown(head.fd, SHUT_RDWR);  // the socket stays open until the library closes it
                // Keeps later scans from shutting the same socket down again while its closing is
                // pending.
                head.waiting = false;
            }
        }
    }

    const std::chrono::seconds limit;
    std::mutex mutex;
    std::condition_variable wake;
    std::unordered_map<MHD_Connection*, Head> heads;  // guarded by mutex
    bool stopping = false;                            // guarded by mutex
    std::thread watcher;
};

namespace {

// One request as it arrives: its head first, then its body in pieces.
struct Exchange {
    Request request;
    std::size_t limit = 0;
    bool refused = false;  // the body passed the limit: it is read and dropped
};

std::string Lower(std::string text) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which
    // bytes above 127 have where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text;
}

MHD_Result CollectValue(void* target, MHD_ValueKind kind, const char* key, const char* value) {
    auto& list = *static_cast<NameValues*>(target);
    // Header names are lowered because lookups expect lower case; query names keep their case. A
    // query argument without "=" arrives with a null value and is stored as empty.
    list.emplace_back(kind == MHD_HEADER_KIND ? Lower(key) : std::string(key), value ? value : "");
    return MHD_YES;
}

MHD_Result Queue(MHD_Connection* connection, Response response) {
    MHD_Response* reply = nullptr;
    if (response.file) {
        reply = MHD_create_response_from_fd_at_offset64(response.file->length, response.file->fd,
                                                        static_cast<int64_t>(response.file->offset));
        // On success the library's response owns the descriptor and closes it; only when creation
        // fails is it still ours to close.
        if (!reply) ::close(response.file->fd);
    } else {
        // The body is copied because this Response is destroyed on return, before the library has
        // finished sending.
        reply = MHD_create_response_from_buffer(response.body.size(), response.body.data(), MHD_RESPMEM_MUST_COPY);
    }
    if (!reply) return MHD_NO;
    MHD_add_response_header(reply, MHD_HTTP_HEADER_CONTENT_TYPE, response.contentType.c_str());
    for (const auto& [name, value] : response.headers) MHD_add_response_header(reply, name.c_str(), value.c_str());
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
    // Drops only our reference; a queued reply is kept alive by the library until it is sent.
    MHD_destroy_response(reply);
    return queued;
}

std::optional<std::uint64_t> DeclaredLength(const Request& request) {
    const std::string_view text = request.Header("content-length");
    if (text.empty()) return std::nullopt;
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // The whole text must be a number that fits: "12x" or an overflowing value counts as
    // undeclared, and the limit is then enforced as the pieces arrive.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return length;
}

// Runs on several pool threads at once, so the router's handlers, bodyLimit and tooLarge can be
// called concurrently. A null state marks the first call for a request.
MHD_Result OnRequest(void* self, MHD_Connection* connection, const char* url, const char* method, const char*,
                     const char* uploadData, std::size_t* uploadSize, void** state) {
    HttpServer& server = *static_cast<HttpServer*>(self);
    auto* exchange = static_cast<Exchange*>(*state);
    if (!exchange) {
        exchange = new Exchange;
        *state = exchange;
        // Counted only after the state is set, since OnCompleted lowers the count only when it
        // finds a state; the two stay balanced.
        ++server.UnderWay();
        server.Deadlines().Waiting(connection, false);
        Request& request = exchange->request;
        request.method = method;
        request.path = url;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectValue, &request.headers);
        MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &CollectValue, &request.query);
        // Needs the headers and query collected above; the body is still empty here.
        exchange->limit = server.Options().bodyLimit(request);
        const auto declared = DeclaredLength(request);
        // Refused on its announced length before a byte of the body is read.
        if (declared && *declared > exchange->limit) {
            exchange->refused = true;
            return Queue(connection, server.Options().tooLarge(exchange->limit));
        }
        // The reservation cannot exceed the limit, as larger declarations have already returned.
        if (declared) request.body.reserve(static_cast<std::size_t>(*declared));
        return MHD_YES;
    }
    if (*uploadSize > 0) {
        // Counts real bytes, whatever was declared. With a limit of 10 and 8 bytes held, a piece
        // of 2 is kept and a piece of 3 refuses the request.
        if (!exchange->refused && exchange->request.body.size() + *uploadSize > exchange->limit) {
            exchange->refused = true;
            // Swapping with an empty string releases the memory at once, where clear() could keep
            // the capacity.
            std::string().swap(exchange->request.body);
        }
        if (!exchange->refused) exchange->request.body.append(uploadData, *uploadSize);
        *uploadSize = 0;
        // A size of zero tells the library the piece was consumed; a refused body is drained the
        // same way, and its answer is queued on the final call.
        return MHD_YES;
    }
    if (exchange->refused) return Queue(connection, server.Options().tooLarge(exchange->limit));
    Response response;
    // An exception must not unwind through the library's C frames, so a failing handler becomes a
    // 500 and the cause goes only to the log.
    try {
        response = server.Routes().Answer(exchange->request);
    } catch (const std::exception& error) {
        std::cerr << "kelvo-service: " << exchange->request.method << " " << exchange->request.path
                  << " failed: " << error.what() << "\n";
        response = {500, "text/plain; charset=utf-8", {}, "server error", std::nullopt};
    }
    return Queue(connection, std::move(response));
}

// Also runs when a connection breaks off mid-request, so the state is freed and the count lowered
// without an answer having been sent.
void OnCompleted(void* self, MHD_Connection* connection, void** state, MHD_RequestTerminationCode) {
    if (!*state) return;
    delete static_cast<Exchange*>(*state);
    *state = nullptr;
    auto& server = *static_cast<HttpServer*>(self);
    --server.UnderWay();
    // On a kept-alive connection the deadline for the next head starts here.
    server.Deadlines().Waiting(connection, true);
}

MHD_Result OnAccept(void* self, const sockaddr*, socklen_t) {
    return static_cast<HttpServer*>(self)->Accepting() ? MHD_YES : MHD_NO;
}

void OnConnection(void* self, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    auto& deadlines = static_cast<HttpServer*>(self)->Deadlines();
    if (code == MHD_CONNECTION_NOTIFY_CLOSED) return deadlines.Closed(connection);
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
        deadlines.Opened(connection, info->connect_fd);
}

}  // namespace

// The router is held by reference and must outlive the server.
HttpServer::HttpServer(HttpServerOptions optionsValue, const Router& routes)
    : options(std::move(optionsValue)), router(routes) {}

int HttpServer::Bind() {
    sockaddr_storage address{};
    socklen_t size = 0;
    // A colon can only occur in an IPv6 address, so it picks the family. inet_pton resolves no
    // names, hence "localhost" is mapped by hand below.
    const bool v6 = options.host.find(':') != std::string::npos;
    if (v6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(static_cast<std::uint16_t>(options.port));
        if (inet_pton(AF_INET6, options.host.c_str(), &in6.sin6_addr) != 1)
            throw std::runtime_error("cannot listen on " + options.host + ": not an address");
        size = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(address);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(static_cast<std::uint16_t>(options.port));
        const std::string host = options.host == "localhost" ? "127.0.0.1" : options.host;
        if (inet_pton(AF_INET, host.c_str(), &in4.sin_addr) != 1)
            throw std::runtime_error("cannot listen on " + options.host + ": not an address");
        size = sizeof in4;
    }
    const std::string where = options.host + ":" + std::to_string(options.port);
    listener = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) throw std::runtime_error("cannot listen on " + where + ": " + std::strerror(errno));
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A burst of connections waits in the queue instead of being refused.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 1024) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // Taken before close, which may overwrite errno.
        const std::string reason = std::strerror(errno);
        ::close(listener);
        listener = -1;
        throw std::runtime_error("cannot listen on " + where + ": " + reason);
    }
    // Read back from the socket, so that port 0 yields the port the system chose.
    return ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port : reinterpret_cast<sockaddr_in&>(address).sin_port);
}

void HttpServer::Serve() {
    // Must exist before the daemon starts, because its callbacks use the deadlines from the first
    // connection on.
    deadlines = std::make_unique<HeaderDeadlines>(std::chrono::seconds(options.headerSeconds));
    daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG, 0, &OnAccept, this, &OnRequest, this,
        MHD_OPTION_LISTEN_SOCKET, listener,
        MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(options.threads),
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(options.idleSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, options.headerBytes,
        MHD_OPTION_CONNECTION_LIMIT, 16384u,
        MHD_OPTION_NOTIFY_COMPLETED, &OnCompleted, this,
        MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, this,
        MHD_OPTION_END);
    if (!daemon) throw std::runtime_error("cannot serve on " + options.host + ":" + std::to_string(options.port));
    listener = -1;  // the daemon owns it now
}

HttpServer::~HttpServer() {
    Stop();
    // Reached with an open listener only when Serve never took it over.
    if (listener >= 0) ::close(listener);
}

void HttpServer::Stop() {
    // Makes a second call, or one before Serve, do nothing.
    if (!daemon) return;
    // New connections are turned away by the accept policy. MHD_quiesce_daemon would say the same
    // more directly, but with a thread pool on epoll it races the workers' own removal of the
    // listening socket and aborts the process when it loses.
    accepting = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (underWay > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Joins the workers and completes requests that outlasted the second. Those callbacks still
    // use the deadlines, which are therefore destroyed afterwards.
    MHD_stop_daemon(daemon);
    daemon = nullptr;
    deadlines.reset();
}

}  // namespace kelvo::service
