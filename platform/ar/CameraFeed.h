#pragma once
// The camera source feeding the AR frame pipeline: each picture the camera offers (on the frame
// thread, from CameraSource::Poll) goes into the sink as one frame with the camera's time and
// sequence number, without a copy. The subscription ends with the feed. The feed holds the camera
// weakly: a camera that fails or is closed goes away while the feed lives, and the feed then has
// nothing left to end.
#include <memory>

#include "platform/ar/CameraFrame.h"
#include "platform/media/CameraSource.h"

namespace kelvo {

class CameraFeed {
public:
    CameraFeed(const std::shared_ptr<CameraSource>& camera, std::shared_ptr<FrameSink> sink);
    ~CameraFeed();
    CameraFeed(const CameraFeed&) = delete;
    CameraFeed& operator=(const CameraFeed&) = delete;

    // False once the camera it was fed by has gone.
    bool Connected() const { return !camera.expired(); }

private:
    std::weak_ptr<CameraSource> camera;
    std::shared_ptr<FrameSink> sink;
    int subscription = 0;
};

}  // namespace kelvo
