/*
 * Checks how cameras aim and are chosen, how a light is read from scene data, and how terrain
 * heights are stored and sampled. The camera tests turn elements and compare the resulting world
 * axes; the light test sends JSON through the scene builder and reads the component back. The
 * terrain tests write heights as fractions into TerrainData, and a Terrain on a placed element
 * then scales them by the data's size and looks them up by world position. The resolution is set
 * before the heights, because a block is accepted only when it fits the grid.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Element.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneBuilder.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderTypes.h"
#include "platform/render/Terrain.h"

using namespace kelvo;

namespace {

void ExpectVec(Vec3 v, Vec3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

}  // namespace

TEST(Camera, LookAtTurnsTheForwardAxisTowardThePoint) {
    struct Case {
        Vec3 position, target;
        Vec3 parentTurn;  // Euler angles of the parent
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 0}, {}},      // straight up: the up hint is parallel, still turns
        {{0, 0, 0}, {0, 0, 5}, {}},      {{1, 2, 3}, {4, 2, 3}, {}},   {{0, 0, -3}, {0, 1, 0}, {}},
        {{2, 0, 0}, {0, 1, 0}, {0, 90, 0}}, {{0, 5, 0}, {0, 0, 0}, {30, 0, 10}},
    };
    for (const auto& c : cases) {
        Engine engine;
        Element& parent = engine.ActiveScene().CreateRoot("rig");
        parent.SetLocalEulerAngles(c.parentTurn);
        Element& node = parent.CreateChild("camera");
        node.SetPosition(c.position);
        auto& camera = node.AddComponent<Camera>();
        // LookAt has to set a world rotation: the parent may be turned, and the checks below read
        // world axes, so the local rotation must make up for the parent's turn.
        camera.LookAt(c.target);
        const Vec3 forward = node.Rotation() * Vec3{0, 0, 1};
        ExpectVec(forward, (c.target - c.position).Normalized());
        ExpectVec(node.Position(), c.position);
        const Vec3 up = node.Rotation() * Vec3{0, 1, 0};
        // Looking straight up or down leaves no upright direction to prefer, so the first and last
        // cases, with forward.y at 1 and -1, skip the checks for up and roll.
        if (std::fabs(forward.y) < 0.99f) {
            EXPECT_GT(up.y, 0) << "up stays on the world's up side";
            EXPECT_NEAR(Dot(node.Rotation() * Vec3{1, 0, 0}, {0, 1, 0}), 0, 1e-4f) << "no roll";
        }
    }
}

TEST(Camera, LookingAtItsOwnPositionChangesNothing) {
    auto e = std::make_shared<Element>("camera");
    e->localRotation = Quat::Euler(10, 20, 30);
    // The direction to its own position is zero and cannot be normalized, so the rotation must
    // stay untouched, which is why the comparison is exact.
    LookAt(*e, e->Position());
    EXPECT_EQ(e->localRotation, Quat::Euler(10, 20, 30));
}

TEST(Camera, SettingsAndTheMainCamera) {
    Engine engine;
    Element& main = engine.ActiveScene().CreateRoot("Main Camera");
    main.tag = "MainCamera";
    auto& mainCamera = main.AddComponent<Camera>();
    mainCamera.backgroundColor = {0.1f, 0.2f, 0.3f, 1};
    Element& imported = engine.ActiveScene().CreateRoot("camera1");
    auto& camera = imported.AddComponent<Camera>();
    EXPECT_EQ(camera.fieldOfView, 60);
    EXPECT_EQ(camera.clearFlags, CameraClearFlags::Skybox);
    camera.SetEnabled(false);
    camera.fieldOfView = 40;
    camera.clearFlags = CameraClearFlags::SolidColor;
    // Read while the main camera is still enabled: further down, Main() returns null once it is
    // disabled.
    camera.backgroundColor = Camera::Main()->backgroundColor;
    EXPECT_EQ(Camera::Main(), &mainCamera);
    EXPECT_FALSE(camera.IsActiveAndEnabled());
    EXPECT_EQ(camera.backgroundColor, (Color{0.1f, 0.2f, 0.3f, 1}));
    mainCamera.SetEnabled(false);
    EXPECT_EQ(Camera::Main(), nullptr) << "a disabled camera is not the main one";
}

TEST(Light, ComponentsFromSceneData) {
    // Must come before the build, which finds the component by the type name given in the data.
    RegisterRenderTypes();
    Engine engine;
    const Json scene = Json::parse(R"([
        { "name": "lamp",
          "components": [ { "type": "Light", "lightType": 0, "color": [1, 0.5, 0], "range": 100, "spotAngle": 45,
                            "shadows": 2, "cullingMask": 1 } ] }
    ])");
    SceneBuilder builder(engine.ActiveScene().Root(), [](std::string_view) { return nullptr; });
    ASSERT_TRUE(builder.BuildScene(scene)) << builder.Error();
    const Element* lamp = engine.ActiveScene().Find("lamp");
    ASSERT_NE(lamp, nullptr);
    const Light* light = lamp->GetComponent<Light>();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->type, LightType::Spot);
    // The data gives three color numbers, so alpha becomes 1. It gives no intensity, which
    // therefore stays at its default of 1.
    EXPECT_EQ(light->color, (Color{1, 0.5f, 0, 1}));
    EXPECT_FLOAT_EQ(light->range, 100);
    EXPECT_FLOAT_EQ(light->intensity, 1);
    EXPECT_FLOAT_EQ(light->spotAngle, 45);
    EXPECT_TRUE(light->CastsShadows());
    EXPECT_EQ(light->cullingMask, 1);
}

TEST(TerrainData, HeightmapResolutionIsAPowerOfTwoPlusOne) {
    struct Case {
        int requested, resolution;
    };
    // Results lie between 33 and 4097. The cases in between agree with taking the nearer power of
    // two and adding one: 700 is 188 away from 512 but 324 from 1024, giving 513, while 800 is
    // nearer to 1024, giving 1025.
    const Case cases[] = {{512, 513}, {513, 513}, {257, 257}, {33, 33}, {1, 33},
                          {-5, 33},   {100000, 4097}, {4097, 4097}, {700, 513}, {800, 1025}};
    for (const auto& c : cases) {
        TerrainData data;
        data.SetHeightmapResolution(c.requested);
        EXPECT_EQ(data.HeightmapResolution(), c.resolution) << c.requested;
        // GetHeights returns nothing for a block that leaves the grid, so a full block also shows
        // that the height storage follows the new resolution.
        EXPECT_EQ(data.GetHeights(0, 0, c.resolution, c.resolution).size(),
                  static_cast<std::size_t>(c.resolution) * static_cast<std::size_t>(c.resolution));
    }
    TerrainData data;
    data.SetBaseMapResolution(256);
    EXPECT_EQ(data.BaseMapResolution(), 256);
    data.SetBaseMapResolution(1);
    // A request of 1 is raised to the lower limit of 16.
    EXPECT_EQ(data.BaseMapResolution(), 16);
}

TEST(TerrainData, HeightsAreWrittenInRowsAlongZAndClamped) {
    TerrainData data;
    data.SetHeightmapResolution(33);
    data.SetSize({100, 20, 50});
    // Two rows of three: row j is z, column i is x.
    const std::vector<float> block = {0.1f, 0.2f, 0.3f, 0.4f, 1.5f, -1};
    // The row count follows from the block: 6 values at width 3 make rows z = 5 and z = 6,
    // starting at x = 2. So 0.4 lands at (2, 6), and 1.5 and -1 are clamped to 1 and 0 at (3, 6)
    // and (4, 6).
    ASSERT_TRUE(data.SetHeights(2, 5, 3, block));
    EXPECT_FLOAT_EQ(data.GetHeight(3, 5), 0.2f);
    EXPECT_FLOAT_EQ(data.GetHeight(2, 6), 0.4f);
    EXPECT_FLOAT_EQ(data.GetHeight(3, 6), 1);
    EXPECT_FLOAT_EQ(data.GetHeight(4, 6), 0);
    EXPECT_EQ(data.GetHeights(2, 5, 3, 1), (std::vector<float>{0.1f, 0.2f, 0.3f}));

    struct Refused {
        int x, y, width;
        std::size_t count;
    };
    // In order: columns 31 to 33 pass the last column 32, rows 32 and 33 pass the last row, a
    // negative start, three values that do not fill rows of two, and a zero width.
    for (const auto& r : {Refused{31, 0, 3, 3}, Refused{0, 32, 1, 2}, Refused{-1, 0, 1, 1}, Refused{0, 0, 2, 3},
                          Refused{0, 0, 0, 0}}) {
        EXPECT_FALSE(data.SetHeights(r.x, r.y, r.width, std::vector<float>(r.count, 0.5f))) << r.x << "," << r.y;
    }
    // Columns 30 to 33 leave the grid; a read that does not fit returns an empty list and is not
    // cut short.
    EXPECT_TRUE(data.GetHeights(30, 0, 4, 1).empty());
    EXPECT_FLOAT_EQ(data.GetHeight(0, 0), 0) << "refused writes leave the heights";
    // A negative side becomes 0 and the other sides are kept.
    data.SetSize({-1, 5, 7});
    EXPECT_EQ(data.Size(), (Vec3{0, 5, 7}));
}

TEST(Terrain, SampleHeightIsBilinearAboveThePosition) {
    Engine engine;
    auto data = std::make_shared<TerrainData>();
    data->SetHeightmapResolution(33);
    data->SetSize({32, 10, 32});  // one unit per sample
    std::vector<float> ramp(33 * 33);
    // Heights rise from 0 to 1 along x and are the same along z, so swapped axes would show in the
    // samples.
    for (int z = 0; z < 33; ++z)
        for (int x = 0; x < 33; ++x) ramp[static_cast<std::size_t>(z * 33 + x)] = static_cast<float>(x) / 32.0f;
    ASSERT_TRUE(data->SetHeights(0, 0, 33, ramp));
    data->terrainLayers.push_back({nullptr, {32, 32}, {0, 0}});
    Element& element = Terrain::CreateTerrainElement(engine.ActiveScene(), data);
    EXPECT_EQ(element.name, "Terrain");
    element.SetPosition({-16, -5, -16});
    const Terrain* terrain = element.GetComponent<Terrain>();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->terrainData, data);
    struct Case {
        Vec3 world;
        // Measured from the element's own y, so its position at -5 does not lower the result.
        float height;
    };
    // World x = 0 is 16 units into the terrain, and 16/32 of height 10 is 5. At x = 0.5 it is
    // halfway between two samples, 16.5/32 * 10 = 5 + 10/64. Positions beyond the edges take the
    // edge height.
    for (const auto& c : {Case{{-16, 0, 0}, 0}, Case{{0, 0, 3}, 5}, Case{{0.5f, 0, 3}, 5 + 10.0f / 64},
                          Case{{100, 0, 0}, 10}, Case{{-100, 0, -100}, 0}}) {
        EXPECT_NEAR(terrain->SampleHeight(c.world), c.height, 1e-4f) << c.world.x;
    }
}
