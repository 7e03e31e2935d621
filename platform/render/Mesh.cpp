#include "platform/render/Mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace kelvo {

namespace {

bool IndicesFit(const std::vector<int>& triangles, std::size_t vertexCount) {
    if (triangles.size() % 3 != 0) return false;
    return std::all_of(triangles.begin(), triangles.end(),
                       [vertexCount](int i) { return i >= 0 && static_cast<std::size_t>(i) < vertexCount; });
}

std::atomic<std::uint64_t> lastGeometryRevision{0};

}  // namespace

void Mesh::GeometryChanged() { geometryRevision_ = ++lastGeometryRevision; }

void Mesh::SetVertices(std::vector<Vec3> vertices) {
    vertices_ = std::move(vertices);
    const std::size_t n = vertices_.size();
    if (normals_.size() != n) normals_.clear();
    if (uv_.size() != n) uv_.clear();
    if (tangents_.size() != n) tangents_.clear();
    for (auto& list : submeshes_)
        if (!IndicesFit(list, n)) list.clear();
    GeometryChanged();
}

bool Mesh::SetNormals(std::vector<Vec3> normals) {
    if (!normals.empty() && normals.size() != vertices_.size()) return false;
    normals_ = std::move(normals);
    return true;
}

bool Mesh::SetUV(std::vector<Vec2> uv) {
    if (!uv.empty() && uv.size() != vertices_.size()) return false;
    uv_ = std::move(uv);
    return true;
}

bool Mesh::SetTangents(std::vector<Vec4> tangents) {
    if (!tangents.empty() && tangents.size() != vertices_.size()) return false;
    tangents_ = std::move(tangents);
    return true;
}

void Mesh::SetSubMeshCount(std::size_t count) {
    submeshes_.resize(count);
    GeometryChanged();
}

bool Mesh::SetTriangles(std::vector<int> triangles, std::size_t submesh) {
    if (submesh >= submeshes_.size() || !IndicesFit(triangles, vertices_.size())) return false;
    submeshes_[submesh] = std::move(triangles);
    GeometryChanged();
    return true;
}

const std::vector<int>& Mesh::Triangles(std::size_t submesh) const {
    static const std::vector<int> none;
    return submesh < submeshes_.size() ? submeshes_[submesh] : none;
}

std::size_t Mesh::TriangleCount() const {
    std::size_t count = 0;
    for (const auto& list : submeshes_) count += list.size() / 3;
    return count;
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    Vec3 lo = vertices_.front(), hi = vertices_.front();
    for (const Vec3& v : vertices_) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    bounds_.SetMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
    std::vector<Vec3> sums(vertices_.size());
    for (const auto& list : submeshes_)
        for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
            const auto a = static_cast<std::size_t>(list[t]);
            const auto b = static_cast<std::size_t>(list[t + 1]);
            const auto c = static_cast<std::size_t>(list[t + 2]);
            // Clockwise corners in a left-handed frame: (b - a) x (c - a) points to the viewer.
            Vec3 face = Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
            sums[a] += face;
            sums[b] += face;
            sums[c] += face;
        }
    for (Vec3& n : sums) n = n.Normalized();
    normals_ = std::move(sums);
}

void Mesh::RecalculateTangents() {
    const std::size_t n = vertices_.size();
    if (normals_.size() != n || uv_.size() != n) {
        tangents_.clear();
        return;
    }
    std::vector<Vec3> sdir(n), tdir(n);
    for (const auto& list : submeshes_)
        for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
            const std::size_t i[3] = {static_cast<std::size_t>(list[t]), static_cast<std::size_t>(list[t + 1]),
                                      static_cast<std::size_t>(list[t + 2])};
            Vec3 e1 = vertices_[i[1]] - vertices_[i[0]], e2 = vertices_[i[2]] - vertices_[i[0]];
            Vec2 w1 = uv_[i[1]] - uv_[i[0]], w2 = uv_[i[2]] - uv_[i[0]];
            float det = w1.x * w2.y - w2.x * w1.y;
            if (std::fabs(det) < 1e-12f) continue;  // degenerate mapping adds nothing
            float r = 1.0f / det;
            Vec3 s = (e1 * w2.y - e2 * w1.y) * r;
            Vec3 u = (e2 * w1.x - e1 * w2.x) * r;
            for (std::size_t k : i) {
                sdir[k] += s;
                tdir[k] += u;
            }
        }
    tangents_.assign(n, Vec4{1, 0, 0, 1});
    for (std::size_t a = 0; a < n; ++a) {
        Vec3 normal = normals_[a].Normalized();
        Vec3 s = (sdir[a] - normal * Dot(normal, sdir[a])).Normalized();
        if (s == Vec3{}) continue;  // no usable mapping around this vertex
        float w = Dot(Cross(normal, s), tdir[a]) < 0 ? -1.0f : 1.0f;
        tangents_[a] = {s.x, s.y, s.z, w};
    }
}

void Mesh::Clear() {
    vertices_.clear();
    normals_.clear();
    uv_.clear();
    tangents_.clear();
    submeshes_.clear();
    bounds_ = {};
    GeometryChanged();
}

}  // namespace kelvo
