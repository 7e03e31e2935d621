#include "platform/ar/ImageTracker.h"

#include <algorithm>

#include "platform/ar/ArKit.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace kelvo {

ImageTracker::ImageTracker(std::shared_ptr<TrackingBackend> backend) : backend_(std::move(backend)) {}

void ImageTracker::Awake() {
    if (!backend_)
        if (ArKit* kit = ArKit::Current()) backend_ = kit->CreateTrackingBackend();
}

void ImageTracker::Complete(Completion done, const TargetPtr& target, bool success) {
    if (!done) return;
    if (Engine* engine = Engine::Current())
        engine->Post([done = std::move(done), target, success] { done(target, success); });
    else
        done(target, success);
}

void ImageTracker::LoadTarget(const TargetPtr& target, const std::shared_ptr<TargetEvents>& controller,
                              Completion done) {
    if (!backend_) Awake();
    std::string problem;
    bool ok = target && controller && backend_;
    if (!target) problem = "no target";
    else if (!controller) problem = "no controller";
    else if (!backend_) problem = "no AR kit is installed";
    if (ok) {
        auto same = [&](const Loaded& l) { return l.target->RuntimeId() == target->RuntimeId() && l.controller.lock() == controller; };
        if (std::none_of(loaded_.begin(), loaded_.end(), same)) {
            ok = backend_->Load(target, problem);
            if (ok) loaded_.push_back({target, controller});
        }
    }
    if (!ok) Log::Error("image tracker: cannot load target " + (target ? target->Name() : std::string()) + ": " + problem);
    Complete(std::move(done), target, ok);
}

void ImageTracker::UnloadTarget(const TargetPtr& target, const TargetEvents* controller, Completion done) {
    bool found = false;
    if (target) {
        std::erase_if(loaded_, [&](const Loaded& l) {
            auto c = l.controller.lock();
            bool match = l.target->RuntimeId() == target->RuntimeId() && (!c || c.get() == controller);
            found = found || match;
            return match;
        });
        bool stillUsed = std::any_of(loaded_.begin(), loaded_.end(),
                                     [&](const Loaded& l) { return l.target->RuntimeId() == target->RuntimeId(); });
        if (found && !stillUsed && backend_) backend_->Unload(target->RuntimeId());
    }
    Complete(std::move(done), target, found);
}

void ImageTracker::Step() {
    if (!backend_) return;
    std::vector<TrackedPose> poses = backend_->CurrentPoses();
    // Events may load or unload targets: walk a copy.
    std::vector<Loaded> current = loaded_;
    for (const Loaded& l : current) {
        auto controller = l.controller.lock();
        if (!controller) continue;
        auto pose = std::find_if(poses.begin(), poses.end(),
                                 [&](const TrackedPose& p) { return p.runtimeId == l.target->RuntimeId(); });
        bool tracked = pose != poses.end();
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
    std::vector<int> gone;
    std::erase_if(loaded_, [&](const Loaded& l) {
        if (!l.controller.expired()) return false;
        gone.push_back(l.target->RuntimeId());
        return true;
    });
    for (int id : gone)
        if (std::none_of(loaded_.begin(), loaded_.end(), [&](const Loaded& l) { return l.target->RuntimeId() == id; }))
            backend_->Unload(id);
}

}  // namespace kelvo
