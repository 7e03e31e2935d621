#pragma once
// The vision kit's tracking backend: it finds loaded markers in camera frames by their features
// and follows found ones from frame to frame by optical flow on the matched points, searching
// again when a track weakens. Poses are smoothed against jitter while the marker stands still.
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/Tracking.h"
#include "platform/ar/vision/CameraModel.h"
#include "platform/ar/vision/EnlargedSearch.h"
#include "platform/ar/vision/MarkerModel.h"

namespace kelvo {

struct VisionSettings {
    double verticalFieldOfView = 60;              // degrees, used without intrinsics
    std::optional<CameraIntrinsics> intrinsics;   // in the pixels of the incoming frames
    int processingWidth = 640;                    // larger frames are reduced to this width
    int frameFeatures = 800;
    // While some markers are tracked, the others are searched for every this many frames.
    int searchInterval = 10;
    int maxTrackPoints = 120;
    // A followed marker is aligned to the photograph again every this many frames, against drift.
    int alignInterval = 5;
    DetectionSettings detection;
    EnlargedSearchSettings enlarged;
};

class VisionTracking : public TrackingBackend, public FrameSink {
public:
    explicit VisionTracking(VisionSettings options = {});
    ~VisionTracking() override;

    bool Load(const TargetPtr& target, std::string& problem) override;
    void Unload(int runtimeId) override;
    std::vector<TrackedPose> CurrentPoses() override;

    void OnFrame(const CameraFrame& frame) override;
    // One grey frame (top row first), on the calling thread; the poses it gave.
    std::vector<TrackedPose> Process(const cv::Mat& grey);
    // Whether the last processed frame searched for markers by their features.
    bool LastFrameSearched() const { return lastSearched; }

private:
    struct Marker;
    void Follow(Marker& marker, const std::vector<cv::Mat>& pyramid, cv::Size size);
    void Search(const cv::Mat& grey);
    void Adopt(Marker& marker, const cv::Mat& grey, const MarkerMatch& match);
    // Up to `rounds` alignments, fewer once the corners stop moving.
    void Align(Marker& marker, const cv::Mat& grey, int rounds);
    void TopUp(Marker& marker, const cv::Mat& grey);
    // The marker's outline in the frame, for masks.
    static std::vector<cv::Point> Outline(const Marker& marker);
    std::optional<Mat4> SmoothedPose(Marker& marker, const CameraIntrinsics& camera);

    VisionSettings settings;
    std::mutex mutex;
    std::vector<std::unique_ptr<Marker>> markers;
    std::vector<cv::Mat> previous;
    int framesSinceSearch = 0;
    bool lastSearched = false;
    std::vector<TrackedPose> poses;
};

}  // namespace kelvo
