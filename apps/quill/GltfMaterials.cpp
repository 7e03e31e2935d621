/*
 * Converts a slot material into an entry of the document's "materials" array, appending the
 * textures and images it needs on the way. Index asks TextureInfo for each map, TextureInfo asks
 * TextureIndex for the texture, and TextureIndex encodes the pixels. glTF entries refer to each
 * other by array position, so an image is appended before its texture and a texture before its
 * material. Two maps keyed by object address remember those positions, so the engine's materials
 * and textures must stay alive and in place for as long as one GltfMaterials is in use.
 */
#include "apps/quill/GltfMaterials.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/core/Utf8.h"
#include "platform/media/ImageCodec.h"

namespace Brenn::Quill {

using nlohmann::json;

namespace {

constexpr int jpegQuality = 95;

bool EndsWithNoCase(std::string_view text, std::string_view end) {
    // Comes first because a name shorter than the ending would put the start of the comparison
    // before the text.
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

// The engine keeps a normal map with x in alpha and y in green; glTF wants x, y, z in red,
// green and blue.
void UnpackNormalMap(kelvo::Picture& picture) {
    for (kelvo::Rgba& p : picture.Pixels()) {
        const float x = p.a / 127.5f - 1, y = p.g / 127.5f - 1;
        // Rounded bytes can describe a vector longer than 1: alpha 255 and green 128 give x = 1, y
        // = 0.004 and a negative remainder. Clamping it to 0 gives z = 0, stored as 128, where the
        // root would otherwise be NaN.
        const float z = std::sqrt(std::max(0.0f, 1 - x * x - y * y));
        p = {p.a, p.g, static_cast<std::uint8_t>(std::lround((z + 1) * 127.5f)), 255};
    }
}

// Unlit colours above 1 (HDR emission) are outside what glTF's factors hold.
json ClampedRgb(kelvo::Color c) { return json::array({kelvo::Clamp01(c.r), kelvo::Clamp01(c.g), kelvo::Clamp01(c.b)}); }

// The engine's cut-out is glTF's default alpha cut-off, one half.
std::string_view AlphaMode(const kelvo::Material& material) {
    switch (material.GetBlendMode()) {
        case kelvo::BlendMode::Transparent: return "BLEND";
        case kelvo::BlendMode::Cutout: return "MASK";
        case kelvo::BlendMode::Opaque: break;
    }
    // Opaque shares this return with values outside the enumeration. Index leaves the mode out in
    // that case, since OPAQUE is glTF's default.
    return "OPAQUE";
}

}  // namespace

int GltfMaterials::TextureIndex(const kelvo::Texture& texture, bool normalMap) {
    // The flag is part of the key because one texture used both as a colour map and as a normal
    // map needs two images with different pixels.
    const auto key = std::make_pair(&texture, normalMap);
    if (auto known = textures.find(key); known != textures.end()) return known->second;

    kelvo::Picture picture(texture.width, texture.height);
    // The smaller of the two sizes bounds the copy, so a pixel store that does not match width
    // times height is neither read nor written past its end.
    const std::size_t bytes = std::min(picture.Bytes().size(), texture.pixels.size());
    std::memcpy(picture.Bytes().data(), texture.pixels.data(), bytes);
    if (normalMap) UnpackNormalMap(picture);
    GltfImage image;
    image.name = kelvo::ToValidUtf8(texture.name);
    const bool jpeg = !normalMap && (EndsWithNoCase(texture.name, ".jpg") || EndsWithNoCase(texture.name, ".jpeg"));
    image.mimeType = jpeg ? "image/jpeg" : "image/png";
    image.bytes = jpeg ? kelvo::EncodeJpeg(picture, jpegQuality) : kelvo::EncodePng(picture);
    // The JSON entry and the encoded bytes are appended as a pair, which keeps their positions in
    // step. The name is copied here before the image is moved away.
    const int imageIndex = document.Append("images", {{"name", image.name}});
    document.images.push_back(std::move(image));
    const int index = document.Append("textures", {{"source", imageIndex}, {"name", kelvo::ToValidUtf8(texture.name)}});
    textures.emplace(key, index);
    return index;
}

json GltfMaterials::TextureInfo(const kelvo::Material& material, std::string_view property, bool normalMap) {
    const kelvo::TexturePtr texture = material.GetTexture(property);
    // A texture without area counts as no texture, so nothing empty reaches the encoders.
    if (!texture || texture->width <= 0 || texture->height <= 0) return nullptr;
    json info = {{"index", TextureIndex(*texture, normalMap)}};
    const kelvo::Vec2 scale = material.GetTextureScale(property), offset = material.GetTextureOffset(property);
    // The identity is left out, so plain materials do not need the extension. With scale.y 2 and
    // offset.y 0.25, v = 0.5 samples at 1.25; in glTF t = 0.5 gives 0.5 * 2 + (1 - 2 - 0.25) =
    // -0.25, which is 1 - 1.25.
    if (scale != kelvo::Vec2{1, 1} || offset != kelvo::Vec2{0, 0}) {
        // The engine samples at uv * scale + offset with v up; in glTF's v-down coordinates the
        // same texel lies at t * scale.y + (1 - scale.y - offset.y).
        info["extensions"]["KHR_texture_transform"] = {{"scale", {scale.x, scale.y}},
                                                        {"offset", {offset.x, 1 - scale.y - offset.y}}};
        document.UseExtension("KHR_texture_transform");
    }
    return info;
}

int GltfMaterials::Index(const kelvo::Material& material) {
    if (auto known = materials.find(&material); known != materials.end()) return known->second;
    const kelvo::Color color = material.GetMainColor();
    // glTF allows these factors only from 0 to 1. Roughness is the complement of glossiness: 0.75
    // becomes 0.25, and 1.5 would become -0.5 but is clamped to 0.
    json pbr = {{"baseColorFactor", {kelvo::Clamp01(color.r), kelvo::Clamp01(color.g), kelvo::Clamp01(color.b),
                                     kelvo::Clamp01(color.a)}},
                {"metallicFactor", kelvo::Clamp01(material.GetFloat("_Metallic"))},
                {"roughnessFactor", kelvo::Clamp01(1 - material.GetFloat("_Glossiness"))}};
    if (json base = TextureInfo(material, "_MainTex", false); !base.is_null()) pbr["baseColorTexture"] = std::move(base);

    json out = {{"name", kelvo::ToValidUtf8(material.name)}, {"pbrMetallicRoughness", std::move(pbr)}};
    if (json normal = TextureInfo(material, "_BumpMap", true); !normal.is_null()) out["normalTexture"] = std::move(normal);
    if (json occlusion = TextureInfo(material, "_OcclusionMap", false); !occlusion.is_null())
        out["occlusionTexture"] = std::move(occlusion);
    // Fetched before the factor is written, because a map alone also calls for one: glTF's default
    // emissive factor is black and would multiply the map to nothing.
    json emission = TextureInfo(material, "_EmissionMap", false);
    // An unset colour reads as white, which is what the engine multiplies an emission map by.
    if (material.HasColor("_EmissionColor") || !emission.is_null())
        out["emissiveFactor"] = ClampedRgb(material.GetColor("_EmissionColor"));
    if (!emission.is_null()) out["emissiveTexture"] = std::move(emission);
    if (const std::string_view mode = AlphaMode(material); mode != "OPAQUE") out["alphaMode"] = mode;

    const int index = document.Append("materials", std::move(out));
    materials.emplace(&material, index);
    return index;
}

}  // namespace Brenn::Quill
