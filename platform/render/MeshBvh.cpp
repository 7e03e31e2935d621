#include "platform/render/MeshBvh.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <limits>

namespace kelvo {
namespace {

constexpr std::uint32_t leafSize = 4;
constexpr int binCount = 16;
constexpr int maxDepth = 100;  // deeper nodes become leaves; traversal stacks hold this many
constexpr float infinity = std::numeric_limits<float>::infinity();

struct Box {
    Vec3 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    Vec3 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    void Grow(Vec3 p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    void Grow(const Box& b) {
        if (b.min.x <= b.max.x) Grow(b.min), Grow(b.max);
    }
    float HalfArea() const {
        if (min.x > max.x) return 0;
        const Vec3 e = max - min;
        return e.x * e.y + e.y * e.z + e.z * e.x;
    }
};

float Axis(Vec3 v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

Box TriangleBox(Vec3 p0, Vec3 e1, Vec3 e2) {
    Box b;
    b.Grow(p0), b.Grow(p0 + e1), b.Grow(p0 + e2);
    return b;
}

// The largest coordinate of a box, at least 0.001.
float Magnitude(const Box& all) {
    if (all.min.x > all.max.x) return 1e-3f;
    return std::max({std::fabs(all.min.x), std::fabs(all.min.y), std::fabs(all.min.z), std::fabs(all.max.x),
                     std::fabs(all.max.y), std::fabs(all.max.z), 1e-3f});
}

// The ray with what the box tests need. Axes along which it hardly moves are tested by
// position, so that no 0 x infinity ever enters a test. Every box is widened by `pad`: more
// than the rounding of a hit point, which grows with the size of the coordinates involved (the
// mesh's and the origin's), so that a triangle lying flat in a box face is hit where its own
// test puts the hit.
struct RayData {
    Vec3 origin, direction;
    float o[3], inv[3];
    bool flat[3];
    float pad;
    RayData(Vec3 from, Vec3 along, float meshMagnitude) : origin(from), direction(along) {
        const float d[3] = {along.x, along.y, along.z};
        o[0] = from.x, o[1] = from.y, o[2] = from.z;
        for (int a = 0; a < 3; ++a) {
            flat[a] = std::fabs(d[a]) < 1e-30f;
            inv[a] = flat[a] ? 0.0f : 1.0f / d[a];
        }
        pad = 1.2e-5f * meshMagnitude + 2e-6f * std::max({std::fabs(from.x), std::fabs(from.y), std::fabs(from.z)});
    }
};

// Narrows [tmin, tmax] to the part of the ray inside the widened box; false when nothing is
// left. Each bound only grows with the box, so a box inside another never gives a wider
// interval: a node is never pruned where one of its triangles would accept a hit.
inline bool ClipToBox(const RayData& r, const float lo[3], const float hi[3], float& tmin, float& tmax) {
    for (int a = 0; a < 3; ++a) {
        const float low = lo[a] - r.pad, high = hi[a] + r.pad;
        if (r.flat[a]) {
            if (r.o[a] < low || r.o[a] > high) return false;
            continue;
        }
        float t1 = (low - r.o[a]) * r.inv[a], t2 = (high - r.o[a]) * r.inv[a];
        if (t1 > t2) std::swap(t1, t2);
        tmin = std::max(tmin, t1);
        tmax = std::min(tmax, t2);
    }
    return tmin <= tmax;
}

// Moeller-Trumbore; both faces. Sets the distance and the second and third barycentric weights.
inline bool Intersect(Vec3 p0, Vec3 e1, Vec3 e2, Vec3 origin, Vec3 direction, float& t, float& u, float& v) {
    const Vec3 p = Cross(direction, e2);
    const float det = Dot(e1, p);
    if (std::fabs(det) < 1e-20f) return false;
    const float inv = 1.0f / det;
    const Vec3 s = origin - p0;
    u = Dot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    const Vec3 q = Cross(s, e1);
    v = Dot(direction, q) * inv;
    if (v < 0 || u + v > 1) return false;
    t = Dot(e2, q) * inv;
    return true;
}

// The nearest accepted hit so far. A hit counts only where the ray runs inside the triangle's
// (widened) box: for a ray nearly in the triangle's plane the test above can answer a distance
// far from the triangle, and the hierarchy, which prunes by boxes, must never miss a hit that
// testing every triangle accepts.
struct Best {
    explicit Best(float maxDistance) : distance(maxDistance) {}
    float distance;
    int index = INT_MAX;
    float u = 0, v = 0;
    Vec3 e1, e2;

    void Consider(Vec3 p0, Vec3 te1, Vec3 te2, int triangle, const RayData& ray) {
        float t, bu, bv;
        if (!Intersect(p0, te1, te2, ray.origin, ray.direction, t, bu, bv) || t < 0) return;
        if (t > distance || (t == distance && triangle >= index)) return;
        const Box b = TriangleBox(p0, te1, te2);
        const float lo[3] = {b.min.x, b.min.y, b.min.z}, hi[3] = {b.max.x, b.max.y, b.max.z};
        float tmin = 0, tmax = distance;
        if (!ClipToBox(ray, lo, hi, tmin, tmax) || t < tmin || t > tmax) return;
        distance = t, index = triangle, u = bu, v = bv, e1 = te1, e2 = te2;
    }
    std::optional<MeshHit> Result() const {
        if (index == INT_MAX) return std::nullopt;
        return MeshHit{distance, index, {1 - u - v, u, v}, Cross(e1, e2).Normalized()};
    }
};

// Calls fn(p0, e1, e2, index) for every triangle of every sub-mesh, in order.
template <class Fn>
void ForEachTriangle(const Mesh& mesh, Fn&& fn) {
    const auto& v = mesh.Vertices();
    int index = 0;
    for (std::size_t s = 0; s < mesh.SubMeshCount(); ++s) {
        const auto& tris = mesh.Triangles(s);
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3, ++index) {
            const Vec3 a = v[static_cast<std::size_t>(tris[t])];
            fn(a, v[static_cast<std::size_t>(tris[t + 1])] - a, v[static_cast<std::size_t>(tris[t + 2])] - a, index);
        }
    }
}

}  // namespace

MeshBvh::MeshBvh(const Mesh& mesh) {
    std::vector<Vec3> centroids;
    ForEachTriangle(mesh, [&](Vec3 p0, Vec3 e1, Vec3 e2, int index) {
        triangles.push_back({p0, e1, e2, index});
        centroids.push_back(p0 + (e1 + e2) / 3.0f);
    });
    if (!triangles.empty()) Build(centroids);
}

void MeshBvh::Build(std::vector<Vec3>& centroids) {
    struct Work {
        std::uint32_t node;
        int depth;
    };
    auto triangleBox = [&](const Triangle& t) { return TriangleBox(t.p0, t.e1, t.e2); };
    nodes.reserve(2 * triangles.size() / leafSize + 1);
    nodes.push_back({{}, 0, {}, static_cast<std::uint32_t>(triangles.size())});
    std::vector<Work> work{{0, 0}};
    while (!work.empty()) {
        const Work item = work.back();
        work.pop_back();
        const std::uint32_t first = nodes[item.node].first, count = nodes[item.node].count;
        Box bounds, centres;
        for (std::uint32_t i = first; i < first + count; ++i) {
            bounds.Grow(triangleBox(triangles[i]));
            centres.Grow(centroids[i]);
        }
        if (item.node == 0) magnitude = Magnitude(bounds);
        Node& node = nodes[item.node];
        node.min[0] = bounds.min.x, node.min[1] = bounds.min.y, node.min[2] = bounds.min.z;
        node.max[0] = bounds.max.x, node.max[1] = bounds.max.y, node.max[2] = bounds.max.z;
        if (count <= leafSize || item.depth >= maxDepth) continue;

        // Binned surface-area split over the centroids.
        float bestCost = std::numeric_limits<float>::max();
        int bestAxis = -1, bestSplit = 0;
        for (int axis = 0; axis < 3; ++axis) {
            const float lo = Axis(centres.min, axis), extent = Axis(centres.max, axis) - lo;
            if (extent <= 0) continue;
            std::array<Box, binCount> boxes;
            std::array<std::uint32_t, binCount> counts{};
            for (std::uint32_t i = first; i < first + count; ++i) {
                const int bin = std::min(binCount - 1, static_cast<int>((Axis(centroids[i], axis) - lo) / extent * binCount));
                boxes[static_cast<std::size_t>(bin)].Grow(triangleBox(triangles[i]));
                ++counts[static_cast<std::size_t>(bin)];
            }
            std::array<float, binCount> rightCost{};
            Box right;
            std::uint32_t rightCount = 0;
            for (int b = binCount - 1; b > 0; --b) {
                right.Grow(boxes[static_cast<std::size_t>(b)]);
                rightCount += counts[static_cast<std::size_t>(b)];
                rightCost[static_cast<std::size_t>(b)] = right.HalfArea() * static_cast<float>(rightCount);
            }
            Box left;
            std::uint32_t leftCount = 0;
            for (int b = 0; b < binCount - 1; ++b) {
                left.Grow(boxes[static_cast<std::size_t>(b)]);
                leftCount += counts[static_cast<std::size_t>(b)];
                if (leftCount == 0 || leftCount == count) continue;
                const float cost = left.HalfArea() * static_cast<float>(leftCount) + rightCost[static_cast<std::size_t>(b + 1)];
                if (cost < bestCost) bestCost = cost, bestAxis = axis, bestSplit = b + 1;
            }
        }
        if (bestAxis < 0) continue;  // every centroid in one point: a leaf
        if (bestCost >= bounds.HalfArea() * static_cast<float>(count) && count <= 4 * leafSize) continue;

        const float lo = Axis(centres.min, bestAxis), extent = Axis(centres.max, bestAxis) - lo;
        std::uint32_t i = first, j = first + count;
        while (i < j) {
            const int bin = std::min(binCount - 1, static_cast<int>((Axis(centroids[i], bestAxis) - lo) / extent * binCount));
            if (bin < bestSplit) {
                ++i;
            } else {
                --j;
                std::swap(triangles[i], triangles[j]);
                std::swap(centroids[i], centroids[j]);
            }
        }
        const auto left = static_cast<std::uint32_t>(nodes.size());
        nodes.push_back({{}, first, {}, i - first});
        nodes.push_back({{}, i, {}, first + count - i});
        nodes[item.node].first = left;
        nodes[item.node].count = 0;
        work.push_back({left, item.depth + 1});
        work.push_back({left + 1, item.depth + 1});
    }
}

std::optional<MeshHit> MeshBvh::Raycast(Vec3 origin, Vec3 direction, float maxDistance) const {
    if (nodes.empty() || !(maxDistance >= 0)) return std::nullopt;
    const RayData ray(origin, direction, magnitude);
    Best best(maxDistance);
    // Entry distance of the ray into a node's box, or infinity when it misses within the best.
    auto enter = [&](const Node& n) {
        float tmin = 0, tmax = best.distance;
        return ClipToBox(ray, n.min, n.max, tmin, tmax) ? tmin : infinity;
    };
    std::uint32_t stack[maxDepth + 2];
    int top = 0;
    if (enter(nodes[0]) == infinity) return std::nullopt;
    std::uint32_t current = 0;
    while (true) {
        const Node& n = nodes[current];
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const Triangle& t = triangles[i];
                best.Consider(t.p0, t.e1, t.e2, t.index, ray);
            }
        } else {
            std::uint32_t near = n.first, far = n.first + 1;
            float tNear = enter(nodes[near]), tFar = enter(nodes[far]);
            if (tFar < tNear) std::swap(near, far), std::swap(tNear, tFar);
            if (tNear != infinity) {
                if (tFar != infinity) stack[top++] = far;
                current = near;
                continue;
            }
        }
        // Pop the next node that can still hold a nearer hit.
        bool found = false;
        while (top > 0) {
            current = stack[--top];
            if (enter(nodes[current]) != infinity) {
                found = true;
                break;
            }
        }
        if (!found) break;
    }
    return best.Result();
}

std::optional<MeshHit> RaycastTriangles(const Mesh& mesh, Vec3 origin, Vec3 direction, float maxDistance) {
    if (!(maxDistance >= 0)) return std::nullopt;
    Box all;
    ForEachTriangle(mesh, [&](Vec3 p0, Vec3 e1, Vec3 e2, int) { all.Grow(TriangleBox(p0, e1, e2)); });
    const RayData ray(origin, direction, Magnitude(all));
    Best best(maxDistance);
    ForEachTriangle(mesh, [&](Vec3 p0, Vec3 e1, Vec3 e2, int index) { best.Consider(p0, e1, e2, index, ray); });
    return best.Result();
}

}  // namespace kelvo
