/*
 * Escapes text byte by byte for URLs, so a multi-byte UTF-8 character becomes several %XX groups.
 */
#include "platform/net/PercentEncoding.h"

namespace kelvo {

std::string PercentEncode(std::string_view text, std::string_view alsoKept) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, so bytes from 0x80 up give valid table indexes below: 0xC3 yields hex[12] and
        // hex[3], "%C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved || alsoKept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace kelvo
