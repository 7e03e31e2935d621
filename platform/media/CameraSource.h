#pragma once
// Camera frames: from a V4L2 device (a /dev/video* path, read through libavdevice) or from a
// video file standing in for a camera, played in a loop at its own pace. Decoding runs on a
// worker thread; Poll, on the frame thread, takes the newest frame (older ones are dropped) and
// offers it to every subscriber there. A frame's picture is shared, never copied per subscriber.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/Picture.h"

namespace kelvo {

class VideoDecoder;

struct CameraPicture {
    std::shared_ptr<const Picture> picture;  // RGBA, bottom row first
    double time = 0;                         // engine time when it was offered, in seconds
    std::uint64_t sequence = 0;              // 1 for the first frame, then one more per frame
};

class CameraSource {
public:
    using Subscriber = std::function<void(const CameraPicture&)>;

    explicit CameraSource(std::string deviceOrFile);
    ~CameraSource();
    CameraSource(const CameraSource&) = delete;
    CameraSource& operator=(const CameraSource&) = delete;

    const std::string& Name() const { return name; }
    bool IsDevice() const { return device; }

    int Subscribe(Subscriber subscriber);
    void Unsubscribe(int id);

    // Frame thread: `now` is the engine time. Offers the newest frame when there is a new one.
    void Poll(double now);
    // The last frame offered.
    const std::optional<CameraPicture>& Latest() const { return latest; }
    // Set when the camera could not be opened or stopped giving frames.
    std::optional<std::string> Failure() const;

private:
    std::string name;
    bool device = false;
    std::unique_ptr<VideoDecoder> decoder;
    std::map<int, Subscriber> subscribers;
    int nextId = 1;
    std::optional<double> loopStart;
    std::optional<CameraPicture> latest;
};

}  // namespace kelvo
