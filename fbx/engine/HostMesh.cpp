/*
 * Builds one engine mesh by handing the record's lists over step by step. Positions come first,
 * then index lists, then the data that depends on them, with the bounds last.
 */
#include "fbx/engine/HostMesh.h"

#include "fbx/reader/QuillStads.h"

namespace Brenn::Quill {

kelvo::MeshPtr ToHostMesh(const KFbxMesh& record, const FBXSetting& setting) {
    // Copies the record so that the moving overload can empty the copy, leaving the caller's lists
    // intact.
    return ToHostMesh(KFbxMesh(record), setting);
}

kelvo::MeshPtr ToHostMesh(KFbxMesh&& record, const FBXSetting& setting) {
    auto mesh = std::make_shared<kelvo::Mesh>();
    // Taken before the move below, which leaves the record's list unfit for counting.
    const std::size_t vertexCount = record.vertices.size();
    // Returns before the statistics are touched, so a refused mesh counts nothing.
    if (vertexCount == 0 || vertexCount > MaximumHostVertices) return mesh;
    mesh->SetVertices(std::move(record.vertices));
    QuillStads::AddVertices(static_cast<std::int64_t>(vertexCount));

    // Index lists naming vertices that do not exist are refused by the mesh and stay empty.
    if (record.hasSubmeshes) {
        mesh->SetSubMeshCount(record.submeshes.size());
        for (std::size_t b = 0; b < record.submeshes.size(); ++b)
            mesh->SetTriangles(std::move(record.submeshes[b].triangles), b);
    } else if (!record.triangles.empty()) {
        mesh->SetSubMeshCount(1);
        mesh->SetTriangles(std::move(record.triangles), 0);
    }
    // Asks the mesh, not the record, so refused index lists are not counted.
    QuillStads::AddTriangles(static_cast<std::int64_t>(mesh->TriangleCount()));

    if (record.uvs.size() == vertexCount) mesh->SetUV(std::move(record.uvs));
    switch (setting.meshes.normalMethode) {
        // Has to follow SetTriangles, since normals are computed from the faces.
        case NormalMethode::Calculated: mesh->RecalculateNormals(); break;
        case NormalMethode::Imported: mesh->SetNormals(std::move(record.normals)); break;
        case NormalMethode::None: break;
    }
    if (setting.textures.normalmaps && !record.tangents.empty()) mesh->SetTangents(std::move(record.tangents));
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace Brenn::Quill
