/*
 * Builds a camera's projection and view matrices and follows the same projection backwards, from a
 * screen point to a ray and on to a canvas's plane. RayThrough divides by the entries
 * ProjectionFor returns, so a change to the projection, such as the picture's zoom, also moves the
 * rays.
 */
#include "platform/window/CameraView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvo {

namespace {

Mat4 Perspective(float fovDegrees, float aspect, float nearPlane, float farPlane) {
    // The field of view is the full vertical angle; dividing by 360 instead of 180 halves it. 90
    // degrees gives 1 / tan(45°) = 1.
    const float f = 1.0f / std::tan(fovDegrees * std::numbers::pi_v<float> / 360.0f);
    Mat4 p;
    p.At(0, 0) = f / aspect;
    p.At(1, 1) = f;
    p.At(2, 2) = (farPlane + nearPlane) / (nearPlane - farPlane);
    p.At(2, 3) = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    p.At(3, 2) = -1;
    p.At(3, 3) = 0;
    return p;
}

Mat4 Orthographic(float halfHeight, float aspect, float nearPlane, float farPlane) {
    Mat4 p;
    p.At(0, 0) = 1 / (halfHeight * aspect);
    p.At(1, 1) = 1 / halfHeight;
    p.At(2, 2) = -2 / (farPlane - nearPlane);
    p.At(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    return p;
}

// Drops the scale, so that a scaled camera or parent does not stretch the view or the rays.
Mat4 Rigid(const Mat4& world) { return Mat4::TRS(world.Translation(), world.Rotation(), {1, 1, 1}); }

}  // namespace

Mat4 ProjectionFor(const Camera& camera, float aspect) {
    if (camera.orthographic)
        return Orthographic(camera.orthographicSize, aspect, camera.nearClipPlane, camera.farClipPlane);
    Mat4 projection = Perspective(camera.fieldOfView, aspect, camera.nearClipPlane, camera.farClipPlane);
    const Texture* picture = camera.backgroundTexture.get();
    if (picture && picture->width > 0 && picture->height > 0) {
        // A view of aspect 2 over a square picture zooms by 2; a view narrower than the picture
        // keeps 1. Both axes take the same factor, which preserves proportions.
        const float zoom = std::max(1.0f, aspect * static_cast<float>(picture->height) / static_cast<float>(picture->width));
        projection.At(0, 0) *= zoom;
        projection.At(1, 1) *= zoom;
    }
    return projection;
}

Mat4 ViewMatrix(const Mat4& cameraWorld) {
    Mat4 flip;
    flip.At(2, 2) = -1;
    return flip * Rigid(cameraWorld).Inverse();
}

Ray RayThrough(const Camera& camera, const Mat4& cameraWorld, float aspect, Vec2 viewPoint) {
    const Mat4 projection = ProjectionFor(camera, aspect);
    // Undoes the projection: an offset at depth 1 for a perspective camera, or a distance in world
    // units for an orthographic one, whose rays are parallel and differ in origin.
    const Vec3 across{viewPoint.x / projection.At(0, 0), viewPoint.y / projection.At(1, 1), 0};
    const Mat4 rigid = Rigid(cameraWorld);
    if (camera.orthographic) return {rigid.MultiplyPoint(across), rigid.MultiplyVector({0, 0, 1})};
    return {rigid.MultiplyPoint({0, 0, 0}), rigid.MultiplyVector({across.x, across.y, 1})};
}

std::optional<Vec2> ScreenPointOnCanvas(Engine& engine, const Element& canvas, Vec2 screenPoint) {
    const Screen& screen = engine.GetScreen();
    const Scene* scene = canvas.GetScene();
    if (!scene || screen.width <= 0 || screen.height <= 0) return std::nullopt;
    const Element* viewer = nullptr;
    scene->ForEachElement([&](const Element& e) {
        const auto* camera = e.GetComponent<Camera>();
        // The walk goes on after a match, so the test on viewer keeps the first camera.
        if (!viewer && camera && camera->IsEnabled() && !camera->targetTexture && e.ActiveInHierarchy()) viewer = &e;
    });
    if (!viewer) return std::nullopt;
    const float width = static_cast<float>(screen.width), height = static_cast<float>(screen.height);
    const Ray ray = RayThrough(*viewer->GetComponent<Camera>(), viewer->LocalToWorld(), width / height,
                               {2 * screenPoint.x / width - 1, 2 * screenPoint.y / height - 1});
    // origin + t direction = corner + a across + b up, solved by Cramer's rule.
    const Mat4 world = canvas.LocalToWorld();
    const Vec3 across = world.MultiplyVector({1, 0, 0}), up = world.MultiplyVector({0, 1, 0});
    const Vec3 back = ray.direction * -1.0f, offset = ray.origin - world.MultiplyPoint({0, 0, 0});
    const float det = Dot(across, Cross(up, back));
    // The ray runs along the plane, or the canvas is scaled to nothing.
    if (std::fabs(det) < 1e-9f) return std::nullopt;
    const float a = Dot(offset, Cross(up, back)) / det;
    const float b = Dot(across, Cross(offset, back)) / det;
    const float t = Dot(across, Cross(up, offset)) / det;
    // The plane is met behind the ray's origin.
    if (t <= 0) return std::nullopt;
    const ScreenRectangle frame = canvas.ScreenRect();
    // The unit square is centred on the canvas's origin, so a = 0 is the middle of the frame. Hits
    // beyond the square give points outside the frame.
    return Vec2{frame.x + (a + 0.5f) * frame.width, frame.y + (b + 0.5f) * frame.height};
}

}  // namespace kelvo
