/*
 * Checks how a coloured page seen by the camera ends up on a 3D model. The first test feeds page
 * corners and a camera matrix to the mapping function and compares the picture coordinates it
 * returns. The others build a marker with a model on it and use Show to push a plain coloured
 * camera frame and run the engine once, after which the component has written the marker's corners
 * and the camera texture into the model's material. Freezing keeps both as they were, and going
 * live again lets the following frames update them.
 */
#include "viewing/Coloring3D.h"

#include <gtest/gtest.h>

#include "platform/ar/CameraFrame.h"
#include "platform/ar/CameraPictureRenderer.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/render/MeshRenderer.h"
#include "viewing/ColoringMapping.h"

namespace kelvo {
namespace {

// A camera at the origin looking along +z: x and y over z, so a point's picture place depends
// on its depth, as through a lens with a 90 degree view.
Mat4 LookingAlongZ() {
    // The changed row makes w equal to z, so dividing by w divides by depth. For (-1, -1, 2) that
    // gives -0.5 in both directions, and moving the range -1 to 1 onto 0 to 1 turns it into 0.25.
    Mat4 m;
    m.At(3, 2) = 1;
    m.At(3, 3) = 0;
    return m;
}

// Corners are given in the order top left, bottom left, top right, bottom right, and uv (0, 0) is
// the bottom left. The point has to be interpolated on the page first and projected afterwards.
// The leaning top left corner (-1, 1, 4) projects to (-0.25, 0.25), which is (0.375, 0.625) in the
// picture.
TEST(ColoringMapping, PagePointsLandWhereTheCameraSeesThem) {
    // A page 2 wide and 2 high, flat at depth 2.
    const PageCorners flat{Vec4{-1, 1, 2, 1}, Vec4{-1, -1, 2, 1}, Vec4{1, 1, 2, 1}, Vec4{1, -1, 2, 1}};
    // The same page leaning back: its top edge at depth 4, its bottom at depth 2.
    const PageCorners leaning{Vec4{-1, 1, 4, 1}, Vec4{-1, -1, 2, 1}, Vec4{1, 1, 4, 1}, Vec4{1, -1, 2, 1}};
    struct Case {
        const char* what;
        // Held by reference, so the pages must be declared before the cases and outlive them.
        const PageCorners& corners;
        Vec2 uv;
        Vec2 picture;
    };
    const Case cases[] = {
        {"bottom left", flat, {0, 0}, {0.25f, 0.25f}},
        {"top right", flat, {1, 1}, {0.75f, 0.75f}},
        {"centre", flat, {0.5f, 0.5f}, {0.5f, 0.5f}},
        {"right middle", flat, {1, 0.5f}, {0.75f, 0.5f}},
        {"leaning top left", leaning, {0, 1}, {0.375f, 0.625f}},
        // The page's centre (0, 0, 3), not the middle of the projected corners (0.5, 0.4375).
        {"leaning centre", leaning, {0.5f, 0.5f}, {0.5f, 0.5f}},
        {"leaning bottom right", leaning, {1, 0}, {0.75f, 0.25f}},
    };
    for (const Case& c : cases) {
        const auto got = ColoringPictureUv(c.corners, LookingAlongZ(), c.uv);
        ASSERT_TRUE(got) << c.what;
        EXPECT_NEAR(got->x, c.picture.x, 1e-5) << c.what;
        EXPECT_NEAR(got->y, c.picture.y, 1e-5) << c.what;
    }
    // Dividing by the negative depth would still give a point for the centre, (0.5, 0.5), right
    // inside the picture. Only the sign of the depth shows that the page is behind the camera, and
    // the answer must then be empty.
    const PageCorners behind{Vec4{-1, 1, -2, 1}, Vec4{-1, -1, -2, 1}, Vec4{1, 1, -2, 1}, Vec4{1, -1, -2, 1}};
    EXPECT_FALSE(ColoringPictureUv(behind, LookingAlongZ(), {0.5f, 0.5f}));
}

// The AR camera with its picture renderer, a marker 2 wide and 1 high, and a model on it.
class Coloring3DTest : public ::testing::Test {
protected:
    void SetUp() override {
        Scene& scene = engine.ActiveScene();
        Element& cameraElement = scene.CreateRoot("ARCamera");
        picture = &cameraElement.AddComponent<CameraPictureRenderer>();
        marker = &scene.CreateRoot("Target");
        marker->localPosition = {0, 0, 5};
        marker->localScale = {2, 1, 1};
        Element& model = marker->CreateChild("Model");
        renderer = &model.AddComponent<MeshRenderer>();
        // The test keeps a hold on this material, so it can check later that the component left it
        // alone and worked on another one.
        original = std::make_shared<Material>();
        renderer->materials = {original};
        coloring = &model.AddComponent<Coloring3D>();
        coloring->Camera = Ref<Element>(&cameraElement);
        coloring->ImageTarget = Ref<Element>(marker);
    }
    // Each call gives the frame a new sequence number. The frame is handed over before the engine
    // runs, so the component works with it in that same run.
    void Show(Rgba colour) {
        Picture frame(4, 2, colour);
        picture->Input()->OnFrame(CameraFrame::FromPicture(frame, 0, ++sequence));
        engine.RunFrame();
    }
    // Asks the renderer for its material on every call, because the component replaces the one set
    // up at the start.
    Vec4 Corner(const char* property) const { return renderer->GetMaterial()->GetVector(property); }

    Engine engine;
    CameraPictureRenderer* picture = nullptr;
    Element* marker = nullptr;
    MeshRenderer* renderer = nullptr;
    MaterialPtr original;
    Coloring3D* coloring = nullptr;
    std::uint64_t sequence = 0;
};

TEST_F(Coloring3DTest, TheModelShowsTheLivePictureThroughTheMarkersCorners) {
    Show({200, 10, 10, 255});
    ASSERT_NE(renderer->GetMaterial(), original.get()) << "the model needs a material of its own";
    EXPECT_EQ(renderer->GetMaterial()->GetShader().name, "Kelvo/Coloring");
    EXPECT_EQ(original->GetShader().name, "Standard");
    // Half the marker's size, turned by its scale (2, 1) into world space.
    const std::pair<const char*, Vec4> corners[] = {
        {"_Uvpoint1", {-2, 0.5f, 5, 1}}, {"_Uvpoint2", {-2, -0.5f, 5, 1}},
        {"_Uvpoint3", {2, 0.5f, 5, 1}},  {"_Uvpoint4", {2, -0.5f, 5, 1}}};
    // For x, half of the marker's width 2 is 1, and the scale of 2 makes it 2; for y, half of 1
    // stays 0.5. The points go top left, bottom left, top right, bottom right, as in the mapping
    // test.
    for (const auto& [property, expected] : corners) EXPECT_EQ(Corner(property), expected) << property;
    // The same texture object, not a copy, so later camera frames show up on the model.
    EXPECT_EQ(renderer->GetMaterial()->GetMainTexture(), picture->GetRenderTexture());

    marker->localPosition = {1, 0, 5};
    Show({10, 200, 10, 255});
    // The marker moved by 1 in x, so the corner at -2 is now at -1: the corners are written again
    // while the picture is live.
    EXPECT_EQ(Corner("_Uvpoint1"), (Vec4{-1, 0.5f, 5, 1}));
    EXPECT_EQ(renderer->GetMaterial()->GetMainTexture()->pixels[1], 200);
}

TEST_F(Coloring3DTest, AFrozenPictureStaysWhileTheMarkerMovesUntilLiveAgain) {
    Show({200, 10, 10, 128});
    // The copy is taken during the call, with no frame needed. The camera frame has alpha 128 to
    // show that the copy does not take it over.
    coloring->SetStaticPic();
    const TexturePtr frozen = renderer->GetMaterial()->GetMainTexture();
    ASSERT_TRUE(frozen);
    EXPECT_NE(frozen, picture->GetRenderTexture());
    EXPECT_EQ(frozen->width, 4);
    EXPECT_EQ(frozen->height, 2);
    EXPECT_EQ(frozen->pixels[0], 200);
    EXPECT_EQ(frozen->pixels[3], 255) << "the copy is opaque";

    marker->localPosition = {3, 0, 5};
    Show({10, 200, 10, 255});
    EXPECT_EQ(renderer->GetMaterial()->GetMainTexture(), frozen);
    EXPECT_EQ(frozen->pixels[0], 200);
    // The corners freeze along with the picture. With new corners on the old picture the colours
    // would slide over the model as the marker moves.
    EXPECT_EQ(Corner("_Uvpoint1"), (Vec4{-2, 0.5f, 5, 1}));

    coloring->SetDynamicPic();
    // The component gives up its copy at once, and the next frame puts the live texture back. With
    // the marker at 3 the corner is then 3 - 2 = 1.
    EXPECT_FALSE(coloring->staticTexture);
    Show({10, 10, 200, 255});
    EXPECT_EQ(renderer->GetMaterial()->GetMainTexture(), picture->GetRenderTexture());
    EXPECT_EQ(Corner("_Uvpoint1"), (Vec4{1, 0.5f, 5, 1}));
    // While live, a copy of the current camera picture can still be asked for; its first pixel has
    // the blue of the last frame.
    const TexturePtr copy = coloring->getBackgroundPic();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->pixels[2], 200);
}

}  // namespace
}  // namespace kelvo
