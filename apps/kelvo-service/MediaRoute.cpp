#include "apps/kelvo-service/MediaRoute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

namespace kelvo::service {

namespace {
constexpr std::size_t maxRanges = 16;
constexpr std::size_t chunkBytes = 64 * 1024;

struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

// The library applies `ranges` after the handler without checking them
// against the length, so they are made exact here: suffix ranges resolved,
// ends clamped. Returns false when no byte of some range exists.
bool NormalizeRanges(httplib::Ranges& ranges, std::int64_t size) {
    if (ranges.size() > maxRanges) {
        ranges.clear();  // served whole
        return true;
    }
    for (auto& [first, last] : ranges) {
        if (first == -1) {
            if (last <= 0) return false;
            first = std::max<std::int64_t>(0, size - last);
            last = size - 1;
        }
        if (last == -1 || last >= size) last = size - 1;
        if (first >= size || first > last) return false;
    }
    return true;
}
}  // namespace

void ServeMedia(const MediaStore& media, const httplib::Request& request, httplib::Response& response) {
    const auto path = media.PathOf(request.matches[1].str());
    auto file = std::make_shared<OpenFile>();
    // Only files the store wrote are served: a link placed in the folder is not followed.
    if (path) file->fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat info {};
    if (file->fd < 0 || ::fstat(file->fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        response.status = 404;
        response.set_content("not found", "text/plain; charset=utf-8");
        return;
    }
    const auto size = static_cast<std::int64_t>(info.st_size);
    // The request object belongs to the server's connection loop, which owns it mutably.
    auto& ranges = const_cast<httplib::Request&>(request).ranges;
    if (!NormalizeRanges(ranges, size)) {
        ranges.clear();
        response.status = 416;
        response.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    response.set_header("Accept-Ranges", "bytes");
    const auto name = request.matches[1].str();
    if (size == 0) {
        ranges.clear();
        response.set_content("", ContentTypeOf(name));
        return;
    }
    response.set_content_provider(
        static_cast<std::size_t>(size), ContentTypeOf(name),
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::array<char, chunkBytes> buffer;
            while (length > 0) {
                const auto got = ::pread(file->fd, buffer.data(), std::min(length, buffer.size()),
                                         static_cast<off_t>(offset));
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) return false;
                if (!sink.write(buffer.data(), static_cast<std::size_t>(got))) return false;
                offset += static_cast<std::size_t>(got);
                length -= static_cast<std::size_t>(got);
            }
            return true;
        });
}

}  // namespace kelvo::service
