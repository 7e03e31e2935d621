#pragma once
// The AR kit as the viewing code sees it: one installed kit per process makes cloud recognizers
// and tracking backends and owns the camera frame pipeline that feeds them.
#include <memory>

#include "platform/ar/CloudRecognizer.h"
#include "platform/ar/FramePipeline.h"
#include "platform/ar/Tracking.h"

namespace kelvo {

class ArKit {
public:
    virtual ~ArKit() = default;

    // Installs the kit of this process (null uninstalls); returns the one it replaced.
    static std::shared_ptr<ArKit> Install(std::shared_ptr<ArKit> kit);
    static ArKit* Current();

    // The recognizer's input is attached to the frame pipeline.
    virtual std::unique_ptr<CloudRecognizer> CreateCloudRecognizer(CloudRecognizerSettings settings,
                                                                   CallbackScheduler scheduler,
                                                                   RecognitionCallback callback) = 0;
    virtual std::shared_ptr<TrackingBackend> CreateTrackingBackend() = 0;
    // Whether the camera's pictures are what it tracks in; a kit told what is seen runs no camera.
    virtual bool UsesCamera() const { return true; }

    // Where the camera source pushes its frames.
    const std::shared_ptr<FramePipeline>& Frames() const { return frames; }

private:
    std::shared_ptr<FramePipeline> frames = std::make_shared<FramePipeline>();
};

}  // namespace kelvo
