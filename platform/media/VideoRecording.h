#pragma once
// A recording in progress: camera pictures (and sound samples) handed over on the frame thread
// are encoded to H.264/AAC in MP4 on a worker thread of its own, so the frame loop never waits
// for the encoder. Finish completes the file under its name (written beside it until then).
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/media/Mp4Writer.h"
#include "platform/media/Picture.h"

namespace kelvo {

class VideoRecording {
public:
    // Pictures are width x height (odd sizes lose their last column or row); sampleRate 0
    // records no sound (mono otherwise).
    VideoRecording(std::filesystem::path path, int width, int height, int sampleRate);
    ~VideoRecording();
    VideoRecording(const VideoRecording&) = delete;
    VideoRecording& operator=(const VideoRecording&) = delete;

    // `seconds` from the recording's start.
    void AddPicture(std::shared_ptr<const Picture> picture, double seconds);
    void AddSound(std::vector<float> samples);
    // Waits for the encoder to finish the file; the reason on failure.
    std::optional<std::string> Finish();

private:
    struct Item {
        std::shared_ptr<const Picture> picture;
        double seconds = 0;
        std::vector<float> sound;
    };

    void Run(Mp4Writer::Options options);

    std::filesystem::path path;
    int width, height;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Item> items;
    bool finishing = false;
    std::optional<std::string> failure;
    std::thread thread;
};

}  // namespace kelvo
