#pragma once
// One HTTP request as the frame thread sees it. HttpClient creates it and fills it in inside
// HttpClient::Poll (or Cancel), so all of its state changes on the frame thread only: a routine
// that checks IsDone() once per frame sees a request that is either wholly pending or wholly done.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo {

// A "Content-Length" value read as HttpRequest::ContentLength does; nullopt stands for an absent
// header.
std::optional<std::int64_t> ParseContentLength(const std::optional<std::string>& header);

class HttpRequest {
public:
    enum class Method { Get, Head, Post };

    HttpRequest(Method method, std::string url) : method(method), url(std::move(url)) {}

    Method GetMethod() const { return method; }
    const std::string& Url() const { return url; }

    bool IsDone() const { return done; }
    // Done, the transfer completed and the status is below 400.
    bool Succeeded() const { return done && error.empty(); }
    // Empty unless the request is done and failed. A transfer failure gives libcurl's message for
    // its error code (curl_easy_strerror): "Couldn't resolve host name", "Couldn't connect to
    // server", "Timeout was reached", "Couldn't read a file:// file" (a missing local file).
    // A status of 400 or more gives the response's status line as the server sent it
    // ("HTTP/1.1 404 Not Found"). A cancelled request gives "Request cancelled".
    const std::string& Error() const { return error; }
    // The HTTP status code of the final response; 0 before, without one, and for file:// URLs.
    long Status() const { return status; }

    // The body, as received (no decoding; a leading byte-order mark stays).
    const std::string& Text() const { return body; }
    // Moves the body out; the request keeps an empty one.
    std::string TakeText() { return std::move(body); }
    std::span<const uint8_t> Bytes() const {
        return {reinterpret_cast<const uint8_t*>(body.data()), body.size()};
    }
    // A header of the final response by case-insensitive name; the first one when repeated.
    std::optional<std::string> Header(std::string_view name) const;

    // 0 to 1. Upload: the share of the request body sent, 1 once the answer begins. Download: the
    // share of the announced body length received (0 while it is unknown), 1 once it succeeded.
    // The size the "Content-Length" header announces: 0 when it is absent or empty, nullopt when
    // it is not a decimal number.
    std::optional<std::int64_t> ContentLength() const;

    float UploadProgress() const { return uploadProgress; }
    float DownloadProgress() const { return downloadProgress; }

private:
    friend class HttpClient;

    Method method;
    std::string url;
    bool done = false;
    std::string error;
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    float uploadProgress = 0;
    float downloadProgress = 0;
    size_t inFlightIndex = 0;  // position in the client's in-flight list while pending
    std::uint64_t cookieGeneration = 0;  // the client's cookie generation when it started
};

}  // namespace kelvo
