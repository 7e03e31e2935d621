#pragma once
// A bounding volume hierarchy over a mesh's triangles (every sub-mesh, in order), for ray casts
// in the mesh's own space: binned surface-area splits, leaves of a few triangles. Built once from
// the mesh as it is, with its own copy of the triangles. Triangles are hit from both sides.
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/Mesh.h"

namespace kelvo {

struct MeshHit {
    float distance = 0;  // along the ray, in units of its direction
    int triangleIndex = 0;  // over every sub-mesh, in order
    Vec3 barycentric;    // weights of the triangle's first, second and third vertex
    Vec3 normal;         // the face's unit normal, front side: Cross(v1 - v0, v2 - v0)
};

class MeshBvh {
public:
    explicit MeshBvh(const Mesh& mesh);

    // The nearest hit with 0 <= distance <= maxDistance; of equally near triangles the one with
    // the lowest index. A ray running almost in a triangle's plane hits it only where the
    // distance found lies within the triangle's bounding box, widened by about a 100000th of
    // the size of the coordinates.
    std::optional<MeshHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance) const;

    std::size_t TriangleCount() const { return triangles.size(); }
    std::size_t NodeCount() const { return nodes.size(); }

private:
    struct Node {
        float min[3];
        std::uint32_t first;  // a leaf's first triangle, or an inner node's left child
        float max[3];
        std::uint32_t count;  // triangles of a leaf; 0 for an inner node (right child = first + 1)
    };
    struct Triangle {
        Vec3 p0, e1, e2;
        int index;
    };

    void Build(std::vector<Vec3>& centroids);

    std::vector<Node> nodes;
    std::vector<Triangle> triangles;
    float magnitude = 0;  // the largest coordinate of any triangle
};

// The same answer by testing every triangle; for meshes cast against once, and for checking.
std::optional<MeshHit> RaycastTriangles(const Mesh& mesh, Vec3 origin, Vec3 direction, float maxDistance);

}  // namespace kelvo
