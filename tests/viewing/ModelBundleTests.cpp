/*
 * Loads zipped model bundles through ModelBundleLoader and checks what ends up in the scene, the
 * cache folder and the log. Each test writes an archive into a temporary folder, then Load starts
 * the import under a new "Target" root and runs frames until the loader calls back. The callback's
 * element is the result, null when the import failed, and the reason is read from the messages
 * gathered in errors. Data folder, console output and log listener are shared by the whole
 * process, so SetUp replaces them and TearDown must put them back.
 */
#include "viewing/ModelBundleLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Scene.h"
#include "platform/os/Files.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderTypes.h"
#include "viewing/DemoCube.h"
#include "viewing/ModelBundleFile.h"

namespace kelvo {
namespace {
namespace fs = std::filesystem;

class ModelBundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRenderTypes();
        // The random suffix keeps runs that happen at the same time out of each other's folders.
        folder = fs::temp_directory_path() / ("kelvo-bundle-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        // Kept so that TearDown can restore it before the temporary folder is removed.
        previousData = Files::DataFolder();
        Files::SetDataFolder(folder / "data");
        Log::SetConsoleOutput(false);
        listener = Log::Subscribe([this](const std::string& message, const std::string&, LogLevel level) {
            // Gathers everything above or beside plain Log level, so ordinary messages never count
            // as a reason for failure.
            if (level != LogLevel::Log) errors.push_back(message);
        });
    }
    void TearDown() override {
        // The listener captures this, so it has to go before the fixture does.
        Log::Unsubscribe(listener);
        Log::SetConsoleOutput(true);
        Files::SetDataFolder(previousData);
        fs::remove_all(folder);
    }

    // Loads the bundle under a new "Target" root; the model's root once done, within 20 s.
    std::optional<Element*> Load(const fs::path& archive, bool destroyParentAtOnce = false) {
        Element& parent = engine.ActiveScene().CreateRoot("Target");
        // Tells an import that ended without a model from one that never ended: the first returns
        // a null element, the second an empty optional.
        bool called = false;
        Element* model = nullptr;
        ModelBundleLoader::LoadModelBundle(archive, parent, [&](Element* loaded) {
            called = true;
            model = loaded;
        });
        // The parent goes before any frame has run, so the import finishes with nowhere to put its
        // model.
        if (destroyParentAtOnce) parent.Destroy();
        if (!engine.RunUntilWithin([&] { return called; }, 20)) return std::nullopt;
        engine.RunFrames(2);  // the loader's holder goes at the end of a frame
        return model;
    }

    // As a fixture member, the engine exists before SetUp runs and outlives TearDown.
    Engine engine;
    fs::path folder, previousData;
    int listener = 0;
    std::vector<std::string> errors;
};

TEST_F(ModelBundleTest, TheDemoCubeLoadsUnderItsTargetWithItsTexture) {
    const fs::path archive = folder / "cube.zip";
    ASSERT_TRUE(WriteDemoCubeBundle(archive));
    const auto model = Load(archive);
    ASSERT_TRUE(model.has_value()) << "the import did not end";
    ASSERT_NE(*model, nullptr) << (errors.empty() ? "" : errors.front());
    EXPECT_EQ((*model)->Parent()->name, "Target");
    EXPECT_TRUE(fs::is_regular_file(ModelBundleLoader::CacheFolder() / "cube" / "cube.fbx"));
    const auto* filter = (*model)->GetComponentInChildren<MeshFilter>();
    ASSERT_NE(filter, nullptr);
    ASSERT_TRUE(filter->mesh);
    // 6 faces x 2 triangles x 3 corners = 36 indices.
    EXPECT_EQ(filter->mesh->Triangles(0).size(), 36u);  // two triangles on each of six faces
    const Vec3 size = filter->mesh->GetBounds().Size();
    EXPECT_NEAR(size.x, 1, 1e-4);  // side 100 at the importer's 0.01
    EXPECT_NEAR(size.y, 1, 1e-4);
    EXPECT_NEAR(size.z, 1, 1e-4);
    const auto* renderer = filter->GetElement().GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(renderer->GetMaterial(), nullptr);
    // The texture may arrive later than the model, so it gets a wait of its own.
    ASSERT_TRUE(engine.RunUntilWithin([&] { return renderer->GetMaterial()->GetMainTexture() != nullptr; }, 20));
    EXPECT_EQ(renderer->GetMaterial()->GetMainTexture()->width, 64);
    EXPECT_EQ(engine.ActiveScene().Root().ChildCount(), 1u) << "the loader's holder stays";
}

// Every faulty bundle ends with no model and one line saying why; nothing is left half-loaded.
TEST_F(ModelBundleTest, FaultyBundlesGiveNoModelAndOneLine) {
    const ZipEntry cube{"cube.fbx", DemoCubeFbx()};
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        const char* line;
    };
    // Each line is a part of the expected message, not all of it. The binary model passes its
    // length, 23, because the text holds NUL characters: 20 visible ones and spaces plus three
    // more bytes. Without the length the string would stop at 20.
    const std::vector<Case> cases = {
        {"no manifest", {cube}, "no bundle.json"},
        {"manifest not JSON", {{"bundle.json", "{model"}, cube}, "names no model"},
        {"model not a string", {{"bundle.json", R"({"model": 3})"}, cube}, "names no model"},
        {"model outside", {{"bundle.json", R"({"model": "../cube.fbx"})"}, cube}, "is no FBX file in the bundle"},
        {"model not FBX", {{"bundle.json", R"({"model": "cube.obj"})"}, {"cube.obj", "v 0 0 0"}}, "is no FBX file"},
        {"model missing", {{"bundle.json", R"({"model": "other.fbx"})"}, cube}, "holds no \"other.fbx\""},
        {"hostile entry", {{"bundle.json", R"({"model": "cube.fbx"})"}, cube, {"../evil", "x"}}, "leaves the unpack folder"},
        {"binary model", {{"bundle.json", R"({"model": "cube.fbx"})"}, {"cube.fbx", std::string("Kaydara FBX Binary  \0\x1a\0", 23)}},
         "Status: BinaryNotSupported"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that errors.back() can't be a message from the case before.
        errors.clear();
        const fs::path archive = folder / "bad.zip";
        ASSERT_TRUE(ZipArchive::Create(archive, c.entries)) << c.what;
        const auto model = Load(archive);
        ASSERT_TRUE(model.has_value()) << c.what;
        EXPECT_EQ(*model, nullptr) << c.what;
        ASSERT_FALSE(errors.empty()) << c.what;
        EXPECT_NE(errors.back().find(c.line), std::string::npos) << c.what << ": " << errors.back();
        // An entry named "../evil" would land one level above the bundle's own unpack folder,
        // which is in the cache.
        EXPECT_FALSE(fs::exists(folder / "data" / "cache" / "evil")) << c.what;
    }
    // Each case leaves its own "Target" root behind. A root with another name would be a holder
    // the loader failed to remove.
    for (const auto& child : engine.ActiveScene().Root().Children()) EXPECT_EQ(child->name, "Target");
}

TEST_F(ModelBundleTest, AModelWhoseTargetWentIsDropped) {
    const fs::path archive = folder / "cube.zip";
    ASSERT_TRUE(WriteDemoCubeBundle(archive));
    const auto model = Load(archive, true);
    ASSERT_TRUE(model.has_value());
    // The callback must still come, with null, when the target is gone, so that whoever waits for
    // it isn't left waiting.
    EXPECT_EQ(*model, nullptr);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("the model's place is gone"), std::string::npos) << errors.back();
    // Zero roots here, against one in the cube test, because the target was destroyed and the
    // holder has gone too.
    EXPECT_EQ(engine.ActiveScene().Root().ChildCount(), 0u);
}

}  // namespace
}  // namespace kelvo
