#pragma once
// A triangle mesh: per-vertex positions, normals, texture coordinates and tangents, one index
// list per sub-mesh (each drawn with the renderer's material slot of the same number) and its
// bounds. Per-vertex lists must match the vertex count and indices must name existing vertices;
// a setter refuses anything else and leaves the mesh as it was.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Bounds.h"

namespace kelvo {

class Mesh {
public:
    std::string name;

    std::size_t VertexCount() const { return vertices.size(); }
    const std::vector<Vec3>& Vertices() const { return vertices; }
    const std::vector<Vec3>& Normals() const { return normals; }
    const std::vector<Vec2>& UV() const { return uv; }
    const std::vector<Vec4>& Tangents() const { return tangents; }

    // New positions drop every per-vertex list and index list that no longer fits them.
    void SetVertices(std::vector<Vec3> vertices);
    bool SetNormals(std::vector<Vec3> normals);
    bool SetUV(std::vector<Vec2> uv);
    bool SetTangents(std::vector<Vec4> tangents);

    std::size_t SubMeshCount() const { return submeshes.size(); }
    // Grows with empty index lists or drops the last ones.
    void SetSubMeshCount(std::size_t count);
    // Index list of sub-mesh `submesh` (< SubMeshCount): whole triangles of existing vertices.
    bool SetTriangles(std::vector<int> triangles, std::size_t submesh = 0);
    const std::vector<int>& Triangles(std::size_t submesh) const;
    // Triangles over every sub-mesh.
    std::size_t TriangleCount() const;

    const Bounds& GetBounds() const { return bounds; }
    void RecalculateBounds();
    // Smooth normals: each vertex takes the normalised sum of the area-weighted face normals of
    // the triangles that use it (faces are clockwise seen from the front, as the engine draws).
    void RecalculateNormals();
    // Tangents from positions, normals and texture coordinates; w is the handedness, +1 or -1.
    // Needs normals and texture coordinates; without them the tangents are cleared.
    void RecalculateTangents();

    void Clear();

    // Takes a value never used before (by any mesh) whenever the positions or the triangles
    // change, so it tells whether something built from the geometry is still current.
    std::uint64_t GeometryRevision() const { return geometryRevision; }

private:
    void GeometryChanged();

    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<Vec2> uv;
    std::vector<Vec4> tangents;
    std::vector<std::vector<int>> submeshes;
    Bounds bounds;
    std::uint64_t geometryRevision = 0;
};

using MeshPtr = std::shared_ptr<Mesh>;

}  // namespace kelvo
