/*
 * Small value types for the engine's geometry, with the short operations inline and the longer
 * ones defined out of line. Default values are neutral: vectors are zero, Color is opaque black,
 * and Quat and Mat4 are the identity. Products of two Quat or two Mat4 values apply the right-hand
 * factor first. Rotating a vector by a Quat, or inverting one, expects unit length, which
 * Normalized restores after drift.
 */
#pragma once
// Vectors, quaternions, colours and matrices with the engine's conventions: a left-handed
// coordinate system, Euler angles in degrees applied Z, then X, then Y.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvo {

inline constexpr float Pi = 3.14159265358979323846f;
inline constexpr float Deg2Rad = Pi / 180.0f;
inline constexpr float Rad2Deg = 180.0f / Pi;

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(float x_, float y_) : x(x_), y(y_) {}
    constexpr Vec2 operator+(Vec2 o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2 operator-(Vec2 o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
    constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
    // Compares exactly, component by component; Approximately is the comparison with a tolerance.
    constexpr bool operator==(const Vec2&) const = default;
    float Length() const { return std::sqrt(x * x + y * y); }
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    constexpr Vec3 operator+(Vec3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(Vec3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vec3& operator+=(Vec3 o) { x += o.x; y += o.y; z += o.z; return *this; }
    Vec3& operator-=(Vec3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    constexpr bool operator==(const Vec3&) const = default;
    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    // The unit vector along this one; zero for a vector too short to give a direction or with a
    // non-finite component. Components large enough that the length overflows are scaled first.
    Vec3 Normalized() const {
        float l = Length();
        // The upper bound sends an overflowed, infinite length on to the scaling below.
        if (l > 1e-5f && l <= std::numeric_limits<float>::max()) return *this / l;
        // Written as a negation so that a NaN length also ends here.
        if (!(l > 1e-5f)) return Vec3{};
        const float m = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
        // An infinite component cannot be scaled down, as infinity divided by infinity is NaN.
        if (!(m <= std::numeric_limits<float>::max())) return Vec3{};
        // For (3e30, 4e30, 0) the squares overflow, so m = 4e30 scales it to (0.75, 1, 0), whose
        // length 1.25 gives (0.6, 0.8, 0).
        const Vec3 scaled = *this / m;
        return scaled / scaled.Length();
    }
    static constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
};

constexpr float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Swapping the arguments flips the sign. Cross(Y, Z) is X, which is why LookRotation takes up,
// then forward, to get the right vector.
constexpr Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Vec4&) const = default;
};

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr bool operator==(const Color&) const = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
};

struct Quat {
    float x = 0, y = 0, z = 0, w = 1;
    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    constexpr bool operator==(const Quat&) const = default;

    static constexpr Quat Identity() { return {}; }
    static Quat AngleAxis(float degrees, Vec3 axis);
    // Rotation by z degrees about Z, then x about X, then y about Y.
    static Quat Euler(float xDeg, float yDeg, float zDeg);
    static Quat Euler(Vec3 deg) { return Euler(deg.x, deg.y, deg.z); }
    static Quat LookRotation(Vec3 forward, Vec3 up = {0, 1, 0});
    // Euler angles in degrees, each in [0, 360), that Euler() turns back into this rotation.
    Vec3 EulerAngles() const;
    // This is the conjugate, which equals the inverse only at unit length.
    Quat Inverse() const { return {-x, -y, -z, w}; }
    Quat Normalized() const;

    // a * b turns by b first and then by a, and swapping them generally gives another rotation.
    constexpr Quat operator*(Quat q) const {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    Vec3 operator*(Vec3 v) const;
};

constexpr float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// Angle in degrees between two rotations.
float Angle(Quat a, Quat b);

// Column-major 4x4 matrix; m[column][row].
struct Mat4 {
    // Each inner brace is a column, so the translation sits in the last one, m[3].
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static Mat4 Identity() { return {}; }
    static Mat4 TRS(Vec3 t, Quat r, Vec3 s);
    // Takes the row first, the reverse of the storage order, so callers can follow the usual row
    // and column notation.
    float& At(int row, int column) { return m[column][row]; }
    float At(int row, int column) const { return m[column][row]; }
    Mat4 operator*(const Mat4& o) const;
    Vec3 MultiplyPoint(Vec3 p) const;
    Vec3 MultiplyVector(Vec3 v) const;
    Vec3 Translation() const { return {m[3][0], m[3][1], m[3][2]}; }
    Quat Rotation() const;
    Vec3 LossyScale() const;
    Mat4 Inverse() const;
};

// Expects lo <= hi. A NaN fails both comparisons and comes back unchanged.
constexpr float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
constexpr float Clamp01(float v) { return Clamp(v, 0.0f, 1.0f); }
// t is clamped, so the result does not run past the ends: Lerp(10, 20, 1.5) is 20.
constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
constexpr Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * Clamp01(t); }
// The tolerance is absolute. Near 1000 neighbouring floats are about 6e-5 apart, so with the
// default eps only equal values pass there.
inline bool Approximately(float a, float b, float eps = 1e-5f) { return std::fabs(a - b) <= eps; }

}  // namespace kelvo
