#pragma once
// The texture files one material uses: six map kinds, each with a file name or none, in the
// fixed order of the binding text "DiffuseColor,<file>,NormalMap,<file>,...", where a kind
// without a file keeps its placeholder. File names that come from the FBX text are reduced to a
// plain name that cannot leave the texture folder.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/reader/FBXSetting.h"
#include "platform/core/Math.h"

namespace Brenn::Quill {

enum class MapKind : std::size_t { Color = 0, Normal, Height, Occlusion, Emission, Detail };
inline constexpr std::size_t MapKindCount = 6;

// "DiffuseColor", "NormalMap", "DisplacementColor", "OcclusionColor", "EmissiveColor", "Bump".
std::string_view KindWord(MapKind kind);
// "texDiffuseMap", "texNormalMap", "texHeightMap", "texOcclusionColorMap", "texEmissiveColorMap",
// "texBumpMap".
std::string_view Placeholder(MapKind kind);
// "_MainTex", "_BumpMap", "_ParallaxMap", "_OcclusionMap", "_EmissionMap", "_DetailMask".
std::string_view ShaderProperty(MapKind kind);
// The texture setting that lets a kind load (colormaps, normalmaps, ...).
bool KindAllowed(MapKind kind, const FBXTextures& textures);

// The kinds a kind word names: "DiffuseColor" or else "NormalMap"; then, with the Standard
// shaders only, "DisplacementColor", else "OcclusionColor" or "AmbientColor", else
// "EmissiveColor", else "Bump". Substring tests; only kinds whose setting allows them.
std::vector<MapKind> KindsOf(std::string_view word, const FBXSetting& setting);

struct TextureBinding {
    std::array<std::string, MapKindCount> files;  // empty: no file of that kind

    // Sets the kind's file unless it already has one (the first file of a kind stays).
    void Bind(MapKind kind, std::string_view file);
    const std::string& File(MapKind kind) const { return files[static_cast<std::size_t>(kind)]; }
    bool HasFile(MapKind kind) const { return !File(kind).empty(); }
    // The twelve-field text; a kind without a file shows its placeholder.
    std::string Text() const;
    friend bool operator==(const TextureBinding&, const TextureBinding&) = default;
};

// A binding and the colour map's scale and offset: what a material hands to the texture loader.
struct BindingMaterial {
    TextureBinding binding;
    kelvo::Vec2 scale{1, 1};
    kelvo::Vec2 offset{0, 0};
};

// The last path component of a path written in the file, after "/" or "\", without double
// quotes and surrounding blanks. Empty (no file) when nothing usable is left: an empty name,
// "." or "..". The result never holds a separator, so folder + name stays inside the folder.
std::string TextureFileName(std::string_view path);

}  // namespace Brenn::Quill
