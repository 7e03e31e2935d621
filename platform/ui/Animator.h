#pragma once
// An animator as the interface uses it: named boolean parameters that drive its animations.
// An animation is its end state: a slide moves the element's rectangle to one of two positions
// by the value of one parameter, while the animator is enabled.
#include <map>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace kelvo {

class Animator : public Component {
public:
    std::map<std::string, bool> parameters;
    std::string slide;  // the parameter that moves the element; empty: no slide
    Vec2 positionWhenTrue{};
    Vec2 positionWhenFalse{};

    void SetBool(const std::string& name, bool value) { parameters[name] = value; }
    bool GetBool(const std::string& name) const {
        auto it = parameters.find(name);
        return it != parameters.end() && it->second;
    }

protected:
    void Start() override { ApplySlide(); }
    void Update() override { ApplySlide(); }

private:
    void ApplySlide();
};

class CanvasScaler : public Component {
public:
    float matchWidthOrHeight = 0;  // 0: match width, 1: match height
    Vec2 referenceResolution{1080, 1920};
};

}  // namespace kelvo
