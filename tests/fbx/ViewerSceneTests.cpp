// The model-viewing scene as its file describes it: the statistics text and panel, the settings
// panel's handlers reached through the scene's own controls, the free camera and the path fields.
#include <gtest/gtest.h>

#include <string>

#include "fbx/demo/CameraManager0000.h"
#include "fbx/demo/QuillStadsPanel.h"
#include "fbx/demo/QuillTypes.h"
#include "fbx/demo/QuillUIManager0000.h"
#include "fbx/engine/QuillImport.h"
#include "fbx/reader/QuillStads.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/os/Files.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Interface.h"

using namespace Brenn::Quill;

namespace {

constexpr int ViewerScene = 3;

// The screen size is fixed because the tests calculate with it: the statistics panel starts at x =
// 1280 - 210 = 1070, and mouse heights are turned over with 720.
kelvo::EngineOptions Options() {
    kelvo::EngineOptions options;
    options.assetsFolder = KELVO_ASSETS;
    options.screenWidth = 1280;
    options.screenHeight = 720;
    return options;
}

// Loads the real scene file, so that a handler is reached through the control the scene wires to
// it and a broken link in the file fails a test. Each test gets a new fixture and with it a new
// engine, so settings changed by one test do not reach the next.
class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        kelvo::Log::SetConsoleOutput(false);
        kelvo::RegisterUiTypes();
        kelvo::RegisterRenderTypes();
        RegisterQuillTypes();
        // A fatal failure here makes the test framework skip the test body, which could do nothing
        // without the scene.
        ASSERT_TRUE(engine.LoadSceneNow(ViewerScene));
        // One frame runs before each test; the statistics test reads the draw list that this frame
        // filled.
        engine.RunFrame();
    }

    // The checks are EXPECT and not ASSERT because the fatal macros return without a value, which
    // a function returning a reference does not allow. The control's name goes into the message,
    // as many tests look up several controls.
    template <class T>
    T& Control(const std::string& name) {
        kelvo::Element* e = engine.ActiveScene().Find("Canvas/Settings/" + name);
        EXPECT_TRUE(e) << name;
        T* control = e ? e->GetComponent<T>() : nullptr;
        EXPECT_TRUE(control) << name;
        return *control;
    }
    // The label's alpha shows whether a control is available: 1 when it can be used, 0.5 when it
    // is greyed out.
    kelvo::Color LabelColor(const std::string& name) {
        return engine.ActiveScene().Find("Canvas/Settings/" + name)->GetComponentInChildren<kelvo::Text>(true)->color;
    }
    QuillImport& Import() { return *engine.ActiveScene().Find("Importer")->GetComponent<QuillImport>(); }
    // A reference to the importer's own settings, not a copy, so a test sees what a handler wrote
    // as soon as the control has changed.
    FBXSetting& Setting() { return Import().setting; }

    kelvo::Engine engine{Options()};
};

}  // namespace

TEST(QuillStadsPanel, StatisticsTextAndFrameRate) {
    kelvo::Engine engine(Options());
    // The counters are static and shared by the whole process, so they are cleared before the
    // exact text is compared.
    QuillStads::Init();
    QuillStads::AddObject();
    QuillStads::AddMesh();
    QuillStads::AddVertices(24);
    QuillStads::AddTriangles(12);
    QuillStads::AddMaterial();
    // The text shows whole percents, rounded and not cut: 41.6 reads 42%.
    QuillStads::progress = 41.6f;
    auto& panel = engine.ActiveScene().CreateRoot("Panel").AddComponent<QuillStadsPanel>();
    EXPECT_EQ(panel.GetStads(),
              "Objects: 1\nMeshes: 1\nVertices: 24\nPolygones: 12\nMaterials: 1\nTextures: 0\nLoaded in 0.0 seconds\n"
              "Completed: 42%");
    auto& import = engine.ActiveScene().CreateRoot("Importer").AddComponent<QuillImport>();
    import.setting.Status = FBXStatus::Loading;
    // Until this link is set the text has no status line; with it, the line stands between the
    // textures and the loading time.
    panel.uimport = kelvo::Ref<QuillImport>(&import);
    EXPECT_NE(panel.GetStads().find("Textures: 0\nStatus: Loading\nLoaded in "), std::string::npos);

    QuillStads::Init();
    // Eight steps of 0.02 seconds give 1 / 0.02 = 50 frames per second. The average stays 0 for
    // the first seven steps and appears on the eighth, when the sample count and the sum start
    // again from 0.
    for (int frame = 1; frame <= 8; ++frame) {
        QuillStadsPanel::Advance(0.02);
        if (frame < 8) {
            EXPECT_EQ(QuillStads::avgFPS, 0u) << frame;
        }
    }
    EXPECT_EQ(QuillStads::avgFPS, 50u);
    EXPECT_EQ(QuillStads::samples, 0u);
    EXPECT_EQ(QuillStads::acumFPS, 0u);
}

// The panel in the top right corner: the box, the title, the frame rate, the text drawn white at
// alpha 0.6; a press inside it drags it.
TEST_F(Viewer, StatisticsPanelDrawsAndDrags) {
    auto* panel = engine.ActiveScene().Find("Importer")->GetComponent<QuillStadsPanel>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->rect.x, 1280 - 210);
    EXPECT_EQ(panel->rect.y, 10);
    const auto& commands = engine.GetDrawList().Commands();
    ASSERT_FALSE(commands.empty());
    bool title = false, stads = false;
    for (std::size_t k = 0; k < commands.size(); ++k) {
        if (commands[k].kind != kelvo::DrawCommand::Kind::Label) continue;
        if (commands[k].text == "Stadistics") title = true;
        // Only the start of the text is compared, since the numbers after it depend on the state
        // of the counters.
        if (commands[k].text.starts_with("Objects: ")) {
            stads = true;
            EXPECT_FLOAT_EQ(commands[k].color.a, 0.6f);
        }
    }
    EXPECT_TRUE(title);
    EXPECT_TRUE(stads);
    EXPECT_EQ(commands.front().rect.x, 1280 - 210);

    // Mouse positions count from the bottom: (1100, 700) is 20 below the top.
    engine.GetInput().QueueMouse({1100, 700}, true);
    // Queued input takes effect with the next frame, so each mouse change is followed by a frame
    // before the drag step looks at it.
    engine.RunFrame();
    panel->DragAndDrop();
    EXPECT_TRUE(panel->isPressed);
    engine.GetInput().QueueMouse({1000, 600}, true);
    engine.RunFrame();
    panel->DragAndDrop();
    // The grab point is kept. The press at (1100, 20) from the top lies (30, 10) inside the panel
    // at (1070, 10); the mouse then moves to (1000, 120), so the corner goes to (970, 110).
    EXPECT_EQ(panel->rectTarget, (kelvo::Vec2{1070 - 100, 110}));
    EXPECT_EQ(panel->rect.x, 970);
    engine.GetInput().QueueMouse({1000, 600}, false);
    engine.RunFrame();
    panel->DragAndDrop();
    EXPECT_FALSE(panel->isPressed);
    // A press outside the panel starts no drag.
    engine.GetInput().QueueMouse({10, 10}, true);
    engine.RunFrame();
    panel->DragAndDrop();
    EXPECT_FALSE(panel->isPressed);
}

TEST_F(Viewer, TextHandlers) {
    // The rows build on each other and must stay in order: a row expects both settings, including
    // what earlier rows left. 9 is limited to 4 and 0 is raised to 1, while "x" and the empty text
    // keep the 3 typed before them. In the same way "big" and the empty text keep the scale 0.5.
    struct Case {
        const char* control;
        const char* text;
        int threads;
        float scale;
    } cases[] = {
        {"MaximumThread", "9", 4, 0.01f},  {"MaximumThread", "0", 1, 0.01f}, {"MaximumThread", "3", 3, 0.01f},
        {"MaximumThread", "x", 3, 0.01f},  {"MaximumThread", "", 3, 0.01f},  {"GlobalScaling", "0.5", 3, 0.5f},
        {"GlobalScaling", "big", 3, 0.5f}, {"GlobalScaling", "", 3, 0.5f},
    };
    for (const auto& c : cases) {
        Control<kelvo::InputField>(c.control).Type(c.text);
        EXPECT_EQ(Setting().paths.maxThreads, c.threads) << c.control << " " << c.text;
        EXPECT_FLOAT_EQ(Setting().meshes.scaleFactor, c.scale) << c.control << " " << c.text;
    }
    Control<kelvo::InputField>("PathModels").Type("/data/models/");
    Control<kelvo::InputField>("Filename").Type("");
    EXPECT_EQ(Setting().paths.urlModels, "/data/models/");
    // An empty file name is not stored as such; the setting falls back to a default name.
    EXPECT_EQ(Setting().paths.filename, "mymodel");
    Control<kelvo::InputField>("AnimationFrameRate").Type("24");
    Control<kelvo::InputField>("LightRange").Type("12.5");
    EXPECT_FLOAT_EQ(Setting().animations.frameRate, 24);
    EXPECT_FLOAT_EQ(Setting().lights.lightRange, 12.5f);
}

TEST_F(Viewer, ChoiceHandlers) {
    auto choose = [&](const char* name, int value) { Control<kelvo::Dropdown>(name).SetValue(value); };
    // The choice number cannot simply be cast to a mode, since 1 and 2 both mean Once.
    struct WrapCase {
        int choice;
        WrapMode mode;
    } wraps[] = {{0, WrapMode::Default}, {1, WrapMode::Once},     {2, WrapMode::Once},
                 {4, WrapMode::PingPong}, {5, WrapMode::ClampForever}, {3, WrapMode::Loop}};
    for (const auto& c : wraps) {
        choose("AnimationWrap", c.choice);
        EXPECT_EQ(Setting().animations.animationWrap, c.mode) << c.choice;
    }
    // Here too two choices share one result: 1 and 2 both clear to a solid colour.
    struct FlagCase {
        int choice;
        CameraClearFlags flags;
    } flags[] = {{1, CameraClearFlags::SolidColor}, {2, CameraClearFlags::SolidColor}, {3, CameraClearFlags::Depth},
                 {4, CameraClearFlags::Nothing},    {0, CameraClearFlags::Skybox}};
    for (const auto& c : flags) {
        choose("CameraFlags", c.choice);
        EXPECT_EQ(Setting().cameras.cameraClearFlags, c.flags) << c.choice;
    }
    choose("Collider", 2);
    EXPECT_EQ(Setting().meshes.colliderType, ColliderType::Sphere);
    choose("LightType", 0);
    EXPECT_EQ(Setting().lights.lightType, LightType::Spot);
    choose("LightShadow", 2);
    EXPECT_EQ(Setting().lights.shadows, LightShadows::Soft);
    choose("LightRender", 1);
    EXPECT_EQ(Setting().lights.renderMode, LightRenderMode::ForcePixel);
    choose("LightMethod", 1);
    EXPECT_EQ(Setting().lights.importMethode, ImportMethode::Host);

    // The thread limit can be edited only while the import runs on job threads, so the field
    // follows this choice in both directions.
    choose("RunningMethod", 0);
    EXPECT_EQ(Setting().paths.runnningMethode, RunnningMethode::MainThread);
    EXPECT_FALSE(Control<kelvo::InputField>("MaximumThread").interactable);
    choose("RunningMethod", 1);
    EXPECT_EQ(Setting().paths.runnningMethode, RunnningMethode::AsyncThread);
    EXPECT_TRUE(Control<kelvo::InputField>("MaximumThread").interactable);

    // The wrap mode and the frame rate are closed for the Animator method and open again for the
    // other one.
    choose("AnimationType", 0);
    EXPECT_EQ(Setting().animations.animationMethode, AnimationMethode::Animator);
    EXPECT_FALSE(Control<kelvo::Dropdown>("AnimationWrap").IsEnabled());
    EXPECT_FALSE(Control<kelvo::InputField>("AnimationFrameRate").IsEnabled());
    choose("AnimationType", 1);
    EXPECT_TRUE(Control<kelvo::Dropdown>("AnimationWrap").IsEnabled());

    // The legacy shader: the maps from the third on are off limits.
    choose("MaterialType", 1);
    EXPECT_EQ(Setting().materials.shaderType, ShaderType::Legacy);
    // The normal map stays available, in line with the texture loader, which loads colour and
    // normal maps under the legacy shader and skips the other kinds.
    EXPECT_TRUE(Control<kelvo::Toggle>("Normalmap").IsEnabled());
    EXPECT_FALSE(Control<kelvo::Toggle>("Heightmap").IsEnabled());
    EXPECT_FLOAT_EQ(LabelColor("Detailmask").a, 0.5f);
    choose("MaterialType", 0);
    EXPECT_TRUE(Control<kelvo::Toggle>("Heightmap").IsEnabled());
    EXPECT_FLOAT_EQ(LabelColor("Detailmask").a, 1);
}

TEST_F(Viewer, ToggleHandlers) {
    auto flip = [&](const char* name, bool on) { Control<kelvo::Toggle>(name).SetIsOn(on); };
    // Switching materials off switches the texture toggle off, and with it the textures.
    flip("Materials", false);
    EXPECT_EQ(Setting().materials.materialImported, Imported::No);
    EXPECT_FALSE(Control<kelvo::Toggle>("Textures").IsOn());
    EXPECT_EQ(Setting().textures.textureImported, Imported::No);
    // The lock goes down two levels: materials close the texture toggle, and that in turn closes
    // the toggles of the single maps.
    EXPECT_FALSE(Control<kelvo::Toggle>("Textures").IsEnabled());
    EXPECT_FALSE(Control<kelvo::Toggle>("Colormap").IsEnabled());
    EXPECT_FLOAT_EQ(LabelColor("Colormap").a, 0.5f);
    flip("Materials", true);
    EXPECT_TRUE(Control<kelvo::Toggle>("Textures").IsEnabled());
    EXPECT_FLOAT_EQ(LabelColor("Textures").a, 1);
    // Switching materials back on only unlocks the texture toggle. It stays off, so textures
    // return only when it is switched on by itself.
    EXPECT_FALSE(Control<kelvo::Toggle>("Textures").IsOn());
    flip("Textures", true);
    EXPECT_EQ(Setting().textures.textureImported, Imported::Yes);

    flip("Meshes", false);
    EXPECT_EQ(Setting().meshes.meshImport, Imported::No);
    EXPECT_FALSE(Control<kelvo::Dropdown>("Collider").IsEnabled());
    EXPECT_FALSE(Control<kelvo::Toggle>("RenderOnLoad").IsEnabled());
    flip("Animations", true);
    flip("Lights", true);
    flip("Cameras", true);
    EXPECT_EQ(Setting().animations.animationImported, Imported::Yes);
    EXPECT_EQ(Setting().lights.lightImported, Imported::Yes);
    EXPECT_EQ(Setting().cameras.cameraImported, Imported::Yes);
    // The light controls follow the Lights toggle both ways: open after it goes on, closed after
    // it goes off again.
    EXPECT_TRUE(Control<kelvo::InputField>("LightRange").interactable);
    flip("Lights", false);
    EXPECT_FALSE(Control<kelvo::Dropdown>("LightShadow").IsEnabled());
    // Two maps go on and one goes off, so a handler that wrote to the wrong map's field would show
    // up.
    flip("Normalmap", true);
    flip("Detailmask", true);
    flip("Colormap", false);
    EXPECT_TRUE(Setting().textures.normalmaps);
    EXPECT_TRUE(Setting().textures.detailmasks);
    EXPECT_FALSE(Setting().textures.colormaps);
    // Its toggle was closed with the meshes above, yet a value set from code still reaches the
    // handler.
    flip("RenderOnLoad", false);
    EXPECT_FALSE(Setting().meshes.rendererOnLoad);
}

// The path fields start in the data folder; Load imports what they name; Reset asks for the
// first scene.
TEST_F(Viewer, PathsLoadAndReset) {
    // The expected paths are built from the data folder at run time, as it differs between
    // machines.
    const std::string data = kelvo::Files::DataFolder().string();
    EXPECT_EQ(Control<kelvo::InputField>("PathModels").text, data + "/models/");
    EXPECT_EQ(Control<kelvo::InputField>("PathTextures").text, data + "/models/tex/");
    EXPECT_EQ(Control<kelvo::InputField>("Filename").text, "levelGeometry");

    Control<kelvo::Dropdown>("RunningMethod").SetValue(0);
    // The folder gets a closing slash, like the default paths above, while the file name below
    // carries no extension.
    Control<kelvo::InputField>("PathModels").Type(std::string(QUILL_FIXTURES) + "/");
    Control<kelvo::InputField>("Filename").Type("maya_cube_7400_ascii");
    Control<kelvo::Button>("Load").Click();
    // The import may need many frames, so the engine is run until it reports the end; the limit
    // keeps a stuck import from hanging the test.
    ASSERT_TRUE(engine.RunUntilWithin([&] { return Import().IsDone(); }, 60));
    EXPECT_EQ(Setting().Status, FBXStatus::Success);
    ASSERT_TRUE(Import().GetObject());
    EXPECT_TRUE(Import().GetObject()->Find("pCube1"));

    Control<kelvo::Button>("Reset").Click();
    // The click only asks for the scene. No frame runs in between, so the request is still waiting
    // and can be seen.
    EXPECT_TRUE(engine.IsSceneLoadPending());
}

// Handlers without an importer change nothing and do not fail.
TEST(QuillUIManager0000, WithoutAnImporter) {
    kelvo::Engine engine(Options());
    auto& manager = engine.ActiveScene().CreateRoot("Settings").AddComponent<QuillUIManager0000>();
    // One call for each sort of handler: text, toggle, choice and button. The 9 at the end also
    // lies outside the camera flag choices 0 to 4.
    manager.SetMaximumThread("3");
    manager.SetToggleMaterials(false);
    manager.SetRunningMethod(1);
    manager.SetLoad();
    manager.SetCameraFlags(9);
    // There is no result to compare; the test passes when the calls above return.
    SUCCEED();
}

// The secondary button turns the camera and the keys fly it; without the button the cursor is
// free; the camera eases toward the aim while no import runs.
TEST_F(Viewer, FreeCamera) {
    kelvo::Element& camera = *engine.ActiveScene().Find("Main Camera");
    auto* manager = camera.GetComponent<CameraManager0000>();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->position, (kelvo::Vec3{0, 1, -10}));
    kelvo::Input& input = engine.GetInput();
    // All of this is queued before a single frame, so the button, the motion and the keys act
    // together in it.
    input.QueueMouseButton(1, true);
    input.QueueMouseMotion({1, 0});
    input.QueueKey(kelvo::KeyCode::Q, true);
    input.QueueKey(kelvo::KeyCode::LeftShift, true);
    input.QueueKey(kelvo::KeyCode::W, true);
    engine.RunFrame();
    const float dt = 1.0f / 60;
    EXPECT_EQ(input.lockState, kelvo::CursorLockMode::Locked);
    // At 60 frames a second one unit of motion turns 90 / 60 = 1.5. Q lifts the aim by 4 / 60,
    // about 0.067, and is not sped up by Shift, while W with Shift moves it 10 * 3 / 60 = 0.5,
    // from -10 to -9.5.
    EXPECT_NEAR(manager->rotationX, 90 * dt, 1e-5f);
    EXPECT_NEAR(manager->position.y, 1 + 4 * dt, 1e-4f);
    EXPECT_NEAR(manager->position.z, -10 + 10 * 3 * dt, 1e-4f);
    EXPECT_GT(camera.Position().y, 1);  // easing toward the aim
    input.QueueMouseButton(1, false);
    engine.RunFrame();
    EXPECT_EQ(input.lockState, kelvo::CursorLockMode::None);
    EXPECT_TRUE(input.cursorVisible);
    // Ten seconds of frames let the easing run out. Q and W are still held down; an aim rising at
    // 4 a second would stay ahead of the camera, so the close match also needs an aim that has
    // stopped.
    for (int frame = 0; frame < 600; ++frame) engine.RunFrame();
    EXPECT_NEAR(camera.Position().y, manager->position.y, 1e-3f);
    EXPECT_NEAR(kelvo::Angle(camera.localRotation, manager->rotation), 0, 0.1f);
}

// The results are compared by the angle between rotations and not by components, because a
// quaternion and its negative stand for the same rotation.
TEST(Slerp, ShorterWayAndEnds) {
    const kelvo::Quat a = kelvo::Quat::Identity(), b = kelvo::Quat::Euler(0, 90, 0);
    EXPECT_NEAR(kelvo::Angle(Slerp(a, b, 0), a), 0, 1e-3f);
    EXPECT_NEAR(kelvo::Angle(Slerp(a, b, 1), b), 0, 1e-3f);
    EXPECT_NEAR(kelvo::Angle(Slerp(a, b, 0.5f), kelvo::Quat::Euler(0, 45, 0)), 0, 1e-3f);
    // The same 90 degree turn with all signs changed. Its dot product with the identity is about
    // -0.71, and blending without regard to that sign would take the 270 degree way round, ending
    // at -135 halfway instead of 45.
    const kelvo::Quat negated{-b.x, -b.y, -b.z, -b.w};
    EXPECT_NEAR(kelvo::Angle(Slerp(a, negated, 0.5f), kelvo::Quat::Euler(0, 45, 0)), 0, 1e-3f);
}
