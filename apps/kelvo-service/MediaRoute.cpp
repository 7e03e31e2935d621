/*
 * Answers requests for stored media with an open file and a byte range instead of loading the
 * content. ServeMedia has the store check the name, opens the file, and lets ReadRange choose
 * between the whole file (200), a part (206) and a refusal (416). ServeModelBundle translates a
 * bundle's public name into its stored one and goes the same way. The descriptor passes to the
 * returned Response, so each path that answers without a file closes it first.
 */
#include "apps/kelvo-service/MediaRoute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

namespace kelvo::service {

namespace {
constexpr const char* textType = "text/plain; charset=utf-8";

// Accepts a whole, non-negative decimal number; empty text, trailing characters, a minus sign or
// overflow give nothing.
std::optional<std::int64_t> Number(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// Both ends are inclusive, as in the header, so the length is last - first + 1.
struct Range {
    std::int64_t first = 0, last = 0;
};

enum class RangeRead { Whole, Part, Unsatisfiable };

// "bytes=A-B", "bytes=A-" or "bytes=-N" against a file of `size` bytes; ends past the file are
// clamped. Anything else (several ranges, other units, malformed text) serves the whole file.
RangeRead ReadRange(std::string_view header, std::int64_t size, Range& range) {
    if (!header.starts_with("bytes=")) return RangeRead::Whole;
    header.remove_prefix(6);
    if (header.find(',') != std::string_view::npos) return RangeRead::Whole;
    const auto dash = header.find('-');
    if (dash == std::string_view::npos) return RangeRead::Whole;
    const std::string_view from = header.substr(0, dash), to = header.substr(dash + 1);
    // The suffix form counts from the end: for 1000 bytes, "bytes=-200" gives 800 to 999, and
    // "bytes=-5000" is clamped to 0 to 999.
    if (from.empty()) {
        const auto suffix = Number(to);
        if (!suffix) return RangeRead::Whole;
        if (*suffix == 0 || size == 0) return RangeRead::Unsatisfiable;
        range = {std::max<std::int64_t>(0, size - *suffix), size - 1};
        return RangeRead::Part;
    }
    const auto first = Number(from);
    // An open end means the last byte: "bytes=900-" of 1000 bytes gives 900 to 999. For an empty
    // file this is -1, and the test of first against size below refuses the range.
    const auto last = to.empty() ? std::optional<std::int64_t>(size - 1) : Number(to);
    if (!first || !last) return RangeRead::Whole;
    if (*first >= size || *first > *last) return RangeRead::Unsatisfiable;
    range = {*first, std::min(*last, size - 1)};
    return RangeRead::Part;
}
}  // namespace

Response ServeMedia(const MediaStore& media, const Request& request, std::string_view name) {
    const auto path = media.PathOf(name);
    // Only files the store wrote are served: a link placed in the folder is not followed.
    const int fd = path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
    struct stat info {};
    // The check is made on the open descriptor, not the path, so what is examined is what gets
    // served. A bad name, a missing file and a non-regular one all give the same 404.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        return {404, textType, {}, "not found", std::nullopt};
    }
    const auto size = static_cast<std::int64_t>(info.st_size);
    // Starts as the answer for the whole file; a partial range below changes the status and the
    // slice but keeps the type and Accept-Ranges.
    Response response{200, ContentTypeOf(name), {{"Accept-Ranges", "bytes"}}, {}, FileBody{fd, 0, static_cast<std::uint64_t>(size)}};
    Range range;
    switch (ReadRange(request.Header("range"), size, range)) {
        case RangeRead::Whole: break;
        case RangeRead::Unsatisfiable:
            ::close(fd);
            // The "*" form tells the client the real size, so it can ask again within it.
            return {416, textType, {{"Content-Range", "bytes */" + std::to_string(size)}}, {}, std::nullopt};
        case RangeRead::Part:
            response.status = 206;
            // For bytes 900 to 999 of 1000 this reads "bytes 900-999/1000", and the file slice
            // starts at 900 with length 100.
            response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                               std::to_string(range.last) + "/" + std::to_string(size));
            response.file = FileBody{fd, static_cast<std::uint64_t>(range.first),
                                     static_cast<std::uint64_t>(range.last - range.first + 1)};
            break;
    }
    return response;
}

// A name "X_android" is served as "X.zip". The result still passes through the store's name check,
// so X must be the 32 hex digits of a stored name.
Response ServeModelBundle(const MediaStore& media, const Request& request, std::string_view name) {
    constexpr std::string_view suffix = "_android";
    if (!name.ends_with(suffix)) return {404, textType, {}, "not found", std::nullopt};
    name.remove_suffix(suffix.size());
    return ServeMedia(media, request, std::string(name) + ".zip");
}

}  // namespace kelvo::service
