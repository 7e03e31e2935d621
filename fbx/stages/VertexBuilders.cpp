// The vertex builders of the geometry worker: every control point takes the values of its first
// corner, and a corner whose values differ gets a vertex of its own, up to the vertex budget.
#include <algorithm>
#include <cmath>

#include "fbx/stages/QuillGeometries.h"

namespace Brenn::Quill {

using kelvo::Vec2;
using kelvo::Vec3;
using kelvo::Vec4;

namespace {

// The engine's vector equality: the squared length of the difference below 1e-10.
constexpr float EqualEpsilon = 9.99999944e-11f;
bool Equal(Vec3 a, Vec3 b) {
    Vec3 d = a - b;
    return Dot(d, d) < EqualEpsilon;
}
bool Equal(Vec2 a, Vec2 b) {
    Vec2 d = a - b;
    return d.x * d.x + d.y * d.y < EqualEpsilon;
}

// First corner of every control point 0 .. count-1, -1 where no corner uses it: one pass over T
// instead of a search per control point.
std::vector<int> FirstCorners(const std::vector<int>& T, std::size_t count) {
    std::vector<int> first(count, -1);
    for (std::size_t p = 0; p < T.size(); ++p) {
        auto v = static_cast<std::size_t>(T[p]);
        if (v < count && first[v] < 0) first[v] = static_cast<int>(p);
    }
    return first;
}

template <class V>
V At(const std::vector<V>& list, std::size_t index) {
    return index < list.size() ? list[index] : V{};
}

// Per-control-point values taken from each point's first corner. New vertices are appended after
// every control point, so their numbers are positions in P even when some point has no corner.
template <class V>
std::vector<V> FromFirstCorners(const std::vector<int>& first, const std::vector<V>& corners, int unusedCorner) {
    std::vector<V> values;
    values.reserve(first.size());
    for (int k : first) values.push_back(At(corners, static_cast<std::size_t>(k < 0 ? unusedCorner : k)));
    return values;
}

}  // namespace

KFbxMesh QuillGeometries::ProcessingByNormals(std::vector<Vec3>& P, std::vector<int>& T, const std::vector<Vec3>& N,
                                              const std::vector<Vec2>& U, const std::vector<int>& M) const {
    std::vector<int> first = FirstCorners(T, P.size());
    std::vector<Vec3> VN = FromFirstCorners(first, N, 0);
    std::vector<Vec2> VU = FromFirstCorners(first, U, 0);
    if (setting->meshes.meshMethode == ImportMethode::Host) {
        for (std::size_t p = 0; p < T.size() && P.size() <= VertexBudget; ++p) {
            auto v = static_cast<std::size_t>(T[p]);
            Vec3 n = At(N, p);
            Vec2 u = At(U, p);
            if (Equal(n, VN[v]) && Equal(u, VU[v])) continue;
            T[p] = static_cast<int>(P.size());
            P.push_back(P[v]);
            VN.push_back(n);
            VU.push_back(u);
        }
    }
    KFbxMesh mesh;
    if (setting->textures.normalmaps && P.size() == VU.size()) mesh.tangents = GetTangents(P, T, VN, VU);
    mesh.submeshes = GetSubmeshes(T, M);
    mesh.hasSubmeshes = true;
    mesh.vertices = std::move(P);
    mesh.normals = std::move(VN);
    mesh.uvs = std::move(VU);
    return mesh;
}

KFbxMesh QuillGeometries::ProcessingByNormals(std::vector<Vec3>& P, std::vector<int>& T,
                                              const std::vector<Vec3>& N) const {
    std::vector<int> first = FirstCorners(T, P.size());
    std::vector<Vec3> VN = FromFirstCorners(first, N, 0);
    for (std::size_t p = 0; p < T.size() && P.size() <= VertexBudget; ++p) {
        auto v = static_cast<std::size_t>(T[p]);
        Vec3 n = At(N, p);
        if (Equal(n, VN[v])) continue;
        T[p] = static_cast<int>(P.size());
        P.push_back(P[v]);
        VN.push_back(n);
    }
    KFbxMesh mesh;
    if (setting->textures.normalmaps && P.size() == VN.size()) mesh.tangents = GetTangents(P, T, VN);
    mesh.triangles = std::move(T);
    mesh.vertices = std::move(P);
    mesh.normals = std::move(VN);
    return mesh;
}

KFbxMesh QuillGeometries::ProcessingByUVs(std::vector<Vec3>& P, std::vector<int>& T, std::vector<Vec3>& N,
                                          const std::vector<Vec2>& U, const std::vector<int>& M) const {
    std::vector<int> first = FirstCorners(T, P.size());
    // A control point that no corner uses takes corner 1, as the first-corner search gives.
    std::vector<Vec2> VU = FromFirstCorners(first, U, 1);
    if (setting->meshes.meshMethode == ImportMethode::Host) {
        for (std::size_t p = 0; p < T.size() && P.size() <= VertexBudget; ++p) {
            auto v = static_cast<std::size_t>(T[p]);
            Vec2 u = At(U, p);
            if (Equal(u, VU[v])) continue;
            T[p] = static_cast<int>(P.size());
            P.push_back(P[v]);
            if (!N.empty()) N.push_back(At(N, v));
            VU.push_back(u);
        }
    }
    KFbxMesh mesh;
    if (setting->textures.normalmaps && P.size() == VU.size() && N.size() == P.size())
        mesh.tangents = GetTangents(P, T, N, VU);
    mesh.submeshes = GetSubmeshes(T, M);
    mesh.hasSubmeshes = true;
    mesh.vertices = std::move(P);
    mesh.normals = std::move(N);
    mesh.uvs = std::move(VU);
    return mesh;
}

KFbxMesh QuillGeometries::ProcessingByUVs(std::vector<Vec3>& P, std::vector<int>& T, std::vector<Vec3>& N,
                                          const std::vector<int>& M) const {
    KFbxMesh mesh;
    if (setting->textures.normalmaps && P.size() == N.size()) mesh.tangents = GetTangents(P, T, N);
    mesh.submeshes = GetSubmeshes(T, M);
    mesh.hasSubmeshes = true;
    mesh.vertices = std::move(P);
    mesh.normals = std::move(N);
    return mesh;
}

std::vector<Vec4> QuillGeometries::GetTangents(const std::vector<Vec3>& P, const std::vector<int>& T,
                                               const std::vector<Vec3>& normals, const std::vector<Vec2>& uvs) {
    std::vector<Vec3> S(P.size()), R(P.size());
    for (std::size_t t = 0; t + 2 < T.size(); t += 3) {
        auto i1 = static_cast<std::size_t>(T[t]), i2 = static_cast<std::size_t>(T[t + 1]),
             i3 = static_cast<std::size_t>(T[t + 2]);
        if (i1 >= P.size() || i2 >= P.size() || i3 >= P.size()) continue;
        Vec3 e1 = P[i2] - P[i1], e2 = P[i3] - P[i1];
        Vec2 w1 = At(uvs, i1), w2 = At(uvs, i2), w3 = At(uvs, i3);
        float s1 = w2.x - w1.x, s2 = w3.x - w1.x, t1 = w2.y - w1.y, t2 = w3.y - w1.y;
        float det = s1 * t2 - s2 * t1;
        // A triangle without texture extent gives no direction (the division would be by zero).
        if (det == 0 || !std::isfinite(det)) continue;
        float r = 1.0f / det;
        Vec3 sdir = (e1 * t2 - e2 * t1) * r;
        Vec3 tdir = (e2 * s1 - e1 * s2) * r;
        S[i1] += sdir, S[i2] += sdir, S[i3] += sdir;
        R[i1] += tdir, R[i2] += tdir, R[i3] += tdir;
    }
    std::vector<Vec4> tangents;
    tangents.reserve(P.size());
    for (std::size_t a = 0; a < P.size(); ++a) {
        Vec3 n = At(normals, a).Normalized();
        Vec3 s = (S[a] - n * Dot(n, S[a])).Normalized();
        if (s == Vec3{}) {
            // No texture direction here (or sums that overflowed): any tangent perpendicular to
            // the normal will do.
            s = Cross(n, std::fabs(n.y) < 0.99f ? Vec3{0, 1, 0} : Vec3{1, 0, 0}).Normalized();
        }
        float w = Dot(Cross(n, s), R[a]) < 0 ? -1.0f : 1.0f;
        tangents.emplace_back(s.x, s.y, s.z, w);
    }
    return tangents;
}

std::vector<Vec4> QuillGeometries::GetTangents(const std::vector<Vec3>& P, const std::vector<int>& T,
                                               const std::vector<Vec3>& normals) {
    return GetTangents(P, T, normals, std::vector<Vec2>(P.size()));
}

std::vector<Submeshes> QuillGeometries::GetSubmeshes(const std::vector<int>& T, const std::vector<int>& M) {
    // A number beyond the limit names no material of any real file; it counts as material 0
    // rather than make a sub-mesh (and a slot, prepared one per frame) for every number below it.
    auto number = [](int m) { return m > MaterialNumberLimit || m < -MaterialNumberLimit ? 0 : m; };
    int g = -1;
    for (int m : M) g = std::max(g, number(m));
    if (M.empty() || g < 0) return {Submeshes{T}};
    std::vector<Submeshes> submeshes(static_cast<std::size_t>(g) + 1);
    const std::size_t triangles = T.size() / 3;
    for (std::size_t k = 0; k < triangles; ++k) {
        // A material list shorter than the triangles leaves the rest on material 0.
        int material = k < M.size() ? number(M[k]) : 0;
        int b = material < 0 ? -material : material;
        if (b > g) continue;
        auto& list = submeshes[static_cast<std::size_t>(b)].triangles;
        list.insert(list.end(), T.begin() + static_cast<std::ptrdiff_t>(3 * k),
                    T.begin() + static_cast<std::ptrdiff_t>(3 * k + 3));
    }
    return submeshes;
}

}  // namespace Brenn::Quill
