// Materials and textures through the import driver: the slot "0" rule, colours, bindings from
// written texts, and real fixtures with embedded images, folder images and 6.1 connections.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "QuillTestText.h"
#include "fbx/engine/QuillImport.h"
#include "fbx/engine/QuillTexture2D.h"
#include "fbx/engine/SceneCheck.h"
#include "fbx/reader/QuillStads.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderTypes.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;
namespace fs = std::filesystem;

namespace {

const std::string Fixtures = QUILL_FIXTURES;

std::string Model7(const std::string& id, const std::string& name) {
    return "\tModel: " + id + ", \"Model::" + name + "\", \"Mesh\" {\n\t\tShading: T\n\t}\n";
}

std::string Material7(const std::string& id, const std::string& name, const std::string& rgb) {
    return "\tMaterial: " + id + ", \"Material::" + name + "\", \"\" {\n\t\tProperties70:  {\n\t\t\tP: \"EmissiveColor\", \"Color\", \"\", \"A\",0.25,0.5,1\n" +
           "\t\t\tP: \"DiffuseColor\", \"Color\", \"\", \"A\"," + rgb + "\n\t\t}\n\t}\n";
}

class MaterialImport : public ::testing::Test {
protected:
    void SetUp() override {
        kelvo::RegisterRenderTypes();
        kelvo::Log::SetConsoleOutput(false);
        folder = fs::temp_directory_path() / ("quill-materials-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    QuillImport& Importer(const std::string& modelFolder, const std::string& name) {
        auto& import = engine.ActiveScene().CreateRoot("importer").AddComponent<QuillImport>();
        import.setting.paths.urlModels = modelFolder;
        import.setting.paths.filename = name;
        import.setting.paths.urlTextures = Fixtures + "/textures/";
        import.setting.paths.runnningMethode = RunnningMethode::MainThread;
        engine.RunFrame();
        return import;
    }
    QuillImport& Written(const std::string& text) {
        std::ofstream(folder / "model.fbx", std::ios::binary) << text;
        return Importer(folder.string() + "/", "model");
    }
    QuillImport& Fixture(const std::string& name) { return Importer(Fixtures + "/", name); }

    // Runs the import and the texture loads it started to their end.
    void Finish(QuillImport& import) {
        import.Load();
        ASSERT_TRUE(engine.RunUntilWithin([&] { return import.IsDone(); }, 60));
        ASSERT_EQ(import.setting.Status, FBXStatus::Success);
        auto* loader = import.GetObject()->GetComponent<QuillTexture2D>();
        if (loader) {
            ASSERT_TRUE(engine.RunUntilWithin([&] { return loader->IsIdle(); }, 60));
        }
        if (auto fault = CheckScene(*import.GetObject())) ADD_FAILURE() << *fault;
    }

    static std::vector<kelvo::MaterialPtr> Slots(QuillImport& import, const std::string& node) {
        kelvo::Element* e = import.GetObject()->Find(node);
        auto* renderer = e ? e->GetComponent<kelvo::MeshRenderer>() : nullptr;
        return renderer ? renderer->materials : std::vector<kelvo::MaterialPtr>{};
    }

    static std::string TextureName(const kelvo::Material& material, std::string_view property) {
        kelvo::TexturePtr texture = material.GetTexture(property);
        return texture ? texture->name : "";
    }

    fs::path folder;
    kelvo::Engine engine;
};

}  // namespace

// Two sub-meshes and three material connections: the first two claim the slots named "0" in
// connection order, the third finds none and changes nothing; a material connected to a node
// without a renderer and an unknown material id change nothing either.
TEST_F(MaterialImport, SlotZeroRule) {
    const std::string objects =
        Geometry7("101", "0,0,0,100,0,0,100,100,0,0,100,0", "0,1,-3,1,2,-4", MaterialLayer("0,1")) + Model7("201", "A") +
        Model7("202", "Empty") + Material7("301", "red", "1,0,0") + Material7("302", "green", "0,1,0") +
        Material7("303", "blue", "0,0,1");
    const std::string connections =
        Connect7("Model::A, Model::RootNode", "201", "0") + Connect7("Model::Empty, Model::RootNode", "202", "0") +
        Connect7("Geometry::, Model::A", "101", "201") + Connect7("Material::blue, Model::Empty", "303", "202") +
        Connect7("Material::missing, Model::A", "399", "201") + Connect7("Material::green, Model::A", "302", "201") +
        Connect7("Material::red, Model::A", "301", "201") + Connect7("Material::blue, Model::A", "303", "201");
    for (bool emission : {false, true}) {
        SCOPED_TRACE(emission);
        auto& import = Written(Document7(objects, connections));
        import.setting.textures.emissionmaps = emission;
        Finish(import);
        auto slots = Slots(import, "A");
        ASSERT_EQ(slots.size(), 2u);
        EXPECT_EQ(slots[0]->name, "green");
        EXPECT_EQ(slots[0]->GetMainColor(), (kelvo::Color{0, 1, 0, 1}));
        EXPECT_EQ(slots[1]->name, "red");
        EXPECT_EQ(slots[1]->GetMainColor(), (kelvo::Color{1, 0, 0, 1}));
        EXPECT_EQ(slots[0]->HasColor("_EmissionColor"), emission);
        if (emission) {
            EXPECT_EQ(slots[1]->GetColor("_EmissionColor"), (kelvo::Color{0.25f, 0.5f, 1, 1}));
        }
        EXPECT_EQ(QuillStads::materialCount.load(), 3);
        import.GetElement().Destroy();
        import.GetObject()->Destroy();
        engine.RunFrame();
    }
}

// Materials without textures still get their colours.
TEST_F(MaterialImport, ColoursWithoutTextures) {
    auto& import = Fixture("maya_duplicated_texture_7700_ascii");
    import.setting.textures.textureImported = Imported::No;
    Finish(import);
    auto slots = Slots(import, "pCube1");
    ASSERT_EQ(slots.size(), 4u);
    EXPECT_EQ(slots[3]->name, "lambert3");
    EXPECT_EQ(TextureName(*slots[3], "_MainTex"), "");
    EXPECT_EQ(import.GetObject()->GetComponent<QuillTexture2D>(), nullptr);
}

// maya_shared_textures: written on Windows ("D:/Dev/...") with six embedded PNGs. Texture and
// image names meet on the last path component. Special takes file10 (tiny_clouds.png, 32 x 32)
// as its colour map; Shared is connected through "EmissiveColor" (file4, checkerboard_emissive),
// "AmbientColor" (file2), "DiffuseColor" (file1, checkerboard_ambient.png), "DiffuseFactor",
// "Bump" (file6, checkerboard_bump) and "TransparentColor", and its emissive colour is 0.5 grey.
TEST_F(MaterialImport, SharedEmbeddedTextures) {
    auto& import = Fixture("maya_shared_textures_7500_ascii");
    import.setting.textures.emissionmaps = true;
    import.setting.textures.detailmasks = true;
    import.setting.paths.urlTextures = folder.string() + "/";  // embedded images only
    Finish(import);
    auto a = Slots(import, "A");
    auto b = Slots(import, "B");
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0]->name, "Special");
    EXPECT_EQ(TextureName(*a[0], "_MainTex"), "tiny_clouds.png");
    EXPECT_EQ(a[0]->GetTexture("_EmissionMap"), nullptr);
    for (const auto& shared : {a[1], b[0]}) {
        EXPECT_EQ(shared->name, "Shared");
        EXPECT_EQ(TextureName(*shared, "_MainTex"), "checkerboard_ambient.png");
        EXPECT_EQ(TextureName(*shared, "_EmissionMap"), "checkerboard_emissive.png");
        EXPECT_EQ(TextureName(*shared, "_DetailMask"), "checkerboard_bump.png");
        EXPECT_EQ(shared->GetTexture("_OcclusionMap"), nullptr);  // occlusion maps are off
        EXPECT_EQ(shared->GetColor("_EmissionColor"), (kelvo::Color{0.5f, 0.5f, 0.5f, 1}));
        EXPECT_EQ(shared->GetMainColor(), (kelvo::Color{1, 1, 1, 1}));
    }
    EXPECT_EQ(a[1]->GetTexture("_MainTex"), b[0]->GetTexture("_MainTex"));  // decoded once
    const auto& textures = import.GetObject()->GetComponent<QuillTexture2D>()->textures;
    ASSERT_EQ(textures.size(), 4u);
    EXPECT_EQ(textures.at("tiny_clouds.png")->width, 32);
    EXPECT_EQ(textures.at("checkerboard_ambient.png")->width, 128);
    EXPECT_EQ(textures.at("checkerboard_ambient.png")->Format(), kelvo::TextureFormat::DXT5);
    EXPECT_EQ(QuillStads::textureCount.load(), 4);
}

// The 1.3 MB box: its PNG is split over two quoted strings, each padded; joined and decoded
// string by string it is the 1024 x 1024 paper.png.
TEST_F(MaterialImport, FragmentedEmbeddedContent) {
    auto& import = Fixture("box_embedded_texture_fragmented");
    Finish(import);
    auto slots = Slots(import, "Box");
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0]->name, "Default");
    kelvo::TexturePtr texture = slots[0]->GetTexture("_MainTex");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->name, "paper.png");
    EXPECT_EQ(texture->width, 1024);
    EXPECT_EQ(texture->height, 1024);
}

// jeep1: seven meshes share Material01 and its folder JPEG; the image is fetched by each slot
// and decoded once (512 x 512, compressed to DXT1); the Standard shader's "_Mode" is 0; with the
// legacy shaders the slot turns "Transparent/Diffuse".
TEST_F(MaterialImport, FolderJpeg) {
    for (ShaderType shader : {ShaderType::Standard, ShaderType::Legacy}) {
        auto& import = Fixture("jeep1");
        import.setting.paths.urlTextures = Fixtures + "/";
        import.setting.materials.shaderType = shader;
        Finish(import);
        auto* loader = import.GetObject()->GetComponent<QuillTexture2D>();
        ASSERT_TRUE(loader);
        EXPECT_EQ(loader->textures.size(), 1u);
        EXPECT_EQ(QuillStads::textureCount.load(), 1);
        EXPECT_GT(loader->Count, 1);
        int textured = 0;
        for (auto* renderer : import.GetObject()->GetComponentsInChildren<kelvo::MeshRenderer>())
            for (const auto& slot : renderer->materials) {
                if (TextureName(*slot, "_MainTex") != "jeep1.jpg") continue;
                ++textured;
                EXPECT_EQ(slot->GetTexture("_MainTex"), loader->textures.at("jeep1.jpg"));
                if (shader == ShaderType::Legacy) {
                    EXPECT_EQ(slot->GetShader().name, "Transparent/Diffuse");
                }
            }
        EXPECT_EQ(textured, loader->Count);
        const auto& jpeg = *loader->textures.at("jeep1.jpg");
        EXPECT_EQ(jpeg.width, 512);
        EXPECT_EQ(jpeg.Format(), kelvo::TextureFormat::DXT1);
        import.GetElement().Destroy();
        import.GetObject()->Destroy();
        engine.RunFrame();
    }
}

// Four materials use the same tiny_clouds.png; lambert3's texture is scaled 2 x 2.
TEST_F(MaterialImport, ScaleAndOffsetOfTheColourMap) {
    auto& import = Fixture("maya_duplicated_texture_7700_ascii");
    Finish(import);
    auto slots = Slots(import, "pCube1");
    ASSERT_EQ(slots.size(), 4u);
    for (std::size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(TextureName(*slots[b], "_MainTex"), "tiny_clouds.png");
        const kelvo::Vec2 scale = slots[b]->name == "lambert3" ? kelvo::Vec2{2, 2} : kelvo::Vec2{1, 1};
        EXPECT_EQ(slots[b]->GetTextureScale("_MainTex"), scale) << slots[b]->name;
        EXPECT_EQ(slots[b]->GetTextureOffset("_MainTex"), (kelvo::Vec2{0, 0}));
    }
    EXPECT_EQ(QuillStads::textureCount.load(), 1);
}

// Version 6.1: the material is keyed by name and found through its Connect: line; the first
// texture connected to the model (file1, checkerboard_diffuse.png) is its colour map.
TEST_F(MaterialImport, Version61MaterialAndColourMap) {
    auto& import = Fixture("maya_textured_cube_6100_ascii");
    import.setting.textures.emissionmaps = true;
    Finish(import);
    auto slots = Slots(import, "pCube1");
    ASSERT_EQ(slots.size(), 1u);
    EXPECT_EQ(slots[0]->name, "phong1");
    EXPECT_EQ(slots[0]->GetMainColor(), (kelvo::Color{1, 1, 1, 1}));
    EXPECT_EQ(slots[0]->GetColor("_EmissionColor"), (kelvo::Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(TextureName(*slots[0], "_MainTex"), "checkerboard_diffuse.png");
}

TEST(DownloadErrorStatus, ErrorTexts) {
    struct Case {
        const char* error;
        FBXStatus status;
    };
    const Case cases[] = {
        {"Couldn't resolve host name", FBXStatus::InternetNotAvailable},
        {"Cannot resolve host", FBXStatus::InternetNotAvailable},
        {"CONNECTION REFUSED", FBXStatus::InternetNotAvailable},
        {"connection refused", FBXStatus::UnknownError},
        {"couldn't open file", FBXStatus::FileNotFound},
        {"Couldn't read a file:// file", FBXStatus::FileNotFound},
        {"Couldn't connect to server", FBXStatus::UnknownError},
        {"HTTP/1.1 404 Not Found", FBXStatus::UnknownError},
    };
    for (const Case& c : cases) EXPECT_EQ(DownloadErrorStatus(c.error), c.status) << c.error;
}

// Layered textures through the binding pass: a texture reaches its material through a layered
// texture named after its kind, whichever of the two connections comes first.
TEST_F(MaterialImport, LayeredTexturesThroughThePasses) {
    const std::string objects =
        Geometry7("101", "0,0,0,100,0,0,0,100,0", "0,1,-3") + Model7("201", "A") + Material7("301", "m", "1,1,1") +
        "\tLayeredTexture: 401, \"LayeredTexture::NormalMap\", \"\" {\n\t}\n" +
        "\tTexture: 501, \"Texture::n\", \"\" {\n\t\tFileName: \"D:\\maps\\checkerboard_bump.png\"\n\t}\n";
    const std::string head = Connect7("Model::A, Model::RootNode", "201", "0") + Connect7("Geometry::, Model::A", "101", "201");
    const std::string textureToLayered = Connect7("Texture::n, LayeredTexture::NormalMap", "501", "401");
    const std::string layeredToMaterial = Connect7("LayeredTexture::NormalMap, Material::m", "401", "301");
    const std::string materialToModel = Connect7("Material::m, Model::A", "301", "201");
    for (bool textureFirst : {true, false}) {
        SCOPED_TRACE(textureFirst);
        auto& import = Written(Document7(objects, head + (textureFirst ? textureToLayered + layeredToMaterial
                                                                       : layeredToMaterial + textureToLayered) +
                                                      materialToModel));
        import.setting.textures.normalmaps = true;
        Finish(import);
        auto slots = Slots(import, "A");
        ASSERT_EQ(slots.size(), 1u);
        EXPECT_EQ(slots[0]->name, "m");
        EXPECT_EQ(TextureName(*slots[0], "_BumpMap"), "checkerboard_bump.png");
        EXPECT_EQ(slots[0]->GetTexture("_MainTex"), nullptr);
        import.GetElement().Destroy();
        import.GetObject()->Destroy();
        engine.RunFrame();
    }
}

// With objectPerFrame 5 the slot material pass handles 10 material connections a frame: 23 of
// them take three frames (10, 10, 3). An import nobody watches runs it in one.
TEST_F(MaterialImport, SlotMaterialPacing) {
    std::string objects, connections;
    for (int k = 0; k < 23; ++k) {
        const std::string n = std::to_string(k);
        objects += Geometry7(std::to_string(1000 + k), "0,0,0,100,0,0,0,100,0", "0,1,-3") + Model7(std::to_string(2000 + k), "n" + n) +
                   Material7(std::to_string(3000 + k), "m" + n, "1,1,1");
        connections += Connect7("Model::n" + n + ", Model::RootNode", std::to_string(2000 + k), "0") +
                       Connect7("Geometry::, Model::n" + n, std::to_string(1000 + k), std::to_string(2000 + k)) +
                       Connect7("Material::m" + n + ", Model::n" + n, std::to_string(3000 + k), std::to_string(2000 + k));
    }
    for (bool paced : {true, false}) {
        SCOPED_TRACE(paced);
        auto& import = Written(Document7(objects, connections));
        import.paced = paced;
        import.setting.textures.textureImported = Imported::No;
        import.Load();
        auto named = [&] {
            int count = 0;
            for (int k = 0; k < 23; ++k) {
                kelvo::Element* node = engine.ActiveScene().Find("model/n" + std::to_string(k));
                auto* renderer = node ? node->GetComponent<kelvo::MeshRenderer>() : nullptr;
                if (renderer && renderer->SlotCount() == 1 && renderer->materials[0]->name != "0") ++count;
            }
            return count;
        };
        std::vector<int> seen;
        while (!import.IsDone() && seen.size() < 200) {
            const int count = named();
            if (count > 0 && (seen.empty() || seen.back() != count)) seen.push_back(count);
            engine.RunFrame();
        }
        if (seen.empty() || seen.back() != named()) seen.push_back(named());
        // Unpaced, the whole pass runs in one frame.
        EXPECT_EQ(seen, (paced ? std::vector<int>{10, 20, 23} : std::vector<int>{23}));
        import.GetElement().Destroy();
        import.GetObject()->Destroy();
        engine.RunFrame();
    }
}

// Only an http or https address is downloaded: a local folder whose name holds "http" is read
// from disk.
TEST_F(MaterialImport, LocalFolderNamedHttp) {
    const fs::path local = folder / "http-models";
    fs::create_directories(local);
    fs::copy_file(Fixtures + "/maya_cube_7400_ascii.fbx", local / "cube.fbx");
    auto& import = Importer(local.string() + "/", "cube");
    Finish(import);
    EXPECT_EQ(import.Statuses().front(), FBXStatus::Loading);
    ASSERT_TRUE(import.GetObject());
    EXPECT_EQ(Slots(import, "pCube1").size(), 1u);
}
