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

struct Best {
    explicit Best(float maxDistance) : distance(maxDistance) {}
    float distance;
    int index = INT_MAX;
    float u = 0, v = 0;
    Vec3 e1, e2;
    bool Consider(Vec3 p0, Vec3 te1, Vec3 te2, int triangle, Vec3 origin, Vec3 direction) {
        float t, bu, bv;
        if (!Intersect(p0, te1, te2, origin, direction, t, bu, bv) || t < 0) return false;
        if (t > distance || (t == distance && triangle >= index)) return false;
        distance = t, index = triangle, u = bu, v = bv, e1 = te1, e2 = te2;
        return true;
    }
    std::optional<MeshHit> Result() const {
        if (index == INT_MAX) return std::nullopt;
        return MeshHit{distance, index, {1 - u - v, u, v}, Cross(e1, e2).Normalized()};
    }
};

}  // namespace

MeshBvh::MeshBvh(const Mesh& mesh) {
    const auto& v = mesh.Vertices();
    std::vector<Vec3> centroids;
    int index = 0;
    for (std::size_t s = 0; s < mesh.SubMeshCount(); ++s) {
        const auto& tris = mesh.Triangles(s);
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3, ++index) {
            const Vec3 a = v[static_cast<std::size_t>(tris[t])], b = v[static_cast<std::size_t>(tris[t + 1])],
                       c = v[static_cast<std::size_t>(tris[t + 2])];
            triangles_.push_back({a, b - a, c - a, index});
            centroids.push_back((a + b + c) / 3.0f);
        }
    }
    if (!triangles_.empty()) Build(centroids);
}

void MeshBvh::Build(std::vector<Vec3>& centroids) {
    struct Work {
        std::uint32_t node;
        int depth;
    };
    auto triangleBox = [&](const Triangle& t) {
        Box b;
        b.Grow(t.p0), b.Grow(t.p0 + t.e1), b.Grow(t.p0 + t.e2);
        return b;
    };
    nodes_.reserve(2 * triangles_.size() / leafSize + 1);
    nodes_.push_back({{}, 0, {}, static_cast<std::uint32_t>(triangles_.size())});
    std::vector<Work> work{{0, 0}};
    float pad = 0;
    while (!work.empty()) {
        const Work item = work.back();
        work.pop_back();
        const std::uint32_t first = nodes_[item.node].first, count = nodes_[item.node].count;
        Box bounds, centres;
        for (std::uint32_t i = first; i < first + count; ++i) {
            bounds.Grow(triangleBox(triangles_[i]));
            centres.Grow(centroids[i]);
        }
        if (item.node == 0) {
            const Vec3 lo = bounds.min, hi = bounds.max;
            pad = 1e-5f * std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z), std::fabs(hi.x), std::fabs(hi.y),
                                    std::fabs(hi.z), 1e-3f});
        }
        // Padded so that a hit the triangle test accepts on a box face is never culled by rounding.
        Node& node = nodes_[item.node];
        node.min[0] = bounds.min.x - pad, node.min[1] = bounds.min.y - pad, node.min[2] = bounds.min.z - pad;
        node.max[0] = bounds.max.x + pad, node.max[1] = bounds.max.y + pad, node.max[2] = bounds.max.z + pad;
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
                boxes[static_cast<std::size_t>(bin)].Grow(triangleBox(triangles_[i]));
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
                std::swap(triangles_[i], triangles_[j]);
                std::swap(centroids[i], centroids[j]);
            }
        }
        const auto left = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back({{}, first, {}, i - first});
        nodes_.push_back({{}, i, {}, first + count - i});
        nodes_[item.node].first = left;
        nodes_[item.node].count = 0;
        work.push_back({left, item.depth + 1});
        work.push_back({left + 1, item.depth + 1});
    }
}

std::optional<MeshHit> MeshBvh::Raycast(Vec3 origin, Vec3 direction, float maxDistance) const {
    if (nodes_.empty() || !(maxDistance >= 0)) return std::nullopt;
    const float inv[3] = {1.0f / direction.x, 1.0f / direction.y, 1.0f / direction.z};
    const float o[3] = {origin.x, origin.y, origin.z};
    Best best(maxDistance);
    // Entry distance of the ray into a node's box, or infinity when it misses within the best.
    // A NaN from a ray lying in a box face leaves the interval as it was (conservative).
    auto enter = [&](const Node& n) {
        float tmin = 0, tmax = best.distance;
        for (int a = 0; a < 3; ++a) {
            const float t1 = (n.min[a] - o[a]) * inv[a], t2 = (n.max[a] - o[a]) * inv[a];
            tmin = std::max(tmin, std::min(t1, t2));
            tmax = std::min(tmax, std::max(t1, t2));
        }
        return tmin <= tmax ? tmin : std::numeric_limits<float>::infinity();
    };
    std::uint32_t stack[maxDepth + 2];
    int top = 0;
    if (enter(nodes_[0]) == std::numeric_limits<float>::infinity()) return std::nullopt;
    std::uint32_t current = 0;
    while (true) {
        const Node& n = nodes_[current];
        if (n.count > 0) {
            for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
                const Triangle& t = triangles_[i];
                best.Consider(t.p0, t.e1, t.e2, t.index, origin, direction);
            }
        } else {
            std::uint32_t near = n.first, far = n.first + 1;
            float tNear = enter(nodes_[near]), tFar = enter(nodes_[far]);
            if (tFar < tNear) std::swap(near, far), std::swap(tNear, tFar);
            if (tNear != std::numeric_limits<float>::infinity()) {
                if (tFar != std::numeric_limits<float>::infinity()) stack[top++] = far;
                current = near;
                continue;
            }
        }
        // Pop the next node that can still hold a nearer hit.
        bool found = false;
        while (top > 0) {
            current = stack[--top];
            if (enter(nodes_[current]) != std::numeric_limits<float>::infinity()) {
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
    const auto& v = mesh.Vertices();
    Best best(maxDistance);
    int index = 0;
    for (std::size_t s = 0; s < mesh.SubMeshCount(); ++s) {
        const auto& tris = mesh.Triangles(s);
        for (std::size_t t = 0; t + 2 < tris.size(); t += 3, ++index) {
            const Vec3 a = v[static_cast<std::size_t>(tris[t])];
            best.Consider(a, v[static_cast<std::size_t>(tris[t + 1])] - a, v[static_cast<std::size_t>(tris[t + 2])] - a, index,
                          origin, direction);
        }
    }
    return best.Result();
}

}  // namespace kelvo
