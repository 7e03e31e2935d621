#pragma once
// The vision kit: trackers that find markers in the camera frames and a recognizer that asks the
// cloud recognition service, both fed by the kit's frame pipeline.
#include "platform/ar/ArKit.h"
#include "platform/ar/vision/CloudRecognizerClient.h"
#include "platform/ar/vision/VisionTracking.h"

namespace kelvo {

class VisionKit : public ArKit {
public:
    explicit VisionKit(VisionSettings tracking = {}, CloudTimings cloud = {}) : tracking_(std::move(tracking)), cloud_(cloud) {}

    std::unique_ptr<CloudRecognizer> CreateCloudRecognizer(CloudRecognizerSettings settings, CallbackScheduler scheduler,
                                                           RecognitionCallback callback) override;
    std::shared_ptr<TrackingBackend> CreateTrackingBackend() override;

private:
    VisionSettings tracking_;
    CloudTimings cloud_;
};

}  // namespace kelvo
