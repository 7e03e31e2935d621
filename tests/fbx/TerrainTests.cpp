// Mesh to terrain: the size and place of the terrain, heights of a hill, a flat mesh and a hole,
// texture layers from the first material's texture, the collider used for the sampling and what
// each operation destroys afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "fbx/engine/QuillTerrain.h"
#include "platform/core/Engine.h"
#include "platform/render/Collider.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Terrain.h"
#include "platform/render/Texture2D.h"

using namespace Brenn::Quill::Utils::Extensions;
using kelvo::Vec3;

namespace {

// A grid of n x n cells over [-half, half] in x and z with y = height(x, z); cells for which
// `hole` holds are left out.
kelvo::MeshPtr Grid(int n, float half, const std::function<float(float, float)>& height,
                    const std::function<bool(int, int)>& hole = {}) {
    std::vector<Vec3> vertices;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const float x = -half + 2 * half * static_cast<float>(i) / static_cast<float>(n);
            const float z = -half + 2 * half * static_cast<float>(j) / static_cast<float>(n);
            vertices.push_back({x, height(x, z), z});
        }
    std::vector<int> triangles;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            if (hole && hole(i, j)) continue;
            const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
            triangles.insert(triangles.end(), {a, c, b, b, c, d});
        }
    auto mesh = std::make_shared<kelvo::Mesh>();
    mesh->SetVertices(std::move(vertices));
    mesh->SetSubMeshCount(1);
    mesh->SetTriangles(std::move(triangles));
    mesh->RecalculateBounds();
    return mesh;
}

float Hill(float x, float z) { return 20 * (1 - std::max(std::abs(x), std::abs(z)) / 50); }

class ToTerrainTest : public ::testing::Test {
protected:
    kelvo::Element& MeshNode(kelvo::MeshPtr mesh, kelvo::Element* parent = nullptr) {
        kelvo::Element& node = parent ? parent->CreateChild("Land") : engine.ActiveScene().CreateRoot("Land");
        node.AddComponent<kelvo::MeshFilter>().mesh = std::move(mesh);
        return node;
    }
    static const kelvo::TerrainData& Data(kelvo::Element* terrain) {
        return *terrain->GetComponent<kelvo::Terrain>()->terrainData;
    }
    static std::vector<float> Heights(kelvo::Element* terrain) {
        const auto& data = Data(terrain);
        const int r = data.HeightmapResolution();
        return data.GetHeights(0, 0, r, r);
    }

    kelvo::Engine engine;
};

}  // namespace

TEST_F(ToTerrainTest, HillSizePlaceAndHeights) {
    kelvo::Element& node = MeshNode(Grid(10, 50, Hill));
    kelvo::Element* terrain = ToTerrain(&node);
    ASSERT_TRUE(terrain);
    const auto& data = Data(terrain);
    EXPECT_EQ(data.HeightmapResolution(), 513);
    EXPECT_EQ(data.Size(), (Vec3{100, 20, 100}));
    EXPECT_EQ(terrain->Position(), (Vec3{-50, -10, -50}));
    const auto heights = Heights(terrain);
    const auto [lowest, highest] = std::minmax_element(heights.begin(), heights.end());
    EXPECT_GT(*highest, 0.99f);
    EXPECT_LT(*lowest, 0.01f);
    EXPECT_GE(*lowest, 0.0f);
    // Row j runs along z, column i along x: the hill is symmetric, so the middle row and column
    // rise alike; a corner stands at the foot.
    const int r = data.HeightmapResolution();
    EXPECT_NEAR(data.GetHeight(r / 2, 0), data.GetHeight(0, r / 2), 1e-3f);
    EXPECT_LT(data.GetHeight(0, 0), 0.01f);
    // The sampling collider is gone after the frame, with the node.
    engine.RunFrame();
    EXPECT_EQ(engine.ActiveScene().Find("Land"), nullptr);
}

TEST_F(ToTerrainTest, FlatMeshAndHoles) {
    {
        kelvo::Element* terrain = ToTerrain(&MeshNode(Grid(2, 5, [](float, float) { return 0.0f; })), 33);
        ASSERT_TRUE(terrain);
        for (float h : Heights(terrain)) ASSERT_NEAR(h, 0.5f, 1e-3f);
    }
    // The middle cells of a 4 x 4 grid are missing: their samples are 0.
    kelvo::Element* terrain = ToTerrain(
        &MeshNode(Grid(4, 10, [](float, float) { return 3.0f; }, [](int i, int j) { return i >= 1 && i <= 2 && j >= 1 && j <= 2; })),
        33);
    const auto& data = Data(terrain);
    const int r = data.HeightmapResolution();
    EXPECT_EQ(data.BaseMapResolution(), 16);
    EXPECT_NEAR(data.GetHeight(r / 2, r / 2), 0.0f, 1e-6f);
    EXPECT_NEAR(data.GetHeight(1, 1), 0.5f, 1e-3f);
}

TEST_F(ToTerrainTest, LayersFromTheFirstMaterialsTexture) {
    auto texture = std::make_shared<kelvo::Texture2D>(4, 4);
    auto textured = std::make_shared<kelvo::Material>();
    textured->SetTexture("_MainTex", texture);
    auto plain = std::make_shared<kelvo::Material>();
    {
        kelvo::Element& node = MeshNode(Grid(2, 5, Hill));
        node.AddComponent<kelvo::MeshRenderer>().materials = {textured, plain};
        const auto& layers = Data(ToTerrain(&node)).terrainLayers;
        ASSERT_EQ(layers.size(), 2u);
        EXPECT_EQ(layers[0].diffuseTexture, texture);
        EXPECT_EQ(layers[1].diffuseTexture, nullptr);
        EXPECT_EQ(layers[0].tileSize, (kelvo::Vec2{10, 10}));
        EXPECT_EQ(layers[0].tileOffset, (kelvo::Vec2{0, 0}));
    }
    kelvo::Element& node = MeshNode(Grid(2, 5, Hill));
    node.AddComponent<kelvo::MeshRenderer>().materials = {plain, textured};
    EXPECT_TRUE(Data(ToTerrain(&node)).terrainLayers.empty());
}

// A mesh collider of the node is used and keeps its state; the operations end differently.
TEST_F(ToTerrainTest, CollidersAndEnds) {
    kelvo::Element& parent = engine.ActiveScene().CreateRoot("Parent");
    kelvo::Element& node = MeshNode(Grid(2, 5, Hill), &parent);
    auto& collider = node.AddComponent<kelvo::MeshCollider>();
    collider.sharedMesh.reset();
    kelvo::Element* terrain = ToTerrain(&node, 33);
    ASSERT_TRUE(terrain);
    const auto heights = Heights(terrain);
    EXPECT_GT(*std::max_element(heights.begin(), heights.end()), 0.9f);
    EXPECT_EQ(collider.sharedMesh, nullptr);
    engine.RunFrame();
    EXPECT_EQ(engine.ActiveScene().Find("Parent"), nullptr);

    kelvo::Element& holder = engine.ActiveScene().CreateRoot("Holder");
    holder.localPosition = {5, 0, 0};
    kelvo::Element* placed = ToTerrain(&MeshNode(Grid(2, 5, Hill)), &holder);
    EXPECT_EQ(placed->Parent(), &holder);
    EXPECT_EQ(placed->localPosition, (Vec3{0, 0, 0}));
    EXPECT_EQ(placed->Position(), (Vec3{5, 0, 0}));

    kelvo::Element& bare = engine.ActiveScene().CreateRoot("Bare");
    EXPECT_EQ(ToTerrain(&bare), nullptr);
    EXPECT_EQ(ToTerrain(nullptr), nullptr);
    bare.AddComponent<kelvo::MeshFilter>();
    EXPECT_EQ(ToTerrain(&bare, 65), nullptr);
}
