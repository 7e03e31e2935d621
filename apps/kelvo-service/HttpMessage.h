#pragma once
// A request and a response as plain data: what the HTTP server hands the routes and what a route
// hands back, whichever server library carries them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::service {

using NameValues = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;  // "GET", "HEAD", "POST", ...
    std::string path;    // decoded, without the query
    NameValues query;    // decoded, in order
    NameValues headers;  // names in lower case
    std::string body;

    // The first header of that name (lower case); empty when absent.
    std::string_view Header(std::string_view name) const;
};

// A file answered from an open descriptor, which the response then owns.
struct FileBody {
    int fd = -1;
    std::uint64_t offset = 0, length = 0;
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    NameValues headers;  // beside Content-Type and Content-Length
    std::string body;
    std::optional<FileBody> file;  // when set, the body is this byte range of the file
};

}  // namespace kelvo::service
