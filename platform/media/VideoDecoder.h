#pragma once
// Demuxes and decodes one video on a worker thread of its own and holds a few converted frames
// (RGBA8, bottom row first, at the size asked for) for the frame thread to take when they are
// due. The frame thread never waits for it: every call here only touches the small queue under
// its lock. Seeks start a new generation of frames; frames of an older one are never given out.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/VideoInfo.h"

struct AVFrame;

namespace kelvo {

class AudioStream;

struct VideoFrame {
    double time = 0;  // presentation time in seconds from the video's start
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

class VideoDecoder {
public:
    struct Options {
        double stallSeconds = 10;
        int heldFrames = 3;
        // Where the video's sound goes; null (or a video without sound): none is decoded.
        std::shared_ptr<AudioStream> audio;
    };

    // Starts opening `source` (a path, file:// or http(s) URL) at once, on the worker thread.
    VideoDecoder(std::string source, Options options);
    // Stops the worker and waits for it.
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Known once the stream information is read.
    std::optional<VideoInfo> Info() const;
    // Set when opening or decoding failed; the worker has then stopped.
    std::optional<std::string> Failure() const;

    // The size later frames are converted to; 0 x 0 is the video's own size.
    void SetOutputSize(int width, int height);
    // Frames from now on start at the frame showing `seconds` (clamped to the video).
    void Seek(double seconds);

    // Removes every frame due by `seconds` and gives back the latest of them.
    std::optional<VideoFrame> TakeDue(double seconds);
    bool HasFrame() const;
    // Every frame since the last seek has been taken and the stream has ended.
    bool Drained() const;
    // Hands a taken frame's buffer back for reuse.
    void Recycle(std::vector<std::uint8_t> buffer);

private:
    struct Worker;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::unique_ptr<Worker> worker;  // touched by the worker thread only
    // Under `mutex`:
    std::optional<VideoInfo> info;
    std::optional<std::string> failure;
    std::deque<VideoFrame> frames;
    std::vector<std::vector<std::uint8_t>> spare;
    std::optional<double> seekTo;
    bool ended = false;
    bool stopping = false;
    int heldFrames;
    std::atomic<int> outputWidth{0}, outputHeight{0};
    std::atomic<bool> cancel{false};
    std::shared_ptr<AudioStream> audio;
    std::thread thread;

    void Run(std::string source, double stallSeconds);
    void OpenSound();
    void DecodeSound(const void* packet);
    // Each gives the failure that ends the worker, if any.
    std::optional<std::string> SeekTo(double seconds, double length);
    std::optional<std::string> DecodeStep(double length);
    void Deliver(const AVFrame& source, double time);
};

}  // namespace kelvo
