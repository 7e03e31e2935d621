#pragma once
// An opened media container: a local file (a path or a file:// URL) through FFmpeg's file
// reader, a V4L2 camera (a /dev/video* path) through libavdevice, or an http/https URL read through our RangeReader behind an FFmpeg I/O context, so
// every network read follows the HTTP client's rules. FFmpeg opens no other protocol for us.
#include <atomic>
#include <memory>
#include <string>
#include <variant>

#include "platform/media/VideoInfo.h"

struct AVFormatContext;
struct AVIOContext;
struct AVStream;

namespace kelvo {

class RangeReader;

class MediaInput {
public:
    struct Options {
        double stallSeconds = 10;
        // When set (from any thread), network reads in progress and later ones fail at once.
        const std::atomic<bool>* cancel = nullptr;
        // Also probe the first packets for stream details the headers leave out (slower).
        bool probeStreams = false;
    };

    // The input, or the reason it could not be opened.
    static std::variant<std::unique_ptr<MediaInput>, std::string> Open(const std::string& source,
                                                                       Options options);
    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    AVFormatContext* Context() const { return context; }
    // The best video stream; null when there is none.
    AVStream* VideoStream() const;
    AVStream* AudioStream() const;
    // The network reader's last failure; empty for local files and while reads succeed.
    std::string NetworkError() const;
    // From the container's headers alone.
    VideoInfo Describe() const;

private:
    MediaInput() = default;

    AVFormatContext* context = nullptr;
    AVIOContext* io = nullptr;
    std::unique_ptr<RangeReader> remote;
    int videoIndex = -1;
    int audioIndex = -1;
};

// Reads the video's properties (size, frame count, rate, rotation) from its container headers
// without decoding a frame; the reason on failure.
std::variant<VideoInfo, std::string> ReadVideoProperties(const std::string& source);

}  // namespace kelvo
