#pragma once
// Screen movements seen from a camera, split into a part across the view and a part into its
// depth, both on the horizontal plane: what the touch gestures move and turn objects by.
#include "platform/core/Math.h"

namespace kelvo {

class Camera;

inline constexpr Vec3 worldUp{0, 1, 0};

// The world offset between the points a screen movement (dx, dy) and (0, 0) stand for at
// `depth` in front of the camera (a perspective camera over a screen of `screenSize` pixels).
Vec3 ScreenOffsetToWorld(const Camera& camera, Vec2 screenDelta, float depth, Vec2 screenSize);

// The camera's forward direction on the horizontal plane, normalised; zero when it looks
// straight up or down.
Vec3 HorizontalForward(const Camera& camera);

struct TouchSplit {
    Vec3 sideways;
    Vec3 depth;
};

// Splits a screen movement at depth 300: `sideways` is the part along the view's horizontal
// right, `depth` the remainder's length along the horizontal forward (backward when the
// remainder points down).
TouchSplit RelativeTouch(const Camera& camera, Vec2 screenDelta, Vec2 screenSize);

}  // namespace kelvo
