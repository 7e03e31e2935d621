/*
 * Keeps a list of target and controller pairs and drives the controllers from the backend's poses.
 * Loading adds a pair after the backend accepts the target; unloading removes it and releases the
 * target in the backend once no pair uses it. Step compares this frame's poses with each
 * controller's Tracked flag, sends the events, then clears out pairs whose controller has gone.
 */
#include "platform/ar/ImageTracker.h"

#include <algorithm>

#include "platform/ar/ArKit.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace kelvo {

ImageTracker::ImageTracker(std::shared_ptr<TrackingBackend> trackingBackend) : backend(std::move(trackingBackend)) {}

void ImageTracker::Awake() {
    if (!backend)
        if (ArKit* kit = ArKit::Current()) backend = kit->CreateTrackingBackend();
}

void ImageTracker::Complete(Completion done, const TargetPtr& target, bool success) {
    if (!done) return;
    // With an engine the callback is queued, so it does not run inside the load or unload call;
    // without one it runs at once.
    if (Engine* engine = Engine::Current())
        engine->Post([done = std::move(done), target, success] { done(target, success); });
    else
        done(target, success);
}

void ImageTracker::LoadTarget(const TargetPtr& target, const std::shared_ptr<TargetEvents>& controller,
                              Completion done) {
    // Covers a load before Awake, or a kit installed after it.
    if (!backend) Awake();
    std::string problem;
    bool ok = target && controller && backend;
    if (!target) problem = "no target";
    else if (!controller) problem = "no controller";
    else if (!backend) problem = "no AR kit is installed";
    if (ok) {
        // Loading the same pair again adds nothing and still reports success. The same target with
        // another controller is a new pair and goes to the backend again.
        auto same = [&](const Loaded& l) { return l.target->RuntimeId() == target->RuntimeId() && l.controller.lock() == controller; };
        if (std::none_of(loaded.begin(), loaded.end(), same)) {
            ok = backend->Load(target, problem);
            if (ok) loaded.push_back({target, controller});
        }
    }
    if (!ok) Log::Error("image tracker: cannot load target " + (target ? target->Name() : std::string()) + ": " + problem);
    Complete(std::move(done), target, ok);
}

void ImageTracker::UnloadTarget(const TargetPtr& target, const TargetEvents* controller, Completion done) {
    bool found = false;
    if (target) {
        std::erase_if(loaded, [&](const Loaded& l) {
            auto c = l.controller.lock();
            // Pairs of this target whose controller has gone are removed too and count as found.
            bool match = l.target->RuntimeId() == target->RuntimeId() && (!c || c.get() == controller);
            found = found || match;
            return match;
        });
        // Another controller may still follow the target, so the backend keeps it until the last
        // pair is gone.
        bool stillUsed = std::any_of(loaded.begin(), loaded.end(),
                                     [&](const Loaded& l) { return l.target->RuntimeId() == target->RuntimeId(); });
        if (found && !stillUsed && backend) backend->Unload(target->RuntimeId());
    }
    Complete(std::move(done), target, found);
}

void ImageTracker::Step() {
    if (!backend) return;
    std::vector<TrackedPose> poses = backend->CurrentPoses();
    // Events may load or unload targets: walk a copy.
    std::vector<Loaded> current = loaded;
    for (const Loaded& l : current) {
        // The strong pointer keeps the controller alive while its events run.
        auto controller = l.controller.lock();
        if (!controller) continue;
        auto pose = std::find_if(poses.begin(), poses.end(),
                                 [&](const TrackedPose& p) { return p.runtimeId == l.target->RuntimeId(); });
        bool tracked = pose != poses.end();
        // Poses that are absent, present, present, absent give nothing, then found and tracking,
        // then tracking, then lost. The flag changes after the event, so OnFound still sees it
        // false.
        if (tracked && !controller->Tracked) {
            controller->OnFound();
            controller->Tracked = true;
        }
        if (tracked) controller->OnTracking(pose->pose);
        if (!tracked && controller->Tracked) {
            controller->OnLost();
            controller->Tracked = false;
        }
    }
    // Ids are collected first and tested after the erase, so the backend keeps a target that a
    // living controller still uses.
    std::vector<int> gone;
    std::erase_if(loaded, [&](const Loaded& l) {
        if (!l.controller.expired()) return false;
        gone.push_back(l.target->RuntimeId());
        return true;
    });
    for (int id : gone)
        if (std::none_of(loaded.begin(), loaded.end(), [&](const Loaded& l) { return l.target->RuntimeId() == id; }))
            backend->Unload(id);
}

}  // namespace kelvo
