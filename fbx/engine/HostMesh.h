#pragma once
// Turning a decoded mesh record into an engine mesh, on the frame loop.
#include "fbx/reader/FBXSetting.h"
#include "fbx/stages/KFbxMesh.h"
#include "platform/render/Mesh.h"

namespace Brenn::Quill {

// Meshes above this many positions are built empty.
inline constexpr std::size_t MaximumHostVertices = 64999;

// A new engine mesh from `record`: positions, one index list per sub-mesh (or the single list),
// texture coordinates when there is one per position, normals as the setting asks, tangents when
// normal maps are wanted, bounds. Counts the vertices and triangles in the load statistics.
kelvo::MeshPtr ToHostMesh(const KFbxMesh& record, const FBXSetting& setting);
// The same, moving the record's lists into the mesh instead of copying them.
kelvo::MeshPtr ToHostMesh(KFbxMesh&& record, const FBXSetting& setting);

}  // namespace Brenn::Quill
