#include "platform/core/Component.h"

#include <algorithm>

#include "platform/core/Element.h"
#include "platform/core/Log.h"
#include "platform/core/Registry.h"
#include "platform/core/World.h"

namespace kelvo {

Component::~Component() = default;

std::string_view Component::TypeName() const { return type_ ? std::string_view(type_->name) : std::string_view{}; }

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && element_ && element_->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (enabled) ActivateIfReady();
    else Deactivate();
}

void Component::ActivateIfReady() {
    if (destroyed_ || holdActivation_ || !element_ || !element_->ActiveInHierarchy()) return;
    auto keepAlive = shared_from_this();
    if (!awoken_) {
        awoken_ = true;
        Awake();
    }
    if (enabled_ && !enabledCalled_ && !destroyed_) {
        enabledCalled_ = true;
        OnEnable();
    }
}

void Component::Deactivate() {
    if (!enabledCalled_) return;
    enabledCalled_ = false;
    OnDisable();
}

void Component::StartRoutine(Routine routine) {
    if (!routine || destroyed_) return;
    if (!element_ || !element_->ActiveInHierarchy()) {
        Log::Warning("A routine cannot start on the inactive element \"" + (element_ ? element_->name : std::string()) + "\"");
        return;
    }
    World* world = element_->GetWorld();
    auto state = std::make_shared<RoutineState>();
    state->owner = this;
    state->clock = world ? &world->GetClock() : nullptr;
    state->top = std::move(routine);
    routines_.push_back(state);
    World::Resume(state);
    if (state->done || state->cancelled) {
        state->top = Routine{};
        std::erase(routines_, state);
        return;
    }
    if (world) world->Schedule(std::move(state));
}

void Component::StopAllRoutines() {
    for (auto& state : routines_) {
        state->cancelled = true;
        // A routine stopping itself is destroyed by the scheduler once it has suspended.
        if (!state->running) state->top = Routine{};
    }
    routines_.clear();
}

std::size_t Component::RunningRoutineCount() const {
    return static_cast<std::size_t>(
        std::count_if(routines_.begin(), routines_.end(), [](const auto& s) { return !s->done && !s->cancelled; }));
}

void Component::Destroy() {
    if (destroyPending_) return;
    destroyPending_ = true;
    if (World* world = element_ ? element_->GetWorld() : nullptr) world->QueueDestroy(shared_from_this());
    else DestroyNow();
}

void Component::DestroyNow() {
    if (destroyed_) return;
    auto keepAlive = shared_from_this();
    Deactivate();
    StopAllRoutines();
    if (awoken_) OnDestroy();
    StopAllRoutines();
    destroyed_ = true;
    if (element_) std::erase(element_->components_, keepAlive);
}

}  // namespace kelvo
