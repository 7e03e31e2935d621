// The texture loader on its own: which loads a binding starts under the settings, images shared
// between slots, normal maps, and the warning lines of refused DDS and TGA files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fbx/engine/QuillTexture2D.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/media/ImageCodec.h"
#include "platform/render/RenderTypes.h"

using namespace Brenn::Quill;
namespace fs = std::filesystem;

namespace {

class TextureLoader : public ::testing::Test {
protected:
    void SetUp() override {
        kelvo::RegisterRenderTypes();
        kelvo::Log::SetConsoleOutput(false);
        folder = fs::temp_directory_path() / ("quill-loader-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        kelvo::Picture picture(2, 2, {51, 179, 26, 255});
        const auto png = kelvo::EncodePng(picture);
        for (const char* name : {"c.png", "n.png", "h.png", "o.png", "e.png", "d.png"})
            std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                  static_cast<std::streamsize>(png.size()));
        listener = kelvo::Log::Subscribe([this](const std::string& message, const std::string&, kelvo::LogLevel level) {
            if (level == kelvo::LogLevel::Warning) warnings.push_back(message);
        });
    }
    void TearDown() override {
        kelvo::Log::Unsubscribe(listener);
        fs::remove_all(folder);
    }

    QuillTexture2D& Loader(const FBXSetting& base) {
        auto& loader = engine.ActiveScene().CreateRoot("root").AddComponent<QuillTexture2D>();
        FBXSetting setting = base;
        setting.paths.urlTextures = folder.string() + "/";
        loader.Init(setting);
        return loader;
    }

    static TextureBinding AllKinds() {
        TextureBinding binding;
        const char* files[] = {"c.png", "n.png", "h.png", "o.png", "e.png", "d.png"};
        for (std::size_t k = 0; k < MapKindCount; ++k) binding.Bind(static_cast<MapKind>(k), files[k]);
        return binding;
    }

    fs::path folder;
    kelvo::Engine engine;
    std::vector<std::string> warnings;
    int listener = 0;
};

}  // namespace

// A binding naming a file of every kind loads the kinds the settings allow; the legacy shaders
// take colour and normal maps alone.
TEST_F(TextureLoader, KindsThatLoad) {
    FBXSetting colourOnly;
    FBXSetting all;
    all.textures = {Imported::Yes, true, true, true, true, true, true};
    FBXSetting legacy = all;
    legacy.materials.shaderType = ShaderType::Legacy;
    struct Case {
        const FBXSetting* setting;
        std::vector<std::string> properties;
    };
    const Case cases[] = {
        {&colourOnly, {"_MainTex"}},
        {&all, {"_MainTex", "_BumpMap", "_ParallaxMap", "_OcclusionMap", "_EmissionMap", "_DetailMask"}},
        {&legacy, {"_MainTex", "_BumpMap"}},
    };
    for (const Case& c : cases) {
        QuillTexture2D& loader = Loader(*c.setting);
        auto slot = std::make_shared<kelvo::Material>();
        loader.SetTexture(slot, AllKinds());
        loader.SetTexture(slot, TextureBinding{});  // a binding without files loads nothing
        loader.Apply();
        ASSERT_TRUE(engine.RunUntilWithin([&] { return loader.IsIdle(); }, 60));
        EXPECT_EQ(loader.textures.size(), c.properties.size());
        std::vector<std::string> set;
        for (const char* property : {"_MainTex", "_BumpMap", "_ParallaxMap", "_OcclusionMap", "_EmissionMap", "_DetailMask"})
            if (slot->GetTexture(property)) set.push_back(property);
        EXPECT_EQ(set, c.properties);
        EXPECT_EQ(loader.Count, 1);
        loader.GetElement().Destroy();
        engine.RunFrame();
    }
}

// One file as a normal map on one slot and a colour map on another: the first load decodes it
// (repacked), the second slot reuses that texture. The repacked pixel (0.2, 0.7, 0.1, 1) reads
// (0.7, 0.7, 0.7, 0.2), up to the block compression.
TEST_F(TextureLoader, SharedFileAndNormalMap) {
    FBXSetting setting;
    setting.textures.normalmaps = true;
    QuillTexture2D& loader = Loader(setting);
    auto first = std::make_shared<kelvo::Material>();
    auto second = std::make_shared<kelvo::Material>();
    TextureBinding normal, colour;
    normal.Bind(MapKind::Normal, "n.png");
    colour.Bind(MapKind::Color, "n.png");
    loader.SetTexture(first, normal);
    loader.SetTexture(second, colour);
    loader.Apply();
    ASSERT_TRUE(engine.RunUntilWithin([&] { return loader.IsIdle(); }, 60));
    ASSERT_TRUE(first->GetTexture("_BumpMap"));
    EXPECT_EQ(first->GetTexture("_BumpMap"), second->GetTexture("_MainTex"));
    EXPECT_TRUE(loader.normalMapDone);
    auto texture = std::static_pointer_cast<kelvo::Texture2D>(first->GetTexture("_BumpMap"));
    const kelvo::Color c = texture->GetPixel(0, 0);
    EXPECT_NEAR(c.r, 0.7f, 0.03f);
    EXPECT_NEAR(c.b, 0.7f, 0.03f);
    EXPECT_NEAR(c.a, 0.2f, 0.03f);
}

// Refused DDS and TGA files log the warning line and assign nothing; a missing folder file
// still counts as a finished colour map.
TEST_F(TextureLoader, RefusedFilesWarn) {
    QuillTexture2D& loader = Loader(FBXSetting{});
    kelvo::Material slot;
    std::vector<std::uint8_t> dds(128, 0);
    dds[4] = 124;
    dds[12] = 64, dds[16] = 64;  // 64 x 64 announced, no blocks
    loader.LoadTexture("short.dds", dds, slot, MapKind::Color);
    std::vector<std::uint8_t> tga(18, 0);
    tga[12] = 2, tga[14] = 2, tga[16] = 16;
    loader.LoadTexture("deep.tga", tga, slot, MapKind::Color);
    tga[2] = 10, tga[16] = 24;  // run-length packets that end before the four pixels
    tga.push_back(0x80), tga.push_back(1), tga.push_back(2), tga.push_back(3);
    loader.LoadTexture("cut.tga", tga, slot, MapKind::Color);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Invalid DDS DXTn texture. Unable to read",
                                                  "TGA texture don't have 32 or 24 bit depth",
                                                  "TGA texture is damaged or cut short"}));
    EXPECT_EQ(slot.GetTexture("_MainTex"), nullptr);
    EXPECT_TRUE(loader.textures.empty());

    auto missing = std::make_shared<kelvo::Material>();
    TextureBinding binding;
    binding.Bind(MapKind::Color, "absent.png");
    loader.SetTexture(missing, binding);
    loader.Apply();
    ASSERT_TRUE(engine.RunUntilWithin([&] { return loader.IsIdle(); }, 60));
    EXPECT_EQ(loader.Count, 1);
    EXPECT_EQ(missing->GetTexture("_MainTex"), nullptr);
}

// The embedded loads wait a frame, then decode; a name with no stored image loads nothing.
TEST_F(TextureLoader, EmbeddedImages) {
    QuillTexture2D& loader = Loader(FBXSetting{});
    auto images = std::make_shared<EmbeddedImages>();
    std::ifstream file(folder / "c.png", std::ios::binary);
    (*images)["c.png"] = std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {});
    auto slot = std::make_shared<kelvo::Material>();
    auto other = std::make_shared<kelvo::Material>();
    TextureBinding stored, absent;
    stored.Bind(MapKind::Color, "c.png");
    absent.Bind(MapKind::Color, "x.png");
    loader.SetTexture_2(slot, stored);
    loader.SetTexture_2(other, absent);
    loader.Apply2(images);
    EXPECT_EQ(slot->GetTexture("_MainTex"), nullptr);
    EXPECT_FALSE(loader.IsIdle());
    engine.RunFrame();
    engine.RunFrame();
    EXPECT_TRUE(loader.IsIdle());
    ASSERT_TRUE(slot->GetTexture("_MainTex"));
    EXPECT_EQ(slot->GetTexture("_MainTex")->width, 2);
    EXPECT_EQ(other->GetTexture("_MainTex"), nullptr);
    EXPECT_EQ(loader.Count, 0);  // embedded loads touch no counter
}
