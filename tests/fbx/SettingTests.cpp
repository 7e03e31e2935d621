/*
 * Pins down the small pieces around reading a file: telling the FBX version from the first line,
 * building paths, the default settings and the load counters. The cases are independent of each
 * other except that the counters are static, so what one test adds stays until Init clears it.
 */
#include <gtest/gtest.h>

#include "fbx/reader/FBXSetting.h"
#include "fbx/reader/QuillStads.h"

using namespace Brenn::Quill;

// In "; FBX 7.4.0" the version takes indices 6 to 10, so those 11 characters are just enough,
// while "; FBX 7.4" is too short and gives SDKNone. A full but unlisted version gives SDKUnknown,
// and "FBX Binary" wins over a version in the same line.
TEST(GetSDK, MapsCharactersSixToTen) {
    struct Case {
        const char* line;
        FBX expected;
    } cases[] = {
        {"; FBX 6.1.0 project file", FBX::SDK2010},  {"; FBX 7.1.0 project file", FBX::SDK2011},
        {"; FBX 7.2.0 project file", FBX::SDK2012},  {"; FBX 7.3.0 project file", FBX::SDK2013},
        {"; FBX 7.4.0 project file", FBX::SDK2014},  {"; FBX 7.5.0 project file", FBX::SDK2015},
        {"; FBX 7.6.0 project file", FBX::SDK2016},  {"; FBX 7.7.0 project file", FBX::SDKUnknown},
        {"Kaydara FBX Binary  ", FBX::SDKBinary},     {"; FBX 7.4.0 FBX Binary", FBX::SDKBinary},
        {"; FBX 7.4", FBX::SDKNone},                  {"", FBX::SDKNone},
        {"; FBX 7.4.0", FBX::SDK2014},
    };
    for (const auto& c : cases) EXPECT_EQ(Extensions::GetSDK(c.line), c.expected) << c.line;
}

// GetModelPath also changes filename, so the second call meets "car.fbx" and must not make it
// "car.fbx.fbx".
TEST(FBXPath, GetModelPathAppendsExtensionOnce) {
    FBXPath path;
    path.urlModels = "models/";
    path.filename = "car";
    EXPECT_EQ(path.GetModelPath(), "models/car.fbx");
    EXPECT_EQ(path.filename, "car.fbx");
    EXPECT_EQ(path.GetModelPath(), "models/car.fbx");
    EXPECT_EQ(path.filename, "car.fbx");
}

// The last slash is kept, and a path without one gives an empty text.
TEST(GetDataPath, DropsTheLastElement) {
    EXPECT_EQ(Brenn::Utils::IO::GetDataPath("/x/y/app/Data"), "/x/y/app/");
    EXPECT_EQ(Brenn::Utils::IO::GetDataPath("a/b/c"), "a/b/");
    EXPECT_EQ(Brenn::Utils::IO::GetDataPath("nothing"), "");
}

TEST(FBXSetting, StartsWithNoneAndDefaults) {
    FBXSetting setting;
    EXPECT_EQ(setting.Status, FBXStatus::None);
    EXPECT_EQ(std::string("Status: ") + std::string(FBXStatusName(setting.Status)), "Status: None");
    EXPECT_EQ(FBXStatusName(FBXStatus::UnknownError), "UnknownError");
    EXPECT_FLOAT_EQ(setting.meshes.scaleFactor, 0.01f);
    EXPECT_EQ(setting.paths.maxThreads, 2);
    EXPECT_EQ(setting.animations.animationImported, Imported::No);
    EXPECT_EQ(setting.materials.colorDefault, (kelvo::Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST(QuillStads, InitZeroesCountersAndStopsTheTimer) {
    QuillStads::TimerStart();
    QuillStads::AddObject();
    QuillStads::AddVertices(10);
    QuillStads::AddTriangles(4);
    QuillStads::Init();
    EXPECT_EQ(QuillStads::objectCount, 0);
    EXPECT_EQ(QuillStads::vertexCount, 0);
    EXPECT_EQ(QuillStads::polygoneCount, 0);
    EXPECT_EQ(QuillStads::GetLoadTime(), 0.0f);
}
