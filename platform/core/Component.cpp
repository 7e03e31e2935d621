/*
 * Carries a component through its life: Awake once, then OnEnable and OnDisable in pairs, and
 * OnDestroy at the end. Flags record the steps already taken, so repeated calls do nothing.
 * Routines belong to the component and are shared with the world's scheduler, and destruction is
 * queued when there is a world.
 */
#include "platform/core/Component.h"

#include <algorithm>

#include "platform/core/Element.h"
#include "platform/core/Log.h"
#include "platform/core/Registry.h"
#include "platform/core/World.h"

namespace kelvo {

Component::~Component() = default;

std::string_view Component::TypeName() const { return type ? std::string_view(type->name) : std::string_view{}; }

bool Component::IsActiveAndEnabled() const {
    return enabled && !destroyed && element && element->ActiveInHierarchy();
}

void Component::SetEnabled(bool enable) {
    if (enabled == enable) return;
    enabled = enable;
    if (enable) ActivateIfReady();
    else Deactivate();
}

void Component::ActivateIfReady() {
    if (destroyed || holdActivation || !element || !element->ActiveInHierarchy()) return;
    // Awake or OnEnable may destroy this component, so a reference is held until both have
    // returned.
    auto keepAlive = shared_from_this();
    if (!awoken) {
        awoken = true;
        Awake();
    }
    if (enabled && !enabledCalled && !destroyed) {
        enabledCalled = true;
        OnEnable();
    }
}

void Component::Deactivate() {
    if (!enabledCalled) return;
    // Cleared before the callback, so a nested call does not run OnDisable twice.
    enabledCalled = false;
    OnDisable();
}

void Component::StartRoutine(Routine routine) {
    if (!routine || destroyed) return;
    if (!element || !element->ActiveInHierarchy()) {
        Log::Warning("A routine cannot start on the inactive element \"" + (element ? element->name : std::string()) + "\"");
        return;
    }
    World* world = element->GetWorld();
    auto state = std::make_shared<RoutineState>();
    state->owner = this;
    state->clock = world ? &world->GetClock() : nullptr;
    state->top = std::move(routine);
    routines.push_back(state);
    // The first stretch runs at once; a routine that finishes in it never reaches the scheduler.
    World::Resume(state);
    if (state->done || state->cancelled) {
        state->top = Routine{};
        std::erase(routines, state);
        return;
    }
    if (world) world->Schedule(std::move(state));
}

void Component::StopAllRoutines() {
    for (auto& state : routines) {
        state->cancelled = true;
        // A routine stopping itself is destroyed by the scheduler once it has suspended.
        if (!state->running) state->top = Routine{};
    }
    routines.clear();
}

std::size_t Component::RunningRoutineCount() const {
    return static_cast<std::size_t>(
        std::count_if(routines.begin(), routines.end(), [](const auto& s) { return !s->done && !s->cancelled; }));
}

void Component::Destroy() {
    if (destroyPending) return;
    destroyPending = true;
    if (World* world = element ? element->GetWorld() : nullptr) world->QueueDestroy(shared_from_this());
    else DestroyNow();
}

void Component::DestroyNow() {
    if (destroyed) return;
    auto keepAlive = shared_from_this();
    Deactivate();
    StopAllRoutines();
    // OnDestroy is called only if Awake was.
    if (awoken) OnDestroy();
    // OnDestroy can still start routines, because destroyed is not set yet, so they are stopped
    // here.
    StopAllRoutines();
    destroyed = true;
    if (element) std::erase(element->components, keepAlive);
}

}  // namespace kelvo
