#pragma once
// A decoded mesh: per-vertex lists in the engine's coordinates and its triangle lists, one per
// material number (sub-meshes) or a single one. Plain data; the engine side builds meshes from it.
#include <string>
#include <vector>

#include "platform/core/Math.h"

namespace Brenn::Quill {

struct Submeshes {
    std::vector<int> triangles;
};

struct KFbxMesh {
    std::string id;    // the worker's record number as decimal text
    std::string name;  // not set by the decoder
    std::vector<kelvo::Vec3> vertices;
    std::vector<kelvo::Vec3> normals;    // per vertex, or empty
    std::vector<kelvo::Vec2> uvs;        // per vertex, or empty
    std::vector<int> triangles;          // only when hasSubmeshes is false
    std::vector<int> materials;          // not set by the builders
    std::vector<kelvo::Vec4> tangents;   // per vertex, or empty
    std::vector<Submeshes> submeshes;
    bool hasSubmeshes = false;           // submeshes is set (it may still be empty of triangles)

    bool IsEmpty() const { return vertices.empty(); }
};

}  // namespace Brenn::Quill
