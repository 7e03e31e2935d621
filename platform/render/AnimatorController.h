#pragma once
// Animator controllers: named assets holding the clips an animator plays. Controllers are kept
// in one table by name, so configuration can name one; the table is used on the frame thread.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/AnimationClip.h"

namespace kelvo {

class AnimatorController {
public:
    std::string name;
    std::vector<AnimationClipPtr> clips;

    // Adds or replaces the controller of the same name.
    static void Register(std::shared_ptr<AnimatorController> controller);
    static std::shared_ptr<AnimatorController> Find(std::string_view controllerName);
    static void Unregister(std::string_view controllerName);
};

using AnimatorControllerPtr = std::shared_ptr<AnimatorController>;

// The component that an animator controller drives; it keeps a reference to its controller.
class ModelAnimator : public Component {
public:
    AnimatorControllerPtr controller;

    // By name, through the controller table (scene files hold the name); an unknown or empty
    // name leaves no controller.
    std::string ControllerName() const { return controller ? controller->name : std::string(); }
    void SetControllerName(std::string controllerName) { controller = AnimatorController::Find(controllerName); }
};

}  // namespace kelvo
