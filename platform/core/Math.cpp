/*
 * Implements the rotation and matrix arithmetic behind Quat and Mat4. Two helpers convert between
 * quaternion and 3x3 matrix: EulerAngles and TRS expand a quaternion into a matrix, while
 * LookRotation and Mat4::Rotation build a matrix and convert it back. Degenerate input such as a
 * zero quaternion, a zero forward vector or a singular matrix yields the identity instead of NaN.
 */
#include "platform/core/Math.h"

#include <algorithm>

namespace kelvo {
namespace {

// Row-major 3x3 rotation matrix of a unit quaternion.
void RotationMatrix(const Quat& q, float r[3][3]) {
    // These formulas hold only at unit length, so both callers normalise q first.
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r[0][0] = 1 - 2 * (yy + zz); r[0][1] = 2 * (xy - wz);     r[0][2] = 2 * (xz + wy);
    r[1][0] = 2 * (xy + wz);     r[1][1] = 1 - 2 * (xx + zz); r[1][2] = 2 * (yz - wx);
    r[2][0] = 2 * (xz - wy);     r[2][1] = 2 * (yz + wx);     r[2][2] = 1 - 2 * (xx + yy);
}

// Each branch divides by a component known to be large, which keeps s away from zero; s is four
// times that component. A half turn about Y has the diagonal -1, 1, -1 and trace -1, so the third
// branch runs with s = 4 and gives (0, 1, 0, 0).
Quat FromRotationMatrix(const float r[3][3]) {
    float trace = r[0][0] + r[1][1] + r[2][2];
    Quat q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2;
        q = {(r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s, 0.25f * s};
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        float s = std::sqrt(1.0f + r[0][0] - r[1][1] - r[2][2]) * 2;
        q = {0.25f * s, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s, (r[2][1] - r[1][2]) / s};
    } else if (r[1][1] > r[2][2]) {
        float s = std::sqrt(1.0f + r[1][1] - r[0][0] - r[2][2]) * 2;
        q = {(r[0][1] + r[1][0]) / s, 0.25f * s, (r[1][2] + r[2][1]) / s, (r[0][2] - r[2][0]) / s};
    } else {
        float s = std::sqrt(1.0f + r[2][2] - r[0][0] - r[1][1]) * 2;
        q = {(r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, 0.25f * s, (r[1][0] - r[0][1]) / s};
    }
    return q.Normalized();
}

float WrapDegrees(float d) {
    d = std::fmod(d, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative angle plus 360 can round to exactly 360, which lies outside [0, 360).
    if (d >= 360.0f) d -= 360.0f;
    return d;
}

}  // namespace

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.Normalized();
    // A quaternion stores the half angle: 90 degrees about Y gives (0, 0.7071, 0, 0.7071).
    float h = degrees * Deg2Rad * 0.5f;
    float s = std::sin(h);
    return {n.x * s, n.y * s, n.z * s, std::cos(h)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    float hx = xDeg * Deg2Rad * 0.5f, hy = yDeg * Deg2Rad * 0.5f, hz = zDeg * Deg2Rad * 0.5f;
    Quat qx{std::sin(hx), 0, 0, std::cos(hx)};
    Quat qy{0, std::sin(hy), 0, std::cos(hy)};
    Quat qz{0, 0, std::sin(hz), std::cos(hz)};
    // The rightmost factor acts first. EulerAngles is derived from this order, so the two must
    // change together.
    return qy * qx * qz;
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.Normalized();
    if (f.Length() < 1e-5f) return {};
    Vec3 r = Cross(up, f).Normalized();
    // When up is parallel to forward the cross product vanishes, as when looking straight up with
    // the default up, so Z is used to find a right vector.
    if (r.Length() < 1e-5f) r = Cross(Vec3{0, 0, 1}, f).Normalized();
    Vec3 u = Cross(f, r);
    // The columns are the images of X, Y and Z, so the result turns Z towards forward.
    float m[3][3] = {{r.x, u.x, f.x}, {r.y, u.y, f.y}, {r.z, u.z, f.z}};
    return FromRotationMatrix(m);
}

Vec3 Quat::EulerAngles() const {
    float r[3][3];
    RotationMatrix(Normalized(), r);
    // The matrix is Ry * Rx * Rz, whose [1][2] entry is -sin(x). Rounding can push it just past 1,
    // where asin would return NaN.
    float sx = Clamp(-r[1][2], -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::fabs(sx) < 0.99999f) {
        y = std::atan2(r[0][2], r[2][2]);
        z = std::atan2(r[1][0], r[1][1]);
    } else {
        // Within about 0.26 degrees of x = 90 or -90, Y and Z turn about the same axis and cannot
        // be told apart. Z becomes 0 and Y takes the whole turn: Euler(90, 30, 10) reads back as
        // about (90, 20, 0).
        y = std::atan2(-r[2][0], r[0][0]);
        z = 0;
    }
    return {WrapDegrees(x * Rad2Deg), WrapDegrees(y * Rad2Deg), WrapDegrees(z * Rad2Deg)};
}

Quat Quat::Normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    if (l < 1e-12f) return {};
    return {x / l, y / l, z / l, w / l};
}

Vec3 Quat::operator*(Vec3 v) const {
    Vec3 u{x, y, z};
    // For a unit quaternion this equals q * v * inverse(q) with fewer multiplications. With 90
    // degrees about Y and v = (0, 0, 1), t is (1.414, 0, 0) and the sum is (1, 0, 0).
    Vec3 t = Cross(u, v) * 2.0f;
    return v + t * w + Cross(u, t);
}

float Angle(Quat a, Quat b) {
    // q and -q are the same rotation, hence the absolute value. Differences under about 0.16
    // degrees read as 0.
    float d = std::min(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
    return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * Rad2Deg;
}

Mat4 Mat4::TRS(Vec3 t, Quat q, Vec3 s) {
    float r[3][3];
    RotationMatrix(q.Normalized(), r);
    Mat4 out;
    for (int row = 0; row < 3; ++row) {
        // Scaling the columns applies the scale before the rotation.
        out.At(row, 0) = r[row][0] * s.x;
        out.At(row, 1) = r[row][1] * s.y;
        out.At(row, 2) = r[row][2] * s.z;
    }
    out.At(0, 3) = t.x;
    out.At(1, 3) = t.y;
    out.At(2, 3) = t.z;
    return out;
}

Mat4 Mat4::operator*(const Mat4& o) const {
    Mat4 out;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += At(row, k) * o.At(k, col);
            out.At(row, col) = sum;
        }
    return out;
}

Vec3 Mat4::MultiplyPoint(Vec3 p) const {
    float x = At(0, 0) * p.x + At(0, 1) * p.y + At(0, 2) * p.z + At(0, 3);
    float y = At(1, 0) * p.x + At(1, 1) * p.y + At(1, 2) * p.z + At(1, 3);
    float z = At(2, 0) * p.x + At(2, 1) * p.y + At(2, 2) * p.z + At(2, 3);
    float w = At(3, 0) * p.x + At(3, 1) * p.y + At(3, 2) * p.z + At(3, 3);
    // w stays 1 for matrices built by TRS; the division serves projective ones. A w of 0 returns
    // the point undivided.
    if (w != 0 && w != 1) return {x / w, y / w, z / w};
    return {x, y, z};
}

// Leaves out the fourth column, so directions ignore translation but still take rotation and
// scale.
Vec3 Mat4::MultiplyVector(Vec3 v) const {
    return {At(0, 0) * v.x + At(0, 1) * v.y + At(0, 2) * v.z,
            At(1, 0) * v.x + At(1, 1) * v.y + At(1, 2) * v.z,
            At(2, 0) * v.x + At(2, 1) * v.y + At(2, 2) * v.z};
}

// Column lengths are never negative, so an axis scaled by -2 reads as 2.
Vec3 Mat4::LossyScale() const {
    return {Vec3{At(0, 0), At(1, 0), At(2, 0)}.Length(), Vec3{At(0, 1), At(1, 1), At(2, 1)}.Length(),
            Vec3{At(0, 2), At(1, 2), At(2, 2)}.Length()};
}

Quat Mat4::Rotation() const {
    Vec3 s = LossyScale();
    float r[3][3];
    for (int row = 0; row < 3; ++row) {
        // An axis scaled to zero leaves a zero column instead of a division by zero.
        r[row][0] = s.x > 0 ? At(row, 0) / s.x : 0;
        r[row][1] = s.y > 0 ? At(row, 1) / s.y : 0;
        r[row][2] = s.z > 0 ? At(row, 2) / s.z : 0;
    }
    return FromRotationMatrix(r);
}

// Divides the adjugate by the determinant. Transposing and inverting can be swapped, so the flat
// indices work the same for column-major and row-major storage.
Mat4 Mat4::Inverse() const {
    const float* a = &m[0][0];
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    Mat4 out;
    // A nearly singular matrix gives the identity: a uniform scale of 1e-7 has a determinant of
    // about 1e-21 and ends here.
    if (std::fabs(det) < 1e-20f) return out;
    float* o = &out.m[0][0];
    for (int i = 0; i < 16; ++i) o[i] = inv[i] / det;
    return out;
}

}  // namespace kelvo
