#pragma once
// The image tracker component: loads targets for their controllers and, once per frame, turns
// the backend's poses into found, tracking and lost events. Load and unload completions come
// through the engine's main-thread queue.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ar/Tracking.h"
#include "platform/core/Component.h"

namespace kelvo {

class ImageTracker : public Component {
public:
    using Completion = std::function<void(const TargetPtr& target, bool success)>;

    // Without a backend the tracker takes one from the installed kit when it awakes.
    explicit ImageTracker(std::shared_ptr<TrackingBackend> trackingBackend = nullptr);

    // The controller is held weakly; one that goes away is dropped without events.
    void LoadTarget(const TargetPtr& target, const std::shared_ptr<TargetEvents>& controller, Completion done);
    void UnloadTarget(const TargetPtr& target, const TargetEvents* controller, Completion done);

    std::size_t LoadedCount() const { return loaded.size(); }
    // The events of one frame; Update calls it.
    void Step();

protected:
    void Awake() override;
    void Update() override { Step(); }

private:
    struct Loaded {
        TargetPtr target;
        std::weak_ptr<TargetEvents> controller;
    };
    void Complete(Completion done, const TargetPtr& target, bool success);

    std::shared_ptr<TrackingBackend> backend;
    std::vector<Loaded> loaded;
};

}  // namespace kelvo
