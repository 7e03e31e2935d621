/*
 * Turns a parsed OBJ file into one mesh element. Corners from all shapes are merged into shared
 * vertices and their triangles grouped by material; each group then becomes a sub-mesh, paired by
 * position with a renderer slot. Parsing and the check for faces come before the child is created,
 * so either failure leaves the parent as it was.
 */
#include "platform/render/ObjModel.h"

#include <tiny_obj_loader.h>

#include <map>
#include <tuple>

#include "platform/media/TextureLoader.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

namespace kelvo {

namespace {

MaterialPtr MaterialFrom(const tinyobj::material_t& source, const std::filesystem::path& folder) {
    auto material = std::make_shared<Material>();
    material->name = source.name;
    material->SetMainColor({source.diffuse[0], source.diffuse[1], source.diffuse[2], source.dissolve});
    // A colour map that does not load is skipped without an error, and the material keeps its
    // colour.
    if (!source.diffuse_texname.empty())
        if (auto texture = LoadTextureFile(folder / source.diffuse_texname)) material->SetTexture("_MainTex", texture);
    return material;
}

}  // namespace

Element* LoadObjModel(const std::filesystem::path& file, Element& parent, std::string& error) {
    tinyobj::ObjReaderConfig config;
    // The face loop below steps through the indices in threes, which holds only once polygons are
    // split into triangles.
    config.triangulate = true;
    config.mtl_search_path = file.parent_path().string();
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(file.string(), config)) {
        error = reader.Error().empty() ? "cannot read " + file.string() : reader.Error();
        return nullptr;
    }
    const auto& attrib = reader.GetAttrib();
    const auto& materials = reader.GetMaterials();

    // One engine vertex per distinct (position, normal, texture coordinate) triple.
    std::vector<Vec3> positions, normals;
    std::vector<Vec2> uvs;
    // The current vertex count is offered as the value and kept only when the triple is new. A
    // position used with two different normals therefore becomes two vertices.
    std::map<std::tuple<int, int, int>, int> vertexOf;
    // Ordered by key, so faces using materials -1, 0 and 2 become sub-meshes 0, 1 and 2.
    std::map<int, std::vector<int>> trianglesOf;  // by material, -1 for none
    bool hasNormals = !attrib.normals.empty(), hasUvs = !attrib.texcoords.empty();
    for (const auto& shape : reader.GetShapes()) {
        const auto& indices = shape.mesh.indices;
        for (std::size_t face = 0; face * 3 + 2 < indices.size(); ++face) {
            int corners[3];
            for (int c = 0; c < 3; ++c) {
                const tinyobj::index_t& index = indices[face * 3 + static_cast<std::size_t>(c)];
                const auto key = std::make_tuple(index.vertex_index, index.normal_index, index.texcoord_index);
                auto [found, added] = vertexOf.try_emplace(key, static_cast<int>(positions.size()));
                if (added) {
                    // The attribute arrays are flat: position 4 starts at element 12.
                    const auto p = static_cast<std::size_t>(index.vertex_index) * 3;
                    positions.push_back({-attrib.vertices[p], attrib.vertices[p + 1], attrib.vertices[p + 2]});
                    if (index.normal_index >= 0) {
                        const auto n = static_cast<std::size_t>(index.normal_index) * 3;
                        normals.push_back({-attrib.normals[n], attrib.normals[n + 1], attrib.normals[n + 2]});
                    } else {
                        // A single corner without a normal discards the file's normals for the
                        // whole mesh. The empty entry keeps this array in step with the positions;
                        // texture coordinates below work the same way.
                        hasNormals = false;
                        normals.push_back({});
                    }
                    if (index.texcoord_index >= 0) {
                        const auto t = static_cast<std::size_t>(index.texcoord_index) * 2;
                        uvs.push_back({attrib.texcoords[t], attrib.texcoords[t + 1]});
                    } else {
                        hasUvs = false;
                        uvs.push_back({});
                    }
                }
                corners[c] = found->second;
            }
            const int material = face < shape.mesh.material_ids.size() ? shape.mesh.material_ids[face] : -1;
            auto& triangles = trianglesOf[material];
            // Negating x mirrors the triangle, so swapping its last two corners keeps its front
            // side facing out.
            triangles.insert(triangles.end(), {corners[0], corners[2], corners[1]});
        }
    }
    // Vertices come only from face corners, so a file with positions but no faces ends here.
    if (positions.empty()) {
        error = "no faces in " + file.string();
        return nullptr;
    }

    auto mesh = std::make_shared<Mesh>();
    mesh->name = file.stem().string();
    mesh->SetVertices(std::move(positions));
    if (hasUvs) mesh->SetUV(std::move(uvs));
    mesh->SetSubMeshCount(trianglesOf.size());
    Element& model = parent.CreateChild(file.stem().string());
    auto& renderer = model.AddComponent<MeshRenderer>();
    std::size_t submesh = 0;
    for (auto& [material, triangles] : trianglesOf) {
        mesh->SetTriangles(std::move(triangles), submesh++);
        // Indices outside the material list, -1 included, get a default material, so that each
        // sub-mesh still has its slot.
        const bool known = material >= 0 && static_cast<std::size_t>(material) < materials.size();
        renderer.materials.push_back(known ? MaterialFrom(materials[static_cast<std::size_t>(material)], file.parent_path())
                                           : std::make_shared<Material>());
    }
    if (hasNormals) mesh->SetNormals(std::move(normals));
    else mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    model.AddComponent<MeshFilter>().mesh = mesh;
    return &model;
}

}  // namespace kelvo
