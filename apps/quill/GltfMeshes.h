#pragma once
// An engine mesh's data in a glTF buffer: positions, unit normals, texture coordinates and
// tangents in glTF's space, and the indices of each non-empty sub-mesh (unsigned short when they
// fit), laid out as one part of the buffer whose bytes are made when the buffer is written.
#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/quill/GltfDocument.h"
#include "platform/render/Mesh.h"

namespace Brenn::Quill {

struct GltfMeshAccessors {
    nlohmann::json attributes;  // POSITION, and NORMAL, TEXCOORD_0 and TANGENT where the mesh has them
    struct Indices {
        std::size_t subMesh = 0;
        int accessor = 0;
    };
    std::vector<Indices> indices;  // one per non-empty sub-mesh, in order
};

// Adds the buffer part and the accessors of `mesh`, which has vertices and triangles. The part
// keeps the mesh, and reads it again when the buffer is written.
GltfMeshAccessors AddMeshAccessors(GltfDocument& document, const kelvo::MeshPtr& mesh);

}  // namespace Brenn::Quill
