#pragma once
// The cookies services have set, kept per origin (scheme://host[:port]) in the file
// "cookies.json" of the persistent data folder: readable by its owner only, written whole. The
// file is the only copy, read for every request, so every client of one data folder agrees.
// A service that sets no cookie gets none back: the requests carry no Cookie header.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo {

class CookieJar {
public:
    // The Cookie header for a request to the URL; empty when its origin has no cookie.
    std::string HeaderFor(std::string_view url) const;
    // Takes the "set-cookie" headers of an answer from the URL (header names in lower case).
    void Receive(std::string_view url, const std::vector<std::pair<std::string, std::string>>& headers) const;
    // Drops every cookie (sign-out).
    void Clear() const;

    // "scheme://host[:port]" of an http or https URL; empty for other URLs.
    static std::string OriginOf(std::string_view url);
};

}  // namespace kelvo
