#pragma once
// The running objects of an engine's scenes: the components it starts, updates and draws, the
// routines it resumes, and the elements and components waiting to be destroyed at the end of the
// frame. Elements reach it through their scene, components and routines through their element,
// so they need no engine of their own; the engine runs its steps in frame order.
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Screen.h"

namespace kelvo {

class Component;
class Element;
class Routine;
struct RoutineState;

class World {
public:
    World(Clock& frameClock, const Screen& screenSize) : clock(frameClock), screen(screenSize) {}
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Clock& GetClock() const { return clock; }
    const Screen& GetScreen() const { return screen; }

    // Components start before their first update and are updated and drawn while active.
    void Track(const std::shared_ptr<Component>& component);
    // A routine already run up to its first wait; it is resumed when the wait is over.
    void Schedule(std::shared_ptr<RoutineState> state);
    // A routine owned by no component: runs at once up to its first wait.
    void StartRoutine(Routine routine);
    std::size_t RoutineCount() const;
    // Runs a started routine from where it waits.
    static void Resume(const std::shared_ptr<RoutineState>& state);

    void QueueDestroy(std::shared_ptr<Element> element);
    void QueueDestroy(std::shared_ptr<Component> component);

    // The steps of a frame, in order.
    void StartPending();
    void UpdateComponents();
    void ResumeRoutines();
    void DrawInterface();
    void DestroyQueued();

    // Ends every routine at once (the engine's end).
    void ReleaseRoutines();

private:
    Clock& clock;
    const Screen& screen;
    std::vector<std::weak_ptr<Component>> components;
    std::vector<std::shared_ptr<RoutineState>> routines;
    std::vector<std::shared_ptr<Element>> destroyElements;
    std::vector<std::shared_ptr<Component>> destroyComponents;
};

}  // namespace kelvo
