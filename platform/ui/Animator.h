#pragma once
// An animator as the interface uses it: named boolean parameters that drive its animations.
// Headless, a parameter's value is the animation's end state.
#include <map>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace kelvo {

class Animator : public Component {
public:
    std::map<std::string, bool> parameters;

    void SetBool(const std::string& name, bool value) { parameters[name] = value; }
    bool GetBool(const std::string& name) const {
        auto it = parameters.find(name);
        return it != parameters.end() && it->second;
    }
};

class CanvasScaler : public Component {
public:
    float matchWidthOrHeight = 0;  // 0: match width, 1: match height
    Vec2 referenceResolution{1080, 1920};
};

}  // namespace kelvo
