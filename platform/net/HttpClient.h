#pragma once
// HTTP client on libcurl's multi interface. Transfers run on one network thread; Poll(), called
// once per frame on the frame thread, hands finished transfers back and refreshes progress.
// Nothing here blocks a frame except HeadContentLength, which is bounded by its time limit.
// Every member is called on the frame thread; only the network thread runs beside it.
//
// Every transfer: certificate checks on, redirects followed (http and https only), no
// "Expect: 100-continue" wait. GET accepts http, https and file URLs; HEAD and POST http and https.
// Cookies that services set are kept per origin in the data folder (CookieJar) and sent back.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/CookieJar.h"
#include "platform/net/Form.h"
#include "platform/net/HttpRequest.h"

namespace kelvo {

class HttpClient {
public:
    HttpClient();
    // Stops the network thread; requests still in flight end as cancelled.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::shared_ptr<HttpRequest> Get(std::string url);
    // A GET whose answer body is streamed to `file` (created, or emptied) rather than kept in
    // memory; Text() stays empty. When the request succeeded the file holds the whole body and is
    // flushed to disk; otherwise it holds whatever arrived, for the caller to remove.
    std::shared_ptr<HttpRequest> GetToFile(std::string url, const std::filesystem::path& file);
    std::shared_ptr<HttpRequest> Head(std::string url);
    // An answer body longer than answerLimit bytes (0: no limit) ends the request as failed, with
    // the error "The answer is larger than N bytes".
    std::shared_ptr<HttpRequest> Post(std::string url, Form form, std::size_t answerLimit = 0);

    // Drops every cookie services have set (sign-out); answers to requests started before do not
    // bring them back.
    void ForgetCookies() {
        cookies.Clear();
        ++cookieGeneration;
    }

    // Ends a pending request at once: done, failed, Error() "Request cancelled".
    void Cancel(const std::shared_ptr<HttpRequest>& request);

    // Completes finished transfers and refreshes the progress of the others. Frame thread only.
    void Poll();
    size_t InFlight() const;

    // Polls until the request is done or the limit has passed; true when done. For tests and
    // headless programs that have no frame loop.
    bool WaitUntilDone(const HttpRequest& request, std::chrono::milliseconds limit);

    // Synchronous HEAD: the "Content-Length" of the answer; 0 when the header is absent or empty;
    // nullopt when the size is unknown (transfer failed, status of 400 or more, time limit passed,
    // header not a decimal number).
    std::optional<int64_t> HeadContentLength(const std::string& url, double timeoutSeconds) const;

private:
    struct Network;

    std::shared_ptr<HttpRequest> Start(HttpRequest::Method method, std::string url, Form form,
                                       std::size_t answerLimit, const std::filesystem::path& bodyFile = {});
    void Finish(HttpRequest& request);

    CookieJar cookies;
    std::uint64_t cookieGeneration = 0;  // counts ForgetCookies calls
    std::unique_ptr<Network> network;
};

}  // namespace kelvo
