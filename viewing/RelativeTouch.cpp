/*
 * Converts a pixel movement into a world offset and splits it by the camera's heading.
 * RelativeTouch takes the offset at a fixed depth, then uses HorizontalForward and its
 * perpendicular as axes.
 */
#include "viewing/RelativeTouch.h"

#include "platform/core/Element.h"
#include "platform/render/Camera.h"

namespace kelvo {
namespace {

constexpr float touchDepth = 300;
constexpr float zeroLength = 1e-6f;

}  // namespace

Vec3 ScreenOffsetToWorld(const Camera& camera, Vec2 screenDelta, float depth, Vec2 screenSize) {
    if (screenSize.x <= 0 || screenSize.y <= 0) return {};
    // With a 90 degree view and depth 300, half the height is 300, so a movement over half the
    // screen's height gives 300 units.
    const float halfHeight = camera.orthographic ? camera.orthographicSize
                                                 : depth * std::tan(camera.fieldOfView * 0.5f * Deg2Rad);
    const float halfWidth = halfHeight * screenSize.x / screenSize.y;
    const Vec3 local{screenDelta.x / screenSize.x * 2 * halfWidth, screenDelta.y / screenSize.y * 2 * halfHeight, 0};
    return camera.GetElement().Rotation() * local;
}

Vec3 HorizontalForward(const Camera& camera) {
    const Vec3 forward = camera.GetElement().Rotation() * Vec3{0, 0, 1};
    return (forward - worldUp * Dot(forward, worldUp)).Normalized();
}

TouchSplit RelativeTouch(const Camera& camera, Vec2 screenDelta, Vec2 screenSize) {
    if (screenDelta == Vec2{}) return {};
    const Vec3 d = ScreenOffsetToWorld(camera, screenDelta, touchDepth, screenSize);
    Vec3 f = HorizontalForward(camera);
    // A camera facing straight up or down has no heading, so the whole offset counts as sideways.
    if (f == Vec3{}) return {d, {}};
    const Vec3 r = Cross(worldUp, f);  // unit length: up and f are perpendicular unit vectors
    const Vec3 sideways = r * Dot(d, r);
    const Vec3 rest = d - sideways;
    if (rest.Length() <= zeroLength) return {sideways, {}};
    if (Dot(rest, worldUp) <= 0) f = -f;
    return {sideways, f * rest.Length()};
}

}  // namespace kelvo
