/*
 * Stores a material's properties in maps keyed by property name, with a default for each name that
 * was never set. Getters only look up and don't insert, so reading leaves the material unchanged.
 * Texture, scale and offset share one slot per name, and GetBlendMode derives its answer from the
 * shader name, "_Mode" and the main colour on each call.
 */
#include "platform/render/Material.h"

namespace kelvo {

Material::Material() : Material(Shader::Default()) {}

// Keeps only the shader's address, so the shader must outlive the material.
Material::Material(const Shader& materialShader) : shader_(&materialShader) {}

Color Material::GetColor(std::string_view property) const {
    auto found = colors_.find(property);
    return found == colors_.end() ? Color::White() : found->second;
}

void Material::SetColor(std::string_view property, Color c) { colors_.insert_or_assign(std::string(property), c); }

float Material::GetFloat(std::string_view property) const {
    auto found = floats_.find(property);
    return found == floats_.end() ? 0.0f : found->second;
}

void Material::SetFloat(std::string_view property, float value) {
    floats_.insert_or_assign(std::string(property), value);
}

Vec4 Material::GetVector(std::string_view property) const {
    auto found = vectors.find(property);
    return found == vectors.end() ? Vec4{} : found->second;
}

void Material::SetVector(std::string_view property, Vec4 value) { vectors.insert_or_assign(std::string(property), value); }

// Transparency is tested first, so "_Mode" 1 with a main alpha of 0.5 is Transparent, not Cutout.
BlendMode Material::GetBlendMode() const {
    const float mode = GetFloat("_Mode");
    if (GetShader().name.starts_with("Transparent/") || mode >= 2 || GetMainColor().a < 1) return BlendMode::Transparent;
    return mode == 1 ? BlendMode::Cutout : BlendMode::Opaque;
}

// Null if nothing was set under this name; the getters then supply their own defaults.
const TextureSlot* Material::FindSlot(std::string_view property) const {
    auto found = textures_.find(property);
    return found == textures_.end() ? nullptr : &found->second;
}

TexturePtr Material::GetTexture(std::string_view property) const {
    const TextureSlot* slot = FindSlot(property);
    return slot ? slot->texture : nullptr;
}

void Material::SetTexture(std::string_view property, TexturePtr texture) {
    // Creates the slot if needed with scale 1 and offset 0; an existing slot keeps its scale and
    // offset, so the setters can run in any order.
    textures_[std::string(property)].texture = std::move(texture);
}

Vec2 Material::GetTextureScale(std::string_view property) const {
    const TextureSlot* slot = FindSlot(property);
    return slot ? slot->scale : Vec2{1, 1};
}

void Material::SetTextureScale(std::string_view property, Vec2 scale) { textures_[std::string(property)].scale = scale; }

Vec2 Material::GetTextureOffset(std::string_view property) const {
    const TextureSlot* slot = FindSlot(property);
    return slot ? slot->offset : Vec2{0, 0};
}

void Material::SetTextureOffset(std::string_view property, Vec2 offset) {
    textures_[std::string(property)].offset = offset;
}

}  // namespace kelvo
