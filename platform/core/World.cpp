#include "platform/core/World.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/Element.h"
#include "platform/core/Routine.h"

namespace kelvo {

World::~World() { ReleaseRoutines(); }

void World::Track(const std::shared_ptr<Component>& component) {
    component->trackedBy = this;
    components.push_back(component);
}

void World::Schedule(std::shared_ptr<RoutineState> state) { routines.push_back(std::move(state)); }

void World::StartRoutine(Routine routine) {
    if (!routine) return;
    auto state = std::make_shared<RoutineState>();
    state->top = std::move(routine);
    state->clock = &clock;
    Resume(state);
    if (state->done || state->cancelled) state->top = Routine{};
    else Schedule(std::move(state));
}

std::size_t World::RoutineCount() const {
    return static_cast<std::size_t>(
        std::count_if(routines.begin(), routines.end(), [](const auto& s) { return !s->done && !s->cancelled; }));
}

void World::Resume(const std::shared_ptr<RoutineState>& state) {
    if (state->done || state->cancelled || !state->top) return;
    auto top = state->top.GetHandle();
    if (!top.promise().state) {
        // The frame and its state refer to each other until the frame is destroyed, which the
        // scheduler does as soon as the routine ends or is stopped.
        top.promise().state = state;
        state->leaf = top;
    }
    state->running = true;
    state->leaf.resume();
    state->running = false;
}

void World::QueueDestroy(std::shared_ptr<Element> element) { destroyElements.push_back(std::move(element)); }

void World::QueueDestroy(std::shared_ptr<Component> component) { destroyComponents.push_back(std::move(component)); }

void World::StartPending() {
    // Components added during a Start start in the same pass.
    for (std::size_t i = 0; i < components.size(); ++i) {
        auto c = components[i].lock();
        if (!c || c->started || c->destroyed || !c->IsActiveAndEnabled()) continue;
        c->started = true;
        c->Start();
    }
}

void World::UpdateComponents() {
    std::size_t count = components.size();  // components added now update from the next frame
    for (std::size_t i = 0; i < count; ++i) {
        auto c = components[i].lock();
        if (c && c->started && c->IsActiveAndEnabled()) c->Update();
    }
}

void World::ResumeRoutines() {
    std::int64_t frame = clock.FrameCount();
    double time = clock.Time(), real = clock.RealTime();
    std::size_t count = routines.size();  // routines started now wait for their own frame
    for (std::size_t i = 0; i < count; ++i) {
        auto state = routines[i];
        if (state->done || state->cancelled) continue;
        const Wait& w = state->wait;
        if (frame <= w.suspendedFrame) continue;
        // The clocks are sums of frame times; a tolerance keeps "at or after" exact.
        constexpr double tolerance = 1e-9;
        if (w.clock == Wait::Clock::Game && time + tolerance < w.until) continue;
        if (w.clock == Wait::Clock::Real && real + tolerance < w.until) continue;
        if (w.condition && !w.condition()) continue;
        Resume(state);
    }
    // Ended routines are released here, outside any routine.
    std::erase_if(routines, [](const std::shared_ptr<RoutineState>& s) {
        if (!s->done && !s->cancelled) return false;
        s->top = Routine{};
        if (s->owner && s->done) std::erase(s->owner->routines, s);
        return true;
    });
}

void World::DrawInterface() {
    std::size_t count = components.size();
    for (std::size_t i = 0; i < count; ++i) {
        auto c = components[i].lock();
        if (c && c->started && c->IsActiveAndEnabled()) c->OnGUI();
    }
}

void World::DestroyQueued() {
    while (!destroyElements.empty() || !destroyComponents.empty()) {
        auto elements = std::move(destroyElements);
        auto queued = std::move(destroyComponents);
        destroyElements.clear();
        destroyComponents.clear();
        for (auto& c : queued) c->DestroyNow();
        for (auto& e : elements) e->DestroyNow();
    }
    std::erase_if(components, [](const std::weak_ptr<Component>& c) { return c.expired(); });
}

void World::ReleaseRoutines() {
    for (auto& state : routines) state->top = Routine{};
    routines.clear();
}

}  // namespace kelvo
