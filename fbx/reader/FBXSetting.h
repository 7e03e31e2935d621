#pragma once
// Import settings shared by reference between the driver, the document and every stage, the
// option and result enumerations, version detection and the path helpers.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Math.h"

namespace Brenn::Quill {

enum class ImportMethode : std::int32_t { Host = 0, FBX = 1 };
enum class RunnningMethode : std::int32_t { MainThread = 0, AsyncThread = 1 };
enum class Imported : std::int32_t { Yes = 0, No = 1 };
enum class ColliderType : std::int32_t { None = 0, Box = 1, Sphere = 2, Mesh = 3 };
enum class NormalMethode : std::int32_t { None = 0, Imported = 1, Calculated = 2 };
enum class TangentMethode : std::int32_t { None = 0, Calculated = 1 };
enum class ConverTo : std::int32_t { None = 0, Terrain = 1 };
enum class ShaderType : std::int32_t { Standard = 0, Legacy = 1 };
enum class AnimationMethode : std::int32_t { Animation = 0, Animator = 1 };
enum class SplineDrawing : std::int32_t { Yes = 0, No = 1 };
enum class FBX : std::int32_t {
    SDKNone = 0, SDKBinary = 1, SDK2010 = 2, SDK2011 = 3, SDK2012 = 4, SDK2013 = 5,
    SDK2014 = 6, SDK2015 = 7, SDK2016 = 8, SDKUnknown = 9
};
enum class FBXStatus : std::int32_t {
    None = 0, Success = 1, Wait = 2, Connecting = 3, DownloadingData = 4, Loading = 5,
    BinaryNotSupported = 6, NGonsNotSupported = 7, FBXSDKNotSupported = 8,
    InternetNotAvailable = 9, FileNotFound = 10, FileEmpty = 11, ExceedsMaximumSize = 12,
    UnknownError = 13
};

// The member name, as the status line shows it ("Success", "FileEmpty", ...).
std::string_view FBXStatusName(FBXStatus status);

// Engine modes kept in the configuration; the engine side maps them onto its own types.
enum class WrapMode : std::int32_t { Default = 0, Once = 1, Loop = 2, PingPong = 4, ClampForever = 8 };
enum class LightType : std::int32_t { Spot = 0, Directional = 1, Point = 2, Area = 3 };
enum class LightShadows : std::int32_t { None = 0, Hard = 1, Soft = 2 };
enum class LightRenderMode : std::int32_t { Auto = 0, ForcePixel = 1, ForceVertex = 2 };
enum class CameraClearFlags : std::int32_t { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

// The media host of the service's model files; configuration, not code, decides the real one.
inline constexpr std::string_view DefaultMediaBase = "http://localhost";

struct FBXPath {
    std::string urlModels = std::string(DefaultMediaBase) + "/kelvo3/uploads/";
    std::string urlTextures = std::string(DefaultMediaBase) + "/kelvo3/uploads/tex/";
    std::string filename = "mymodel";
    RunnningMethode runnningMethode = RunnningMethode::AsyncThread;
    int objectPerFrame = 5;
    int maxThreads = 2;

    // urlModels + filename, appending ".fbx" to filename (kept) when it holds no ".fbx".
    std::string GetModelPath();
    const std::string& GetTexturePath() const { return urlTextures; }
};

struct FBXMeshes {
    float scaleFactor = 0.01f;
    Imported meshImport = Imported::Yes;
    ImportMethode meshMethode = ImportMethode::Host;
    NormalMethode normalMethode = NormalMethode::Calculated;
    ColliderType colliderType = ColliderType::None;
    bool rendererOnLoad = true;
};

struct FBXMaterials {
    Imported materialImported = Imported::Yes;
    ShaderType shaderType = ShaderType::Standard;
    std::string standardMaterial;  // engine material name; empty = none
    kelvo::Color colorDefault{0.5f, 0.5f, 0.5f, 1.0f};
};

struct FBXTextures {
    Imported textureImported = Imported::Yes;
    bool colormaps = true;
    bool normalmaps = false;
    bool heightmaps = false;
    bool occlusionmaps = false;
    bool emissionmaps = false;
    bool detailmasks = false;
};

struct FBXAnimations {
    Imported animationImported = Imported::No;
    AnimationMethode animationMethode = AnimationMethode::Animation;
    std::string animatorController;  // engine controller name; empty = none
    WrapMode animationWrap = WrapMode::Loop;
    float frameRate = 30;
};

struct FBXLights {
    Imported lightImported = Imported::No;
    ImportMethode importMethode = ImportMethode::FBX;
    LightType lightType = LightType::Point;
    LightShadows shadows = LightShadows::None;
    LightRenderMode renderMode = LightRenderMode::Auto;
    float lightRange = 100;
};

struct FBXCameras {
    Imported cameraImported = Imported::No;
    CameraClearFlags cameraClearFlags = CameraClearFlags::Skybox;
};

struct FBXSplines {
    Imported splineImported = Imported::No;
    SplineDrawing splineDrawing = SplineDrawing::No;
};

// Shared by reference. Status is written by workers and read by the frame loop, so it is atomic;
// reads and writes look like those of a plain field.
class FBXSetting {
public:
    FBXPath paths;
    FBXMeshes meshes;
    FBXMaterials materials;
    FBXTextures textures;
    FBXAnimations animations;
    FBXLights lights;
    FBXCameras cameras;
    FBXSplines splines;
    std::atomic<FBXStatus> Status{FBXStatus::None};

    FBXSetting() = default;
    FBXSetting(const FBXSetting& other);
    FBXSetting& operator=(const FBXSetting& other);
};

namespace Extensions {
// Version of a document from its first line.
FBX GetSDK(std::string_view line);
}  // namespace Extensions

}  // namespace Brenn::Quill

namespace Brenn::Utils::IO {
// The parent folder of a data folder path, ending with "/": a/b/c gives a/b/.
std::string GetDataPath(std::string_view dataPath);
}  // namespace Brenn::Utils::IO
