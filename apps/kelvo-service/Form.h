#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelvo::service {

struct FilePart {
    std::string_view fileName, contentType, content;
};

// The fields of one request, as views into the request that outlives it.
// When a field comes twice the first one counts.
class Form {
public:
    void AddText(std::string_view name, std::string_view value) { text.emplace(name, value); }
    void AddFile(std::string_view name, FilePart part) { files.emplace(name, part); }

    std::optional<std::string_view> Text(std::string_view name) const;
    std::optional<FilePart> File(std::string_view name) const;

private:
    std::unordered_map<std::string_view, std::string_view> text;
    std::unordered_map<std::string_view, FilePart> files;
};

// The value of one cookie in a Cookie header ("a=1; b=2"); empty when it is not there.
std::string_view CookieValue(std::string_view header, std::string_view name);

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers = {};  // beside Content-Type
};

}  // namespace kelvo::service
