#pragma once
// The engine's space is left-handed: x right, y up, z forward, in metres, faces clockwise seen
// from the front, texture rows bottom first (v up). glTF is right-handed: y up, z forward,
// x to the left, faces counter-clockwise, v down. Negating x maps one onto the other without
// mirroring the model; a mirror flips the winding, and tangent handedness with it.
#include "platform/core/Math.h"

namespace Brenn::Quill::GltfSpace {

constexpr kelvo::Vec3 Point(kelvo::Vec3 v) { return {-v.x, v.y, v.z}; }
constexpr kelvo::Vec4 Tangent(kelvo::Vec4 t) { return {-t.x, t.y, t.z, -t.w}; }
constexpr kelvo::Quat Rotation(kelvo::Quat q) { return {q.x, -q.y, -q.z, q.w}; }
constexpr kelvo::Vec2 TexCoord(kelvo::Vec2 uv) { return {uv.x, 1 - uv.y}; }

// A unit quaternion (the identity when there is nothing to normalise).
inline kelvo::Quat Unit(kelvo::Quat q) {
    const float length = std::sqrt(kelvo::Dot(q, q));
    if (!(length > 1e-8f)) return kelvo::Quat::Identity();
    return {q.x / length, q.y / length, q.z / length, q.w / length};
}

}  // namespace Brenn::Quill::GltfSpace
