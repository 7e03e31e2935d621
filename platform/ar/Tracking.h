#pragma once
// The two sides of image tracking: what a tracker drives (the per-marker controller's found,
// tracking and lost events) and what finds the markers (a tracking backend: the scripted one
// for tests, the vision one on camera frames).
#include <vector>

#include "platform/ar/Target.h"
#include "platform/core/Math.h"

namespace kelvo {

class TargetEvents {
public:
    virtual ~TargetEvents() = default;
    // Owned by the image tracker: true between found and lost.
    bool Tracked = false;
    virtual void OnFound() = 0;
    // The marker's pose in camera space: the marker lies in its local x-y plane, centred, x to
    // its right, y to its top, one unit wide.
    virtual void OnTracking(const Mat4& pose) = 0;
    virtual void OnLost() = 0;
};

struct TrackedPose {
    int runtimeId = 0;
    Mat4 pose;
};

class TrackingBackend {
public:
    virtual ~TrackingBackend() = default;
    // Frame thread. False, with the reason in problem, when the target cannot be tracked.
    virtual bool Load(const TargetPtr& target, std::string& problem) = 0;
    virtual void Unload(int runtimeId) = 0;
    // Frame thread, once per frame: the loaded targets tracked in the latest frame.
    virtual std::vector<TrackedPose> CurrentPoses() = 0;
};

}  // namespace kelvo
