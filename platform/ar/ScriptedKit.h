#pragma once
// The scripted kit: tests and automation scripts say which targets the recognizer reports and
// when a target is found, tracked with which pose, and lost. Targets are named by their UID
// (or, for a target without one, by its name).
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ar/ArKit.h"

namespace kelvo {

class ScriptedKit : public ArKit {
public:
    std::unique_ptr<CloudRecognizer> CreateCloudRecognizer(CloudRecognizerSettings settings, CallbackScheduler scheduler,
                                                           RecognitionCallback callback) override;
    std::shared_ptr<TrackingBackend> CreateTrackingBackend() override;
    bool UsesCamera() const override { return false; }

    // Every started recognizer reports these targets (each its own copy) in the next frame.
    void Recognize(const std::vector<TargetPtr>& targets);
    // From the next frame on, the target is tracked with this pose, until Lose.
    void Track(const std::string& key, const Mat4& pose);
    void Lose(const std::string& key);

    // The settings of the recognizers made so far, for checks.
    std::vector<CloudRecognizerSettings> RecognizerSettings() const;

    class Recognizer;
    class Backend;

private:
    friend class Backend;
    std::optional<Mat4> PoseOf(const Target& target) const;

    mutable std::mutex mutex;
    std::vector<std::weak_ptr<Recognizer>> recognizers;
    std::vector<CloudRecognizerSettings> recognizerSettings;
    std::map<std::string, Mat4> poses;
};

}  // namespace kelvo
