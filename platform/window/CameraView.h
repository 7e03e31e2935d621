#pragma once
// How a camera sees: its projection for a view of some aspect (width / height) and its view
// matrix, as the scene renderer draws with them and as points of the screen are traced back
// into the scene. A camera with a background picture takes the picture's crop into account: its
// field of view is the picture's height, and a view wider than the picture zooms in with it.
#include <optional>

#include "platform/core/Engine.h"
#include "platform/render/Camera.h"

namespace kelvo {

Mat4 ProjectionFor(const Camera& camera, float aspect);
// World to the camera's eye space: the engine's cameras look along +z, GL's along -z.
Mat4 ViewMatrix(const Mat4& cameraWorld);

struct Ray {
    Vec3 origin, direction;
};
// The ray of world points that the camera shows at a point of its view (-1..1 on each axis).
Ray RayThrough(const Camera& camera, const Mat4& cameraWorld, float aspect, Vec2 viewPoint);

// Where a point of the engine's screen meets a world canvas, seen by the first camera of the
// canvas's scene that draws to the screen: the point of the canvas's layout rectangle (its unit
// square stretched over it); none when there is no such camera or it does not see the plane there.
std::optional<Vec2> ScreenPointOnCanvas(Engine& engine, const Element& canvas, Vec2 screenPoint);

}  // namespace kelvo
