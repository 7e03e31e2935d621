/*
 * Converts a mesh node into a terrain element. The public overloads differ in resolution and in
 * what becomes of the source node; Convert does the work for them. It creates the terrain, copies
 * textures with AddLayers, samples heights through a mesh collider and finally disposes of the
 * source. The disposal must stay last, because the layers and the sampling read the node's
 * renderer, collider and transform.
 */
#include "fbx/engine/QuillTerrain.h"

#include <memory>
#include <optional>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/render/Bounds.h"
#include "platform/render/Collider.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Terrain.h"

namespace Brenn::Quill::Utils::Extensions {

namespace {

constexpr int DefaultResolution = 512;

// The first material decides: without a main texture on it no layers are set. Otherwise there is
// one layer per material, in the same order, and a null material still adds a layer without a
// texture. The tile size is the mesh's full width and depth, so a texture spans it once.
void AddLayers(const kelvo::Element& node, kelvo::TerrainData& data, kelvo::Vec3 size) {
    const auto* renderer = node.GetComponent<kelvo::MeshRenderer>();
    if (!renderer || renderer->materials.empty() || !renderer->materials.front() ||
        !renderer->materials.front()->GetMainTexture())
        return;
    std::vector<kelvo::TerrainLayer> layers;
    for (const auto& material : renderer->materials) {
        kelvo::TerrainLayer layer;
        if (material) layer.diffuseTexture = material->GetMainTexture();
        layer.tileSize = {size.x, size.z};
        layer.tileOffset = {0, 0};
        layers.push_back(std::move(layer));
    }
    data.terrainLayers = std::move(layers);
}

void SampleHeights(const kelvo::MeshCollider& collider, const kelvo::Bounds& bounds, kelvo::TerrainData& data) {
    const int r = data.HeightmapResolution();
    const kelvo::Vec3 c = bounds.center, e = bounds.extents, s = bounds.Size();
    // Rays start 0.0001 above the box and end 0.0001 below it, so surfaces lying exactly on its
    // top or bottom are still within reach.
    const float top = c.y + e.y + 0.0001f;
    const float length = s.y + 0.0002f;
    // Samples begin 0.001 inside the border, so no ray runs along the mesh's edge. A 10 unit side
    // at resolution 512 gives steps of about 0.0195.
    const float xStep = (s.x - 0.0019f) / static_cast<float>(r);
    const float zStep = (s.z - 0.0019f) / static_cast<float>(r);
    std::vector<float> heights(static_cast<std::size_t>(r) * static_cast<std::size_t>(r), 0.0f);
    for (int j = 0; j < r; ++j) {
        const float z = c.z - e.z + 0.001f + static_cast<float>(j) * zStep;
        for (int i = 0; i < r; ++i) {
            const float x = c.x - e.x + 0.001f + static_cast<float>(i) * xStep;
            auto hit = collider.Raycast(kelvo::Ray{{x, top, z}, {0, -1, 0}}, length);
            // Rows follow z and columns x. Heights are fractions of the ray length: for a box from
            // y 0 to 10 a hit at 5 gives 1 - 5.0001 / 10.0002 = 0.5. A ray that misses leaves 0,
            // the lowest height.
            if (hit) heights[static_cast<std::size_t>(j) * static_cast<std::size_t>(r) + static_cast<std::size_t>(i)] =
                1 - (top - hit->point.y) / length;
        }
    }
    data.SetHeights(0, 0, r, heights);
}

// What happens to the source node once the terrain exists.
enum class End { DestroyNode, UnderRoot, DestroyParent };

kelvo::Element* Convert(kelvo::Element* node, int resolution, std::optional<int> baseMapResolution, End end,
                        kelvo::Element* root) {
    if (!node) return nullptr;
    const auto* filter = node->GetComponent<kelvo::MeshFilter>();
    if (!filter || !filter->mesh) return nullptr;
    const kelvo::MeshPtr mesh = filter->mesh;
    kelvo::Scene* scene = node->GetScene();
    if (!scene && kelvo::Engine::Current()) scene = &kelvo::Engine::Current()->ActiveScene();
    if (!scene) return nullptr;

    const kelvo::Vec3 size = mesh->GetBounds().Size();
    auto data = std::make_shared<kelvo::TerrainData>();
    data->SetHeightmapResolution(resolution);
    if (baseMapResolution) data->SetBaseMapResolution(*baseMapResolution);
    data->SetSize(size);
    kelvo::Element& terrain = kelvo::Terrain::CreateTerrainElement(*scene, data);
    data->SetSize(size);
    // A mesh of 10 by 4 by 10 puts the terrain at (-5, -2, -5). The UnderRoot ending replaces this
    // position when a root is given.
    terrain.SetPosition(size * -0.5f);
    AddLayers(*node, *data, size);

    // A collider to cast against, for the time of the sampling.
    auto* collider = node->GetComponent<kelvo::MeshCollider>();
    // The node's collider is left as it was found: one added here is destroyed after the sampling,
    // and one that had no mesh gives the borrowed mesh back. A collider with its own mesh is used
    // unchanged.
    const bool added = !collider;
    const bool lent = collider && !collider->sharedMesh;
    if (added) collider = &node->AddComponent<kelvo::MeshCollider>();
    if (added || lent) collider->sharedMesh = mesh;
    // The rays are cast in world space, so the mesh's local bounds are transformed first.
    SampleHeights(*collider, kelvo::TransformBounds(mesh->GetBounds(), node->LocalToWorld()), *data);
    if (lent) collider->sharedMesh.reset();
    if (added) collider->Destroy();

    switch (end) {
        case End::DestroyNode: node->Destroy(); break;
        case End::UnderRoot:
            node->Destroy();
            // With a null root the terrain stays at the scene position set above, but the source
            // node is gone either way.
            if (root) {
                terrain.SetParent(root, false);
                terrain.localPosition = {0, 0, 0};
                terrain.localRotation = kelvo::Quat::Identity();
            }
            break;
        // The scene's own root element must survive, so a node directly below it is destroyed by
        // itself.
        case End::DestroyParent: (node->Parent() && node->Parent() != &scene->Root() ? node->Parent() : node)->Destroy(); break;
    }
    return &terrain;
}

}  // namespace

kelvo::Element* ToTerrain(kelvo::Element* node) {
    return Convert(node, DefaultResolution, std::nullopt, End::DestroyNode, nullptr);
}

kelvo::Element* ToTerrain(kelvo::Element* node, kelvo::Element* root) {
    return Convert(node, DefaultResolution, std::nullopt, End::UnderRoot, root);
}

kelvo::Element* ToTerrain(kelvo::Element* node, int heightMapResolution) {
    // The half is a whole number: 513 gives 256.
    return Convert(node, heightMapResolution, heightMapResolution / 2, End::DestroyParent, nullptr);
}

}  // namespace Brenn::Quill::Utils::Extensions
