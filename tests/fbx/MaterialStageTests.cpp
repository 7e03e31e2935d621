// The material, texture and layered texture stages on small written texts: colours, file names,
// embedded images, map kinds and the bindings both texture connections build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QuillTestText.h"
#include "fbx/stages/QuillLayeredTextures.h"
#include "fbx/stages/QuillMaterials.h"
#include "fbx/stages/QuillTextures.h"
#include "fbx/stages/TextureBinding.h"

using namespace Brenn::Quill;
using namespace Brenn::Quill::Testing;

namespace {

std::string Material7(const std::string& id, const std::string& name, const std::string& properties) {
    return "\tMaterial: " + id + ", \"Material::" + name + "\", \"\" {\n\t\tVersion: 102\n\t\tProperties70:  {\n" +
           properties + "\t\t}\n\t}\n";
}

std::string Color(const std::string& property, const std::string& rgb) {
    return "\t\t\tP: \"" + property + "\", \"Color\", \"\", \"A\"," + rgb + "\n";
}

std::string Texture7(const std::string& id, const std::string& name, const std::string& body) {
    return "\tTexture: " + id + ", \"Texture::" + name + "\", \"\" {\n\t\tType: \"TextureVideoClip\"\n\t\tTextureName: \"Texture::" +
           name + "\"\n" + body + "\t}\n";
}

std::string Video7(const std::string& id, const std::string& relative, const std::string& contentLines) {
    return "\tVideo: " + id + ", \"Video::v" + id + "\", \"Clip\" {\n\t\tRelativeFilename: \"" + relative +
           "\"\n\t\tContent: ,\n" + contentLines + "\t}\n";
}

template <class Stage>
Stage& RunStage(Stage& stage, Loaded& doc) {
    stage.Init(doc.setting, *doc);
    return stage;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (auto b : bytes) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
    return out;
}

}  // namespace

// Colours are read from the header and the 9 lines below it; "DiffuseColor" ends the look, so an
// "EmissiveColor" after it is not read; names keep their colons.
TEST(QuillMaterials, ColoursAndTheirWindow) {
    std::string padding;
    for (int k = 0; k < 8; ++k) padding += "\t\t\tP: \"Pad\", \"Number\", \"\", \"A\",1\n";
    Loaded doc(Document7(Material7("1", "diffuseThenEmissive", Color("DiffuseColor", "0.5,0.25,1") + Color("EmissiveColor", "1,1,1")) +
                         Material7("2", "ns:emissiveFirst", Color("EmissiveColor", "0.1,0.2,0.3") + Color("DiffuseColor", "0,1,0")) +
                         Material7("3", "tooFar", padding + Color("DiffuseColor", "0,0,0")) +
                         Material7("1", "sameId", Color("DiffuseColor", "0,0,1"))));
    QuillMaterials stage;
    RunStage(stage, doc);
    ASSERT_TRUE(stage.IsDone());
    EXPECT_EQ(stage.Count(), 3u);
    EXPECT_EQ(stage.GetName("1"), "diffuseThenEmissive");  // the first object of an id stays
    EXPECT_EQ(stage.GetColor("1"), (kelvo::Color{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(stage.GetEmissiveColor("1"), (kelvo::Color{0, 0, 0, 1}));
    EXPECT_EQ(stage.GetName("2"), "ns:emissiveFirst");
    EXPECT_EQ(stage.GetColor("2"), (kelvo::Color{0, 1, 0, 1}));
    EXPECT_EQ(stage.GetEmissiveColor("2"), (kelvo::Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(stage.GetColor("3"), (kelvo::Color{1, 1, 1, 1}));  // its colour line is 12 lines down
    EXPECT_EQ(stage.GetProperty("9"), nullptr);
}

// Version 6.1 keys materials by name and writes its colours further down: the whole object is read.
TEST(QuillMaterials, Version61ByName) {
    std::string props;
    for (int k = 0; k < 10; ++k) props += "\t\t\tProperty: \"Pad\", \"Number\", \"A\",1\n";
    const std::string text = Header("6.1.0") + "Objects:  {\n\tMaterial: \"Material::phong1\", \"\" {\n\t\tProperties60:  {\n" +
                             props + "\t\t\tProperty: \"EmissiveColor\", \"Color\", \"A\",0.5,0.5,0.5\n" +
                             "\t\t\tProperty: \"DiffuseColor\", \"Color\", \"A\",1,0,0\n\t\t}\n\t}\n}\n";
    Loaded doc(text);
    QuillMaterials stage;
    RunStage(stage, doc);
    EXPECT_EQ(stage.GetColor("phong1"), (kelvo::Color{1, 0, 0, 1}));
    EXPECT_EQ(stage.GetEmissiveColor("phong1"), (kelvo::Color{0.5f, 0.5f, 0.5f, 1}));
}

// The file name is the last path component, after "/" or "\", whatever the writer's system; it
// never leads out of the texture folder.
TEST(TextureFileName, LastComponentThatStaysInTheFolder) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"\"D:/maps/x.png\"", "x.png"},
        {"\"D:\\Dev\\maps\\wood.png\"", "wood.png"},
        {" \"textures\\tiny_clouds.png\"", "tiny_clouds.png"},
        {"\"textures/wood.png\"", "wood.png"},
        {"\"wood.png\"", "wood.png"},
        {"\"..\\..\\..\\Desktop\\uv_test.png\"", "uv_test.png"},
        {"\"/etc/passwd\"", "passwd"},
        {"\"../../secret\"", "secret"},
        {"\"..\"", ""},
        {"\"maps/..\"", ""},
        {"\"maps/.\"", ""},
        {"\"maps/\"", ""},
        {"\"\"", ""},
        {"\"Map #2.PNG\"", "Map #2.PNG"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextureFileName(c.path), c.name) << c.path;
}

// Textures: object headers only ("TextureName:" lines are none), the first object of an id,
// "FileName: " within the header and 15 lines, "Translation" and "Scaling".
TEST(QuillTextures, RecordsFromHeaderLines) {
    std::string far;
    for (int k = 0; k < 15; ++k) far += "\t\tPad: 0\n";
    Loaded doc(Document7(
        Texture7("10", "wood", "\t\tP: \"Translation\", \"Vector\", \"\", \"A\",0.5,0.25,0\n"
                               "\t\tP: \"Scaling\", \"Vector\", \"\", \"A\",2,3,1\n"
                               "\t\tFileName: \"D:/maps/wood.png\"\n") +
        Texture7("11", "noFile", "") + Texture7("12", "tooFar", far + "\t\tFileName: \"x.png\"\n") +
        Texture7("10", "again", "\t\tFileName: \"other.png\"\n")));
    QuillTextures stage;
    RunStage(stage, doc);
    ASSERT_TRUE(stage.IsDone());
    EXPECT_EQ(stage.Count(), 3u);
    EXPECT_EQ(stage.GetProperty(""), nullptr);
    const auto* wood = stage.GetProperty("10");
    ASSERT_TRUE(wood);
    EXPECT_EQ(wood->filename, "wood.png");
    EXPECT_EQ(wood->offset, (kelvo::Vec2{0.5f, 0.25f}));
    EXPECT_EQ(wood->scaling, (kelvo::Vec2{2, 3}));
    EXPECT_EQ(stage.GetProperty("11")->filename, "noFile");
    EXPECT_EQ(stage.GetProperty("12")->filename, "tooFar");
    EXPECT_FALSE(stage.IsEmbedded());
}

// Embedded images are stored under the same file name the texture records take; a content split
// over several quoted strings, each padded, is decoded string by string; a broken content is not
// stored; the first image of a name stays.
TEST(QuillTextures, EmbeddedImages) {
    Loaded doc(Document7(Video7("1", "textures\\a.png", " \"TWE=\",\"TQ==\"\n") +
                         Video7("2", "D:\\x\\b.png", " \"TWFu\",\n \"TWFu\"\n") +
                         Video7("3", "c.png", " \"T!==\"\n") +
                         Video7("4", "a.png", " \"AAAA\"\n") +
                         Texture7("10", "t", "\t\tFileName: \"C:/maps/a.png\"\n")));
    QuillTextures stage;
    RunStage(stage, doc);
    EXPECT_TRUE(stage.IsEmbedded());
    const std::string name = stage.GetProperty("10")->filename;
    ASSERT_TRUE(stage.GetEmbeddedTexture(name));
    EXPECT_EQ(Hex(*stage.GetEmbeddedTexture(name)), "4d614d");
    ASSERT_TRUE(stage.GetEmbeddedTexture("b.png"));
    EXPECT_EQ(Hex(*stage.GetEmbeddedTexture("b.png")), "4d616e4d616e");
    EXPECT_EQ(stage.GetEmbeddedTexture("c.png"), nullptr);
    stage.Clear();  // the loader reads the images after the stage is released
    EXPECT_TRUE(stage.GetEmbeddedTexture("b.png"));
}

// Kinds a word names, by shader family and settings.
TEST(TextureBinding, KindsPerShaderType) {
    FBXSetting all;
    all.textures = {Imported::Yes, true, true, true, true, true, true};
    FBXSetting legacy = all;
    legacy.materials.shaderType = ShaderType::Legacy;
    FBXSetting defaults;
    using K = std::vector<MapKind>;
    struct Case {
        const char* word;
        const FBXSetting* setting;
        K kinds;
    };
    const Case cases[] = {
        {"DiffuseColor", &all, {MapKind::Color}},
        {"NormalMap", &all, {MapKind::Normal}},
        {"NormalMap", &defaults, {}},
        {"DisplacementColor", &all, {MapKind::Height}},
        {"AmbientColor", &all, {MapKind::Occlusion}},
        {"OcclusionColor", &all, {MapKind::Occlusion}},
        {"EmissiveColor", &all, {MapKind::Emission}},
        {"EmissiveColor", &legacy, {}},
        {"Bump", &all, {MapKind::Detail}},
        {"Bump", &legacy, {}},
        {"DiffuseColor_EmissiveColor", &all, {MapKind::Color, MapKind::Emission}},
        {"DiffuseColor_EmissiveColor", &legacy, {MapKind::Color}},
        {"SpecularColor", &all, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(KindsOf(c.word, *c.setting), c.kinds) << c.word;
}

TEST(TextureBinding, TextAndFirstFileOfAKind) {
    TextureBinding binding;
    EXPECT_EQ(binding.Text(),
              "DiffuseColor,texDiffuseMap,NormalMap,texNormalMap,DisplacementColor,texHeightMap,OcclusionColor,"
              "texOcclusionColorMap,EmissiveColor,texEmissiveColorMap,Bump,texBumpMap");
    binding.Bind(MapKind::Color, "wood.png");
    binding.Bind(MapKind::Color, "other.png");
    binding.Bind(MapKind::Normal, "texDiffuseMap.png");
    EXPECT_EQ(binding.Text(),
              "DiffuseColor,wood.png,NormalMap,texDiffuseMap.png,DisplacementColor,texHeightMap,OcclusionColor,"
              "texOcclusionColorMap,EmissiveColor,texEmissiveColorMap,Bump,texBumpMap");
}

// A texture connected straight to a material binds as the kind its connection names; a property
// naming no kind binds the colour map; each kind keeps its first file; scale and offset are the
// colour map's.
TEST(QuillTextures, DirectConnectionsByProperty) {
    Loaded doc(Document7(Texture7("10", "a", "\t\tFileName: \"e.png\"\n") +
                         Texture7("11", "b", "\t\tP: \"Scaling\", \"Vector\", \"\", \"A\",2,2,1\n\t\tFileName: \"d.png\"\n") +
                         Texture7("12", "c", "\t\tFileName: \"d2.png\"\n") +
                         Texture7("13", "d", "\t\tFileName: \"base.png\"\n")));
    doc.setting.textures.emissionmaps = true;
    QuillTextures stage;
    RunStage(stage, doc);
    stage.CreateMaterial("10", "100", "EmissiveColor");
    stage.CreateMaterial("11", "100", "DiffuseColor");
    stage.CreateMaterial("12", "100", "DiffuseColor");
    stage.CreateMaterial("12", "100", "TransparentColor");
    stage.CreateMaterial("13", "101", "Maya|baseColor");
    stage.CreateMaterial("10", "101", "AmbientColor");  // occlusion maps are off
    stage.CreateMaterial("99", "102", "DiffuseColor");  // no such texture
    const auto* first = stage.GetTextures("100");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->binding.File(MapKind::Color), "d.png");
    EXPECT_EQ(first->binding.File(MapKind::Emission), "e.png");
    EXPECT_EQ(first->scale, (kelvo::Vec2{2, 2}));
    const auto* second = stage.GetTextures("101");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->binding.File(MapKind::Color), "base.png");
    EXPECT_FALSE(second->binding.HasFile(MapKind::Occlusion));
    EXPECT_EQ(stage.GetTextures("102"), nullptr);
}

// A texture connected to a layered texture before or after the layered texture is connected to
// its material gives the same binding; the kind word is the layered texture's name.
TEST(QuillLayeredTextures, BothConnectionOrdersBindTheSame) {
    const std::string layered = "\tLayeredTexture: 50, \"LayeredTexture::NormalMap\", \"\" {\n\t}\n"
                                "\tLayeredTexture: 51, \"LayeredTexture::DiffuseColor\", \"\" {\n\t}\n";
    for (bool textureFirst : {true, false}) {
        SCOPED_TRACE(textureFirst);
        for (bool normalmaps : {true, false}) {
            Loaded doc(Document7(layered + Texture7("10", "n", "\t\tFileName: \"n.png\"\n")));
            doc.setting.textures.normalmaps = normalmaps;
            QuillTextures textures;
            QuillLayeredTextures stage;
            RunStage(textures, doc);
            RunStage(stage, doc);
            auto textureToLayered = [&] {
                textures.CreateTexture("50", "10");
                stage.CreateTexture("50", *textures.GetProperty("10"));
            };
            if (textureFirst) textureToLayered();
            stage.CreateMaterial("50", "100", textures.GetTexture("50"));
            if (!textureFirst) textureToLayered();
            const auto* binding = stage.GetTextures("100");
            ASSERT_TRUE(binding);
            EXPECT_EQ(binding->binding.File(MapKind::Normal), normalmaps ? "n.png" : "");
            EXPECT_FALSE(binding->binding.HasFile(MapKind::Color));
        }
    }
}

// Malformed material and texture text ends every stage with its done flag set.
TEST(MaterialStages, MalformedTextEnds) {
    const std::string texts[] = {
        Document7("\tMaterial: \"Material::\n\tTexture: , \"Texture::\n\tLayeredTexture: \"LayeredTexture::"),
        Document7("\tTexture: 1, \"Texture::x\", \"\" {\n\t\tFileName:"),
        Document7(Video7("1", "", "")),
        Document7("\t\tContent: ,\n \"AAAA"),
        Document7("Content: ,"),
        Header() + "Objects:  {\n\tMaterial: 1, \"Material::m\", \"\" {\n\t\tP: \"DiffuseColor\",,,\n",
    };
    for (const std::string& text : texts) {
        Loaded doc(text);
        QuillMaterials materials;
        QuillTextures textures;
        QuillLayeredTextures layered;
        RunStage(materials, doc);
        RunStage(textures, doc);
        RunStage(layered, doc);
        EXPECT_TRUE(materials.IsDone() && textures.IsDone() && layered.IsDone()) << text;
    }
}
