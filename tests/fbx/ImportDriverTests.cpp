// The import driver on small written files: nodes, transforms, meshes by geometry id, attach
// pacing, progress, settings that shape the built objects, and imports that meet each other.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "QuillTestText.h"
#include "fbx/engine/QuillImport.h"
#include "fbx/engine/QuillLoader.h"
#include "fbx/engine/SceneCheck.h"
#include "fbx/reader/QuillStads.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/Collider.h"
#include "platform/render/MeshRenderer.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;
namespace fs = std::filesystem;

namespace {

// Writes one version 7 Model object for the Objects section. Each transform is a text triple
// spliced in unescaped, so callers pass comma-separated numbers; the defaults give a node with no
// move, no turn and scale 1.
std::string Model7(const std::string& id, const std::string& name, const std::string& translation = "0,0,0",
                   const std::string& rotation = "0,0,0", const std::string& scaling = "1,1,1") {
    return "\tModel: " + id + ", \"Model::" + name + "\", \"Mesh\" {\n\t\tProperties70:  {\n" +
           "\t\t\tP: \"Lcl Translation\", \"Lcl Translation\", \"\", \"A\"," + translation + "\n" +
           "\t\t\tP: \"Lcl Rotation\", \"Lcl Rotation\", \"\", \"A\"," + rotation + "\n" +
           "\t\t\tP: \"Lcl Scaling\", \"Lcl Scaling\", \"\", \"A\"," + scaling + "\n\t\t}\n\t\tShading: T\n\t}\n";
}

// A negative index closes an FBX polygon and stands for its bitwise complement, so -3 ends this
// one at vertex 2 and the corners are 0, 1, 2.
const std::string Triangle = Geometry7("101", "0,0,0,100,0,0,0,100,0", "0,1,-3");
// Here -4 closes the polygon at vertex 3. The two shapes keep 4 and 3 vertices as meshes, which
// lets a test tell from the vertex count alone which geometry a node received.
const std::string Quad = Geometry7("102", "0,0,0,100,0,0,100,100,0,0,100,0", "0,1,2,-4");

// Gives each test its own folder and its own engine. A test writes a file with Importer, adjusts
// the settings, calls Load and then Finish; settings changed after Load would come too late to
// shape the start of that import.
class ImportDriver : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep test processes that run side by side from
        // sharing, or deleting, each other's files.
        folder = fs::temp_directory_path() / ("quill-driver-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        kelvo::Log::SetConsoleOutput(false);
    }
    // Runs before the fixture's members are destroyed, so the folder goes while the engine still
    // exists.
    void TearDown() override { fs::remove_all(folder); }

    // A component ready to import `text`, written as NAME.fbx; its Start has run.
    QuillImport& Importer(const std::string& text, const std::string& name = "model",
                          RunnningMethode method = RunnningMethode::MainThread) {
        // The temporary stream is closed at the end of this statement, so the whole text is on
        // disk before any import opens it. Binary mode keeps the bytes as given.
        std::ofstream(folder / (name + ".fbx"), std::ios::binary) << text;
        // The prefix keeps the importer's own root apart from the tree the import builds, which is
        // named after the file; a lookup such as "model/A" then finds only the built tree.
        auto& import = engine.ActiveScene().CreateRoot("importer-" + name).AddComponent<QuillImport>();
        import.setting.paths.urlModels = folder.string() + "/";
        import.setting.paths.filename = name;
        import.setting.paths.runnningMethode = method;
        // One frame lets the new component start. Load is left to the test, which can still change
        // settings on the returned reference.
        engine.RunFrame();
        return import;
    }

    // Runs the import to its end; a tree it made must pass the scene check.
    bool Finish(QuillImport& import) {
        // An import that never ends gives false here instead of hanging the run. Callers assert on
        // the result so they don't go on to read a half-built tree.
        if (!engine.RunUntilWithin([&] { return import.IsDone(); }, 60)) return false;
        // A refused or failed import has no tree, and the scene check is then skipped. A fault is
        // recorded as a failure but doesn't stop the test.
        if (const kelvo::Element* root = import.GetObject())
            if (auto fault = CheckScene(*root)) ADD_FAILURE() << *fault;
        // True means only that the import ended, not that it succeeded: failing imports return
        // true as well, so tests check the status separately.
        return true;
    }

    // The path starts below the import's root, as in "B/A". Null when there is no tree.
    kelvo::Element* Node(QuillImport& import, const std::string& path) {
        return import.GetObject() ? import.GetObject()->Find(path) : nullptr;
    }

    // A missing node, filter or mesh counts as 0 vertices, so a wrong tree fails the comparison
    // instead of crashing the test.
    static std::size_t Vertices(kelvo::Element* node) {
        auto* filter = node ? node->GetComponent<kelvo::MeshFilter>() : nullptr;
        return filter && filter->mesh ? filter->mesh->VertexCount() : 0;
    }

    fs::path folder;
    kelvo::Engine engine;
};

}  // namespace

// ";Model::A, Model::B" before ";Model::B, Model::RootNode": B is made at the top first and moved
// under the root, which is named after the file. Every model object's transform reaches the node
// of its name, also when a model object that no connection names comes first.
TEST_F(ImportDriver, NodesAndTheirTransforms) {
    // The unconnected model comes first with a translation of its own. If transforms were handed
    // out by position instead of by name, A would receive 500,0,0.
    const std::string objects = Model7("300", "Unconnected", "500,0,0") +
                                Model7("201", "A", "100,200,300", "0,90,0", "2,2,2") +
                                Model7("202", "B", "0,0,0", "90,0,0");
    const std::string connections =
        Connect7("Model::A, Model::B", "201", "202") + Connect7("Model::B, Model::RootNode", "202", "0");
    auto& import = Importer(Document7(objects, connections), "nodes");
    import.Load();
    ASSERT_TRUE(Finish(import));
    EXPECT_EQ(import.setting.Status, FBXStatus::Success);
    kelvo::Element* root = import.GetObject();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, "nodes");
    ASSERT_EQ(root->ChildCount(), 1u);
    kelvo::Element* a = Node(import, "B/A");
    ASSERT_TRUE(a);
    // 100,200,300 in the file becomes -1,2,3: lengths are divided by 100 and x changes sign.
    EXPECT_EQ(a->localPosition, (kelvo::Vec3{-1, 2, 3}));
    EXPECT_EQ(a->localScale, (kelvo::Vec3{2, 2, 2}));
    // Mirroring x also reverses turns about y, so 90 becomes -90, while B's turn about x keeps its
    // sign. The angle between the rotations is compared with a tolerance because they are computed
    // in floating point.
    EXPECT_NEAR(kelvo::Angle(a->localRotation, kelvo::Quat::Euler(0, -90, 0)), 0, 1e-3f);
    EXPECT_NEAR(kelvo::Angle(Node(import, "B")->localRotation, kelvo::Quat::Euler(90, 0, 0)), 0, 1e-3f);
    // A model object that no connection names must not turn up as a root of the scene either.
    EXPECT_EQ(engine.ActiveScene().Find("Unconnected"), nullptr);
}

// Names in an 8-bit code page (Latin-1 "Grüße") or damaged bytes reach the nodes byte for byte:
// only text leaving the importer as JSON is made valid UTF-8.
TEST_F(ImportDriver, NamesKeepTheirBytes) {
    // The literals are split because a hex escape takes every hex digit that follows it: unsplit,
    // the "e" after \xDF and the "e2" after \xFB would be read as part of the escape.
    const std::string latin1 = "Gr\xFC\xDF" "e", damaged = "C\xFB\xFB" "e2";
    const std::string objects = Model7("201", latin1) + Model7("202", damaged);
    const std::string connections = Connect7("Model::" + latin1 + ", Model::RootNode", "201", "0") +
                                    Connect7("Model::" + damaged + ", Model::" + latin1, "202", "201");
    auto& import = Importer(Document7(objects, connections), "names");
    import.Load();
    ASSERT_TRUE(Finish(import));
    EXPECT_EQ(import.setting.Status, FBXStatus::Success);
    kelvo::Element* child = Node(import, latin1 + "/" + damaged);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->name, damaged);
    EXPECT_EQ(child->Parent()->name, latin1);
}

// Connections name geometries by id: the second geometry object connected first goes to its own
// model, whatever the order of the objects.
TEST_F(ImportDriver, GeometriesFollowTheirConnectionIds) {
    const std::string objects = Triangle + Quad + Model7("201", "A") + Model7("202", "B");
    // The geometries are crossed on purpose: A, the first model, takes 102, the second geometry.
    // Pairing by object order would give A the triangle. The last connection points at model 999,
    // which no object defines.
    const std::string connections = Connect7("Model::A, Model::RootNode", "201", "0") +
                                    Connect7("Model::B, Model::RootNode", "202", "0") +
                                    Connect7("Geometry::, Model::A", "102", "201") +
                                    Connect7("Geometry::, Model::B", "101", "202") +
                                    Connect7("Geometry::, Model::Missing", "101", "999");
    // Both running methods must build the same tree. They share one engine, so the file names "m"
    // and "a" keep their files and trees apart.
    for (RunnningMethode method : {RunnningMethode::MainThread, RunnningMethode::AsyncThread}) {
        auto& import = Importer(Document7(objects, connections), method == RunnningMethode::MainThread ? "m" : "a", method);
        import.setting.paths.maxThreads = 4;
        import.Load();
        ASSERT_TRUE(Finish(import));
        EXPECT_EQ(Vertices(Node(import, "A")), 4u);
        EXPECT_EQ(Vertices(Node(import, "B")), 3u);
        // The count is 3 after the second import too, not 6, so it has to start afresh with each
        // import.
        EXPECT_EQ(QuillStads::meshCount.load(), 3);  // a connection to a missing node still counts
    }
}

// With three sub-meshes the slots are named "0" one per frame, then the collider is added.
TEST_F(ImportDriver, MaterialSlotsOnePerFrameThenTheCollider) {
    // Five vertices and three triangles: 0,1,2, then 1,2,3, then 2,3,4. The material layer gives
    // each triangle a different index, which makes three sub-meshes and so three slots.
    const std::string objects =
        Geometry7("101", "0,0,0,100,0,0,100,100,0,0,100,0,50,50,0", "0,1,-3,1,2,-4,2,3,-5",
                  MaterialLayer("0,1,2")) +
        Model7("201", "A");
    const std::string connections =
        Connect7("Model::A, Model::RootNode", "201", "0") + Connect7("Geometry::, Model::A", "101", "201");
    auto& import = Importer(Document7(objects, connections));
    import.setting.meshes.colliderType = ColliderType::Box;
    import.Load();  // on the frame loop: decoded and attached up to the first slot at once
    // Looked up through the scene because the import is still running; the root carries the
    // default file name, "model".
    kelvo::Element* a = engine.ActiveScene().Find("model/A");
    ASSERT_TRUE(a);
    auto* renderer = a->GetComponent<kelvo::MeshRenderer>();
    ASSERT_TRUE(renderer);
    ASSERT_EQ(renderer->SlotCount(), 3u);
    // Shows an unnamed slot as "-", so "0--" reads as the first slot named and two still waiting.
    auto names = [&] {
        std::string s;
        for (const auto& m : renderer->materials) s += m->name.empty() ? "-" : m->name;
        return s;
    };
    EXPECT_EQ(names(), "0--");
    engine.RunFrame();
    EXPECT_EQ(names(), "00-");
    engine.RunFrame();
    EXPECT_EQ(names(), "000");
    // All three slots are named by now, yet the collider is still absent and the import still
    // busy: the collider takes a frame of its own after the last slot.
    EXPECT_FALSE(a->GetComponent<kelvo::BoxCollider>());
    EXPECT_FALSE(import.IsDone());
    engine.RunFrame();
    EXPECT_TRUE(a->GetComponent<kelvo::BoxCollider>());
    ASSERT_TRUE(Finish(import));
    EXPECT_EQ(import.setting.Status, FBXStatus::Success);
}

// Each row changes collider, shader and material settings together and imports the same one-quad
// document, which holds no material object, so the colours seen are those the importer gives by
// itself.
TEST_F(ImportDriver, ColliderChoiceAndSlotMaterials) {
    const std::string text = Document7(Quad + Model7("201", "A"), Connect7("Model::A, Model::RootNode", "201", "0") +
                                                                    Connect7("Geometry::, Model::A", "102", "201"));
    struct Case {
        ColliderType collider;
        ShaderType shader;
        bool normalmaps;
        Imported materials;
        const char* shaderName;
        kelvo::Color color;
    };
    // The colour expected when materials aren't imported; the rows that import them expect white.
    const kelvo::Color grey{0.5f, 0.5f, 0.5f, 1};
    const Case cases[] = {
        {ColliderType::None, ShaderType::Standard, false, Imported::Yes, "Standard", kelvo::Color::White()},
        {ColliderType::Box, ShaderType::Legacy, false, Imported::Yes, "Diffuse", kelvo::Color::White()},
        {ColliderType::Sphere, ShaderType::Legacy, true, Imported::Yes, "Bumped Diffuse", kelvo::Color::White()},
        {ColliderType::Mesh, ShaderType::Standard, false, Imported::No, "Standard", grey},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        // The number is traced before it is increased, so a failure in trace 2 belongs to file
        // "c2".
        auto& import = Importer(text, "c" + std::to_string(n++));
        import.setting.meshes.colliderType = c.collider;
        import.setting.materials.shaderType = c.shader;
        import.setting.textures.normalmaps = c.normalmaps;
        import.setting.materials.materialImported = c.materials;
        import.Load();
        ASSERT_TRUE(Finish(import));
        kelvo::Element* a = Node(import, "A");
        ASSERT_TRUE(a);
        // Comparing presence with the choice also proves that no other collider was added; the
        // None row expects all three to be absent.
        EXPECT_EQ(a->GetComponent<kelvo::BoxCollider>() != nullptr, c.collider == ColliderType::Box);
        EXPECT_EQ(a->GetComponent<kelvo::SphereCollider>() != nullptr, c.collider == ColliderType::Sphere);
        EXPECT_EQ(a->GetComponent<kelvo::MeshCollider>() != nullptr, c.collider == ColliderType::Mesh);
        const auto& material = *a->GetComponent<kelvo::MeshRenderer>()->materials.at(0);
        EXPECT_EQ(material.GetShader().name, c.shaderName);
        EXPECT_EQ(material.GetMainColor(), c.color);
        if (auto* sphere = a->GetComponent<kelvo::SphereCollider>()) {
            // The quad is 100 units wide, 1 after scaling, so the radius is half a side, 0.5, and
            // not half the diagonal, about 0.71.
            EXPECT_FLOAT_EQ(sphere->radius, 0.5f);
        }
    }
}

TEST_F(ImportDriver, RenderersMadeDisabledShowAtTheEnd) {
    auto& import = Importer(Document7(Quad + Model7("201", "A"), Connect7("Model::A, Model::RootNode", "201", "0") +
                                                                 Connect7("Geometry::, Model::A", "102", "201")));
    import.setting.meshes.rendererOnLoad = false;
    import.Load();
    // Fetched before the import ends, to see the renderer while it is still disabled; the same
    // pointer is read again after Finish.
    auto* renderer = engine.ActiveScene().Find("model/A")->GetComponent<kelvo::MeshRenderer>();
    ASSERT_TRUE(renderer);
    EXPECT_FALSE(renderer->IsEnabled());
    ASSERT_TRUE(Finish(import));
    EXPECT_TRUE(renderer->IsEnabled());
}

// The model pass waits a frame after every 1024 connections it handles.
TEST_F(ImportDriver, ModelPassPacing) {
    // Imports a flat tree of the given number of models, without meshes, and returns how many
    // frames passed from Load to the end.
    auto framesFor = [&](int models) {
        std::string objects, connections;
        for (int k = 0; k < models; ++k) {
            objects += Model7(std::to_string(1000 + k), "n" + std::to_string(k));
            connections += Connect7("Model::n" + std::to_string(k) + ", Model::RootNode", std::to_string(1000 + k), "0");
        }
        auto& import = Importer(Document7(objects, connections + "}\n;Takes section\n\n\n\n"), "p" + std::to_string(models));
        import.setting.meshes.meshImport = Imported::No;
        // Read after Importer has run its own frame, so that frame isn't counted.
        const auto start = engine.GetClock().FrameCount();
        import.Load();
        // The lambda returns a value, and the ASSERT macros need a void function, so this check
        // can only be an EXPECT.
        EXPECT_TRUE(Finish(import));
        EXPECT_EQ(import.GetObject()->ChildCount(), static_cast<std::size_t>(models));
        return engine.GetClock().FrameCount() - start;
    };
    // One model never reaches the pause, so this is the fixed cost of an import. Subtracting it
    // leaves only the waits of the model pass.
    const auto base = framesFor(1);
    struct Case {
        int models;
        int extraFrames;
    };
    // The extra frames are the model count divided by 1024, rounded down: 1023 gives 0, 2047 gives
    // 1 and 3000 gives 2. At exactly 1024 the wait happens even though no connection is left.
    for (Case c : {Case{1023, 0}, Case{1024, 1}, Case{2047, 1}, Case{2048, 2}, Case{3000, 2}}) {
        SCOPED_TRACE(c.models);
        EXPECT_EQ(framesFor(c.models) - base, c.extraFrames);
    }
}

// Progress rises toward 100 and never beyond; the step estimate is two thirds of the section.
TEST_F(ImportDriver, ProgressRisesToCompletion) {
    // With 3000 connections the model pass pauses twice, after 1024 and 2048, so progress can be
    // sampled while it is still rising.
    std::string objects, connections;
    for (int k = 0; k < 3000; ++k) {
        objects += Model7(std::to_string(1000 + k), "n" + std::to_string(k));
        connections += Connect7("Model::n" + std::to_string(k) + ", Model::RootNode", std::to_string(1000 + k), "0");
    }
    auto& import = Importer(Document7(objects, connections));
    auto& loader = import.GetElement().AddComponent<QuillLoader>();
    import.setting.meshes.meshImport = Imported::No;
    loader.ufbx = kelvo::Ref<QuillImport>(&import);
    engine.RunFrame();  // the loader starts the import
    EXPECT_FALSE(import.IsDone());
    std::vector<float> driver, shown;
    // The cap of 1000 samples ends the loop if the import stalls. Sampling follows the frame, so
    // the last sample is taken once the import is done.
    while (!import.IsDone() && driver.size() < 1000) {
        engine.RunFrame();
        driver.push_back(import.porcentage);
        shown.push_back(loader.progress);
    }
    // Nodes and meshes a third of the section each, textures (imported by default) two thirds.
    EXPECT_EQ(import.CONNECTION_COUNT, 4 * ((3 * 3000 + 2) / 3));
    // Also makes front() and back() below valid to call.
    ASSERT_GE(driver.size(), 3u);
    EXPECT_GT(driver.front(), 0);
    EXPECT_LT(driver.front(), 50);  // the first frame did 1024 of about 6000 steps
    for (std::size_t k = 1; k < driver.size(); ++k) {
        EXPECT_GE(driver[k], driver[k - 1]);
        EXPECT_GE(shown[k], shown[k - 1]);
        EXPECT_LE(shown[k], 100);
    }
    EXPECT_FLOAT_EQ(driver.back(), 100);
    // The loader's shown progress may trail the import's, so it gets 600 more frames to reach 100
    // before its text is read.
    for (int k = 0; k < 600; ++k) engine.RunFrame();
    EXPECT_EQ(loader.CompletedText(), "Completed: 100%");
    EXPECT_EQ(loader.StatusText(), "Status: Success");
}

// While one import holds the document tables a second is refused with Wait; a Load on a busy
// component changes nothing; once the first ends, imports run again.
TEST_F(ImportDriver, ImportsDoNotOverlap) {
    const std::string text = Document7(Quad + Model7("201", "A"), Connect7("Model::A, Model::RootNode", "201", "0") +
                                                                    Connect7("Geometry::, Model::A", "102", "201"));
    auto& first = Importer(text, "first");
    auto& second = Importer(text, "second");
    first.Load();
    // The rest of the test depends on this: if the first import ended inside Load, nothing would
    // overlap.
    ASSERT_FALSE(first.IsDone());
    // A copy, so that any status the repeated Load added to the history would show up in the
    // comparison.
    const auto statuses = first.Statuses();
    first.Load();
    EXPECT_EQ(first.Statuses(), statuses);
    second.Load();
    // A refused import counts as done at once and isn't queued: it has no tree, and Load must be
    // called again once the first has ended.
    ASSERT_TRUE(Finish(second));
    EXPECT_EQ(second.setting.Status, FBXStatus::Wait);
    EXPECT_EQ(second.GetObject(), nullptr);
    ASSERT_TRUE(Finish(first));
    EXPECT_EQ(first.setting.Status, FBXStatus::Success);
    EXPECT_EQ(Vertices(Node(first, "A")), 4u);
    second.Load();
    ASSERT_TRUE(Finish(second));
    EXPECT_EQ(second.setting.Status, FBXStatus::Success);
}

TEST_F(ImportDriver, FileUrlsReadTheLocalFolder) {
    auto& import = Importer(Document7(Model7("201", "A"), Connect7("Model::A, Model::RootNode", "201", "0")));
    import.setting.paths.urlModels = "file://" + folder.string() + "/";
    import.Load();
    EXPECT_EQ(import.setting.paths.urlModels, folder.string().substr(1) + "/");
    ASSERT_TRUE(Finish(import));
    // "file:///tmp/x/" loses its "file:///" and reads tmp/x/ relative to the working folder.
    EXPECT_EQ(import.setting.Status, FBXStatus::FileNotFound);

    auto& absolute = Importer(Document7(Model7("201", "A"), Connect7("Model::A, Model::RootNode", "201", "0")), "abs");
    absolute.setting.paths.urlModels = "file://" + folder.string() + "/";
    const fs::path working = fs::current_path();
    // From the root folder the shortened relative path leads to the real file again, so the same
    // kind of address now succeeds.
    fs::current_path("/");
    absolute.Load();
    // The result is kept and asserted only after the working folder is restored. That folder
    // belongs to the whole process, and an assertion failing here would leave the test early with
    // "/" still set.
    const bool finished = Finish(absolute);
    fs::current_path(working);
    ASSERT_TRUE(finished);
    EXPECT_EQ(absolute.setting.Status, FBXStatus::Success);
}

// Every failure must still bring the import to its end, with the matching status and without a
// tree.
TEST_F(ImportDriver, FailuresEndIdleWithTheirStatus) {
    struct Case {
        std::string text;
        FBXStatus status;
    };
    const Case cases[] = {
        {"Kaydara FBX Binary  \n", FBXStatus::BinaryNotSupported},
        {"", FBXStatus::FileEmpty},
        {Document7(Model7("201", "A")), FBXStatus::FileEmpty},  // no connection, no root
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        auto& import = Importer(c.text, "f" + std::to_string(n++));
        import.Load();
        ASSERT_TRUE(Finish(import));
        EXPECT_EQ(import.setting.Status, c.status);
        EXPECT_EQ(import.GetObject(), nullptr);
    }
    // Importer always writes a file, so it is deleted before Load. An absent file must report
    // FileNotFound, where an empty one reports FileEmpty.
    auto& missing = Importer("", "missing");
    fs::remove(folder / "missing.fbx");
    missing.Load();
    ASSERT_TRUE(Finish(missing));
    EXPECT_EQ(missing.setting.Status, FBXStatus::FileNotFound);
}
