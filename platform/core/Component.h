#pragma once
// Components: behaviour attached to an element. The engine calls Awake when the component first
// becomes active, OnEnable/OnDisable as it becomes active and enabled or stops being so, Start
// before its first Update, Update every frame, OnGUI in the interface drawing pass, and OnDestroy
// when it is destroyed.
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/Routine.h"

namespace kelvo {

class Element;
class TypeInfo;
class World;

class Component : public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    virtual ~Component();
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    std::shared_ptr<Component> SharedFromThis() { return shared_from_this(); }

    Element& GetElement() const { return *element; }
    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool enable);
    bool IsActiveAndEnabled() const;
    // The registered type name; empty for a type that is not registered.
    std::string_view TypeName() const;
    const TypeInfo* Type() const { return type; }

    // Starts a routine owned by this component: it runs at once up to its first wait.
    void StartRoutine(Routine routine);
    void StopAllRoutines();
    std::size_t RunningRoutineCount() const;

    // Destroys this component alone at the end of the frame.
    void Destroy();

protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class Element;
    friend class World;
    friend class Registry;
    friend class SceneBuilder;

    void ActivateIfReady();  // awake and enable when the element is active
    void Deactivate();       // disable when it was enabled and active
    void DestroyNow();

    Element* element = nullptr;
    const TypeInfo* type = nullptr;
    World* trackedBy = nullptr;  // the world that starts and updates it
    bool enabled = true;
    bool awoken = false;
    bool enabledCalled = false;
    bool started = false;
    bool destroyed = false;
    bool destroyPending = false;
    bool holdActivation = false;  // set while a scene or template is still being wired
    std::vector<std::shared_ptr<RoutineState>> routines;
};

}  // namespace kelvo
