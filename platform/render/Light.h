#pragma once
// Lights: type, colour, intensity, range, spot cone angle, shadows, render mode and the layers
// they light. Enumeration values are the ones the configuration stores.
#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace kelvo {

enum class LightType : int { Spot = 0, Directional = 1, Point = 2, Area = 3 };
enum class LightShadows : int { None = 0, Hard = 1, Soft = 2 };
enum class LightRenderMode : int { Auto = 0, ForcePixel = 1, ForceVertex = 2 };

class Light : public Component {
public:
    LightType type = LightType::Point;
    Color color = Color::White();
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;  // full cone angle in degrees, spot lights only
    LightShadows shadows = LightShadows::None;
    LightRenderMode renderMode = LightRenderMode::Auto;
    int cullingMask = -1;  // a bit per layer; -1 lights every layer

    bool CastsShadows() const { return shadows != LightShadows::None; }
};

}  // namespace kelvo
