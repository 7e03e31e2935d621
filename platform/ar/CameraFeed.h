#pragma once
// The camera source feeding the AR frame pipeline: each picture the camera offers (on the frame
// thread, from CameraSource::Poll) goes into the sink as one frame with the camera's time and
// sequence number, without a copy. The subscription ends with the feed, which must not outlive
// the camera.
#include <memory>

#include "platform/ar/CameraFrame.h"
#include "platform/media/CameraSource.h"

namespace kelvo {

class CameraFeed {
public:
    CameraFeed(CameraSource& camera, std::shared_ptr<FrameSink> sink);
    ~CameraFeed();
    CameraFeed(const CameraFeed&) = delete;
    CameraFeed& operator=(const CameraFeed&) = delete;

private:
    CameraSource& camera;
    std::shared_ptr<FrameSink> sink;
    int subscription = 0;
};

}  // namespace kelvo
