/*
 * Turns one parsed geometry record into an engine mesh: vertices first, then the index lists that
 * refer to them, then the per-vertex lists, and the bounds last. A record without vertices, or
 * with more than MaximumHostVertices, gives an empty mesh, not null.
 */
#include "fbx/HostMesh.h"

#include "fbx/QuillStads.h"

namespace Brenn::Quill {

kelvo::MeshPtr ToHostMesh(const KFbxMesh& record, const FBXSetting& setting) {
    auto mesh = std::make_shared<kelvo::Mesh>();
    if (record.vertices.empty() || record.vertices.size() > MaximumHostVertices) return mesh;
    mesh->SetVertices(record.vertices);
    QuillStads::AddVertices(static_cast<std::int64_t>(record.vertices.size()));

    // Index lists naming vertices that do not exist are refused by the mesh and stay empty.
    if (record.hasSubmeshes) {
        mesh->SetSubMeshCount(record.submeshes.size());
        for (std::size_t b = 0; b < record.submeshes.size(); ++b)
            mesh->SetTriangles(record.submeshes[b].triangles, b);
    } else if (!record.triangles.empty()) {
        mesh->SetSubMeshCount(1);
        mesh->SetTriangles(record.triangles, 0);
    }
    // Counted from the mesh and not from the record, so a refused list adds nothing to the
    // statistics.
    QuillStads::AddTriangles(static_cast<std::int64_t>(mesh->TriangleCount()));

    // A UV list that does not have exactly one entry per vertex is left out.
    if (record.uvs.size() == record.vertices.size()) mesh->SetUV(record.uvs);
    switch (setting.meshes.normalMethode) {
        case NormalMethode::Calculated: mesh->RecalculateNormals(); break;
        case NormalMethode::Imported: mesh->SetNormals(record.normals); break;
        case NormalMethode::None: break;
    }
    if (setting.textures.normalmaps && !record.tangents.empty()) mesh->SetTangents(record.tangents);
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace Brenn::Quill
