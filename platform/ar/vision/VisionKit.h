#pragma once
// The vision kit: trackers that find markers in the camera frames and a recognizer that asks the
// cloud recognition service, both fed by the kit's frame pipeline.
#include "platform/ar/ArKit.h"
#include "platform/ar/vision/CloudRecognizerClient.h"
#include "platform/ar/vision/VisionTracking.h"

namespace kelvo {

class VisionKit : public ArKit {
public:
    explicit VisionKit(VisionSettings trackingSettings = {}, CloudTimings cloudTimings = {})
        : tracking(std::move(trackingSettings)), cloud(cloudTimings) {}

    std::unique_ptr<CloudRecognizer> CreateCloudRecognizer(CloudRecognizerSettings settings, CallbackScheduler scheduler,
                                                           RecognitionCallback callback) override;
    std::shared_ptr<TrackingBackend> CreateTrackingBackend() override;

private:
    VisionSettings tracking;
    CloudTimings cloud;
};

}  // namespace kelvo
