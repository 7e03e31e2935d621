/*
 * Looks up response headers and reads the announced body length from them, with absent, empty and
 * malformed values kept apart.
 */
#include "platform/net/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kelvo {

std::optional<std::string> HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                // Only the asked name is lowered; the stored keys already are.
                return a == std::tolower(static_cast<unsigned char>(b));
            }))
            return value;
    }
    return std::nullopt;
}

std::optional<std::int64_t> HttpRequest::ContentLength() const {
    return ParseContentLength(Header("content-length"));
}

std::optional<std::int64_t> ParseContentLength(const std::optional<std::string>& header) {
    if (!header || header->empty()) return 0;
    std::int64_t length = 0;
    const char* end = header->data() + header->size();
    const auto [stop, error] = std::from_chars(header->data(), end, length);
    // from_chars stops at the first non-digit and accepts a minus sign, so "12x" and "-5" are
    // refused here, as is a number too large for 64 bits.
    if (error != std::errc() || stop != end || length < 0) return std::nullopt;
    return length;
}

}  // namespace kelvo
