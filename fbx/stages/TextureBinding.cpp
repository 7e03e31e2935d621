/*
 * Maps texture property words to map kinds and holds the file a material uses for each. KindsOf
 * turns a word into the kinds that the shader type and settings let load, TextureBinding fills one
 * slot per kind, and Text writes the slots out with placeholders in the gaps. The word tables and
 * the slots share one index, the numeric value of MapKind.
 */
#include "fbx/stages/TextureBinding.h"

#include "fbx/reader/TextScan.h"

namespace Brenn::Quill {

namespace {

// The order of these three tables must follow MapKind, since Index uses the enumerator's value as
// the position.
constexpr std::array<std::string_view, MapKindCount> KindWords{
    "DiffuseColor", "NormalMap", "DisplacementColor", "OcclusionColor", "EmissiveColor", "Bump"};
constexpr std::array<std::string_view, MapKindCount> Placeholders{
    "texDiffuseMap", "texNormalMap", "texHeightMap", "texOcclusionColorMap", "texEmissiveColorMap", "texBumpMap"};
constexpr std::array<std::string_view, MapKindCount> ShaderProperties{
    "_MainTex", "_BumpMap", "_ParallaxMap", "_OcclusionMap", "_EmissionMap", "_DetailMask"};

std::size_t Index(MapKind kind) { return static_cast<std::size_t>(kind); }

}  // namespace

std::string_view KindWord(MapKind kind) { return KindWords[Index(kind)]; }
std::string_view Placeholder(MapKind kind) { return Placeholders[Index(kind)]; }
std::string_view ShaderProperty(MapKind kind) { return ShaderProperties[Index(kind)]; }

bool KindAllowed(MapKind kind, const FBXTextures& textures) {
    switch (kind) {
        case MapKind::Color: return textures.colormaps;
        case MapKind::Normal: return textures.normalmaps;
        case MapKind::Height: return textures.heightmaps;
        case MapKind::Occlusion: return textures.occlusionmaps;
        case MapKind::Emission: return textures.emissionmaps;
        case MapKind::Detail: return textures.detailmasks;
    }
    return false;
}

std::vector<MapKind> KindsOf(std::string_view word, const FBXSetting& setting) {
    std::vector<MapKind> kinds;
    if (Text::Contains(word, "DiffuseColor"))
        kinds.push_back(MapKind::Color);
    else if (Text::Contains(word, "NormalMap"))
        kinds.push_back(MapKind::Normal);
    // A second, separate choice, so one word can give two kinds: text holding both NormalMap and
    // Bump gives Normal and Detail with the Standard shaders.
    if (setting.materials.shaderType == ShaderType::Standard) {
        if (Text::Contains(word, "DisplacementColor"))
            kinds.push_back(MapKind::Height);
        else if (Text::Contains(word, "OcclusionColor") || Text::Contains(word, "AmbientColor"))
            kinds.push_back(MapKind::Occlusion);
        else if (Text::Contains(word, "EmissiveColor"))
            kinds.push_back(MapKind::Emission);
        else if (Text::Contains(word, "Bump"))
            kinds.push_back(MapKind::Detail);
    }
    // Filtered after the choice: a word with DisplacementColor and Bump gives nothing here when
    // height maps are off, not Detail.
    std::erase_if(kinds, [&](MapKind kind) { return !KindAllowed(kind, setting.textures); });
    return kinds;
}

void TextureBinding::Bind(MapKind kind, std::string_view file) {
    std::string& field = files[Index(kind)];
    // An empty file name leaves the slot open for a later texture.
    if (field.empty()) field = file;
}

std::string TextureBinding::Text() const {
    std::string text;
    for (std::size_t k = 0; k < MapKindCount; ++k) {
        if (k > 0) text += ',';
        text += KindWords[k];
        text += ',';
        text += files[k].empty() ? Placeholders[k] : std::string_view(files[k]);
    }
    return text;
}

std::string TextureFileName(std::string_view path) {
    std::size_t separator = path.find_last_of("/\\");
    std::string_view last = separator == std::string_view::npos ? path : path.substr(separator + 1);
    std::string name;
    for (char c : last)
        if (c != '"') name += c;
    name = std::string(Text::Trim(name));
    // Tested after quotes and blanks are gone, since they can hide the dots: "art/.." is cut to
    // two dots and so ends as no file.
    if (name == "." || name == "..") name.clear();
    return name;
}

}  // namespace Brenn::Quill
