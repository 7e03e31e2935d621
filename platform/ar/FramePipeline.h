#pragma once
// The camera frame pipeline: the camera source pushes frames in, and every attached sink (the
// cloud recognizer's input, the image trackers, the camera picture renderer) receives each sound
// frame. A frame that cannot be used is dropped with one log line for each run of bad frames.
#include <memory>
#include <mutex>
#include <vector>

#include "platform/ar/CameraFrame.h"

namespace kelvo {

class FramePipeline : public FrameSink {
public:
    // Sinks are held weakly: one that has gone away is dropped.
    void Attach(const std::shared_ptr<FrameSink>& sink);
    void Detach(const FrameSink* sink);

    void OnFrame(const CameraFrame& frame) override;

    std::uint64_t FramesPassed() const;
    std::uint64_t FramesDropped() const;

private:
    mutable std::mutex mutex;
    std::vector<std::weak_ptr<FrameSink>> sinks;
    std::uint64_t passed = 0;
    std::uint64_t dropped = 0;
    bool inBadRun = false;
};

}  // namespace kelvo
