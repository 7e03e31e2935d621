/*
 * Holds the working parts of the import settings: status names, the model address, copying,
 * version detection and a path helper. Apart from GetModelPath and the assignment, which change
 * their own object, the functions depend on their arguments alone.
 */
#include "fbx/reader/FBXSetting.h"

#include <array>
#include <utility>

namespace Brenn::Quill {

std::string_view FBXStatusName(FBXStatus status) {
    // Indexed by the enum's value, so the order must follow FBXStatus; a value outside the table
    // yields "UnknownError".
    static constexpr std::array<std::string_view, 14> names{
        "None", "Success", "Wait", "Connecting", "DownloadingData", "Loading", "BinaryNotSupported",
        "NGonsNotSupported", "FBXSDKNotSupported", "InternetNotAvailable", "FileNotFound",
        "FileEmpty", "ExceedsMaximumSize", "UnknownError"};
    auto index = static_cast<std::size_t>(status);
    return index < names.size() ? names[index] : std::string_view{"UnknownError"};
}

std::string FBXPath::GetModelPath() {
    // The search is case-sensitive: "mymodel" becomes "mymodel.fbx", and "a.FBX" becomes
    // "a.FBX.fbx". A second call adds nothing.
    if (filename.find(".fbx") == std::string::npos) filename += ".fbx";
    return urlModels + filename;
}

// Written by hand because an atomic member cannot be copied. A new settings group must be added
// here and in the assignment below.
FBXSetting::FBXSetting(const FBXSetting& other)
    : paths(other.paths), meshes(other.meshes), materials(other.materials), textures(other.textures),
      animations(other.animations), lights(other.lights), cameras(other.cameras),
      splines(other.splines), Status(other.Status.load()) {}

FBXSetting& FBXSetting::operator=(const FBXSetting& other) {
    if (this == &other) return *this;
    paths = other.paths;
    meshes = other.meshes;
    materials = other.materials;
    textures = other.textures;
    animations = other.animations;
    lights = other.lights;
    cameras = other.cameras;
    splines = other.splines;
    Status = other.Status.load();
    return *this;
}

namespace Extensions {

FBX GetSDK(std::string_view line) {
    // Tested before the length and version, so a binary marker wins wherever it stands in the
    // line.
    if (line.find("FBX Binary") != std::string_view::npos) return FBX::SDKBinary;
    if (line.size() < 11) return FBX::SDKNone;
    static constexpr std::array<std::pair<std::string_view, FBX>, 7> versions{{
        {"6.1.0", FBX::SDK2010}, {"7.1.0", FBX::SDK2011}, {"7.2.0", FBX::SDK2012},
        {"7.3.0", FBX::SDK2013}, {"7.4.0", FBX::SDK2014}, {"7.5.0", FBX::SDK2015},
        {"7.6.0", FBX::SDK2016}}};
    // In "; FBX 7.4.0 project file" the version fills positions 6 to 10, hence the minimum of 11
    // characters above.
    std::string_view characters = line.substr(6, 5);
    for (const auto& [text, version] : versions)
        if (characters == text) return version;
    return FBX::SDKUnknown;
}

}  // namespace Extensions
}  // namespace Brenn::Quill

namespace Brenn::Utils::IO {

std::string GetDataPath(std::string_view dataPath) {
    std::string result;
    std::size_t start = 0;
    for (std::size_t slash = dataPath.find('/'); slash != std::string_view::npos;
         slash = dataPath.find('/', start)) {
        result.append(dataPath.substr(start, slash - start));
        result.push_back('/');
        start = slash + 1;
    }
    // Text after the last slash is dropped: "a/b/" returns unchanged, and a path without a slash
    // gives an empty string.
    return result;
}

}  // namespace Brenn::Utils::IO
