/*
 * Creates recognizers and trackers from the settings the kit was built with, and attaches each
 * one's frame input to the kit's pipeline before handing it over, so the caller has no wiring left
 * to do.
 */
#include "platform/ar/vision/VisionKit.h"

namespace kelvo {

std::unique_ptr<CloudRecognizer> VisionKit::CreateCloudRecognizer(CloudRecognizerSettings settings,
                                                                  CallbackScheduler scheduler,
                                                                  RecognitionCallback callback) {
    auto recognizer = std::make_unique<CloudRecognizerClient>(std::move(settings), scheduler, std::move(callback), cloud);
    Frames()->Attach(recognizer->Input());
    return recognizer;
}

std::shared_ptr<TrackingBackend> VisionKit::CreateTrackingBackend() {
    auto backend = std::make_shared<VisionTracking>(tracking);
    Frames()->Attach(backend);
    return backend;
}

}  // namespace kelvo
