/*
 * Holds the mesh's geometry and derives bounds, normals and tangents from it on request. Setters
 * check sizes and indices before storing, which lets the recalculations index vertices without
 * further checks. Positions come first, then the sub-mesh count, then triangles; tangents need
 * normals and texture coordinates. Changes to positions or triangles take a new revision from a
 * counter shared by all meshes.
 */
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

// Starts at 0 and is incremented before use, so revision 0 belongs to meshes whose geometry was
// never set. Being atomic, it gives distinct values even to meshes changed on different threads.
std::atomic<std::uint64_t> lastGeometryRevision{0};

}  // namespace

void Mesh::GeometryChanged() { geometryRevision = ++lastGeometryRevision; }

void Mesh::SetVertices(std::vector<Vec3> newVertices) {
    vertices = std::move(newVertices);
    const std::size_t n = vertices.size();
    // Only the count is compared: normals of a matching size stay even if the positions moved, and
    // the bounds aren't updated either. Call the Recalculate methods when they should follow.
    if (normals.size() != n) normals.clear();
    if (uv.size() != n) uv.clear();
    if (tangents.size() != n) tangents.clear();
    for (auto& list : submeshes)
        if (!IndicesFit(list, n)) list.clear();
    GeometryChanged();
}

// An empty list is accepted and removes the normals. The revision stays, as neither positions nor
// triangles change.
bool Mesh::SetNormals(std::vector<Vec3> newNormals) {
    if (!newNormals.empty() && newNormals.size() != vertices.size()) return false;
    normals = std::move(newNormals);
    return true;
}

bool Mesh::SetUV(std::vector<Vec2> newUv) {
    if (!newUv.empty() && newUv.size() != vertices.size()) return false;
    uv = std::move(newUv);
    return true;
}

bool Mesh::SetTangents(std::vector<Vec4> newTangents) {
    if (!newTangents.empty() && newTangents.size() != vertices.size()) return false;
    tangents = std::move(newTangents);
    return true;
}

void Mesh::SetSubMeshCount(std::size_t count) {
    submeshes.resize(count);
    GeometryChanged();
}

bool Mesh::SetTriangles(std::vector<int> triangles, std::size_t submesh) {
    if (submesh >= submeshes.size() || !IndicesFit(triangles, vertices.size())) return false;
    submeshes[submesh] = std::move(triangles);
    GeometryChanged();
    return true;
}

const std::vector<int>& Mesh::Triangles(std::size_t submesh) const {
    // Gives an out-of-range sub-mesh a lasting empty list to refer to.
    static const std::vector<int> none;
    return submesh < submeshes.size() ? submeshes[submesh] : none;
}

std::size_t Mesh::TriangleCount() const {
    std::size_t count = 0;
    for (const auto& list : submeshes) count += list.size() / 3;
    return count;
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        bounds = {};
        return;
    }
    // Starting from a real vertex keeps the origin out of the box unless the mesh reaches it.
    Vec3 lo = vertices.front(), hi = vertices.front();
    for (const Vec3& v : vertices) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    bounds.SetMinMax(lo, hi);
}

void Mesh::RecalculateNormals() {
    std::vector<Vec3> sums(vertices.size());
    for (const auto& list : submeshes)
        for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
            const auto a = static_cast<std::size_t>(list[t]);
            const auto b = static_cast<std::size_t>(list[t + 1]);
            const auto c = static_cast<std::size_t>(list[t + 2]);
            // Clockwise corners in a left-handed frame: (b - a) x (c - a) points to the viewer.
            Vec3 face = Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
            // The cross product is twice the triangle's area in length, so adding it unnormalised
            // gives larger faces more weight.
            sums[a] += face;
            sums[b] += face;
            sums[c] += face;
        }
    for (Vec3& n : sums) n = n.Normalized();
    normals = std::move(sums);
}

void Mesh::RecalculateTangents() {
    const std::size_t n = vertices.size();
    if (normals.size() != n || uv.size() != n) {
        tangents.clear();
        return;
    }
    std::vector<Vec3> sdir(n), tdir(n);
    for (const auto& list : submeshes)
        for (std::size_t t = 0; t + 2 < list.size(); t += 3) {
            const std::size_t i[3] = {static_cast<std::size_t>(list[t]), static_cast<std::size_t>(list[t + 1]),
                                      static_cast<std::size_t>(list[t + 2])};
            Vec3 e1 = vertices[i[1]] - vertices[i[0]], e2 = vertices[i[2]] - vertices[i[0]];
            Vec2 w1 = uv[i[1]] - uv[i[0]], w2 = uv[i[2]] - uv[i[0]];
            // Twice the signed area in texture space. For corners (0,0), (1,0), (0,1) it is 1, and
            // s and u are simply e1 and e2: the directions in which the two texture coordinates
            // grow.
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
    // The fallback for vertices that the loop below skips.
    tangents.assign(n, Vec4{1, 0, 0, 1});
    for (std::size_t a = 0; a < n; ++a) {
        Vec3 normal = normals[a].Normalized();
        // Removes the part along the normal, so the tangent lies in the surface.
        Vec3 s = (sdir[a] - normal * Dot(normal, sdir[a])).Normalized();
        if (s == Vec3{}) continue;  // no usable mapping around this vertex
        // Negative where the texture is mirrored, so that a bitangent rebuilt from normal, tangent
        // and w points the right way.
        float w = Dot(Cross(normal, s), tdir[a]) < 0 ? -1.0f : 1.0f;
        tangents[a] = {s.x, s.y, s.z, w};
    }
}

void Mesh::Clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    tangents.clear();
    submeshes.clear();
    bounds = {};
    GeometryChanged();
}

}  // namespace kelvo
