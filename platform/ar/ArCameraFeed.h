#pragma once
// On the AR camera element: while it is enabled, the camera (CameraCapture's source: kelvo.json's
// "camera" or `kelvo --camera`, a device or a video file) feeds the installed kit's frame
// pipeline. A camera that cannot run is logged once by the capture and the scene runs on without
// frames. Leaving the scene closes the camera.
#include <memory>
#include <optional>

#include "platform/ar/CameraFeed.h"
#include "platform/core/Component.h"

namespace kelvo {

class ArCameraFeed : public Component {
public:
    // True while the camera it opened is running.
    bool Feeding() const { return feed && feed->Connected(); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    std::optional<CameraFeed> feed;
};

}  // namespace kelvo
