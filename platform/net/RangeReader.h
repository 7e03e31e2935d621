#pragma once
// Reads an http or https resource piece by piece with byte-range requests, for a reader that
// seeks (a video demuxer). Synchronous: meant for a worker thread, never the frame thread. Every
// request carries the client's rules (certificate checks on, redirects within http and https).
// A server that ignores ranges answers the whole resource once; it is then kept and served from
// memory.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kelvo {

class RangeReader {
public:
    struct Options {
        std::size_t chunkBytes = std::size_t{1} << 20;
        // A transfer that moves no byte for this long fails as stalled.
        double stallSeconds = 10;
        double connectSeconds = 10;
        // When set (from any thread), the transfer in progress and every later one fail at once.
        const std::atomic<bool>* cancel = nullptr;
    };

    RangeReader(std::string url, Options options);
    ~RangeReader();
    RangeReader(const RangeReader&) = delete;
    RangeReader& operator=(const RangeReader&) = delete;

    // Copies up to out.size() bytes from the current offset; 0 at the end; nullopt on failure
    // (then Error() says why, and every later read fails too). Advances the offset.
    std::optional<std::size_t> Read(std::span<std::uint8_t> out);
    void Seek(std::int64_t offset) { position = offset; }
    std::int64_t Position() const { return position; }
    // The resource's size once a first answer told it; nullopt before that or when unknown.
    std::optional<std::int64_t> Size() const { return size; }
    // Learns the size with a first request when it is not known yet.
    std::optional<std::int64_t> FetchSize();

    const std::string& Error() const { return error; }

private:
    struct Connection;

    bool Fetch(std::int64_t offset);

    std::string url;
    Options options;
    std::unique_ptr<Connection> connection;
    std::int64_t position = 0;
    std::optional<std::int64_t> size;
    // The last answered piece and where it starts in the resource.
    std::string piece;
    std::int64_t pieceStart = 0;
    std::string error;
};

}  // namespace kelvo
