#pragma once
// A material: a name, a shader, the main colour and named colours, floats and textures, each
// texture with its scale and offset. The main colour is the "_Color" property and the main
// texture "_MainTex".
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/Math.h"
#include "platform/core/Texture.h"
#include "platform/render/Shader.h"

namespace kelvo {

// How the alpha of a material's colour times its main texture draws: ignored, cutting out
// what is below half, or blended.
enum class BlendMode { Opaque, Cutout, Transparent };

struct TextureSlot {
    TexturePtr texture;
    Vec2 scale{1, 1};
    Vec2 offset{0, 0};
};

class Material {
public:
    std::string name;

    // A new material of the default shader ("Standard"), white.
    Material();
    explicit Material(const Shader& materialShader);

    const Shader& GetShader() const { return *shader_; }
    void SetShader(const Shader& materialShader) { shader_ = &materialShader; }

    Color GetMainColor() const { return GetColor("_Color"); }
    void SetMainColor(Color c) { SetColor("_Color", c); }
    TexturePtr GetMainTexture() const { return GetTexture("_MainTex"); }
    // Transparent for a "Transparent/" shader, the standard shader's "_Mode" 2 (fade) or 3
    // (transparent), or a main colour that is not opaque; cut-out for "_Mode" 1; else opaque.
    BlendMode GetBlendMode() const;

    bool HasColor(std::string_view property) const { return colors_.find(property) != colors_.end(); }
    // Unset colours read as white (the shaders' default), unset floats as 0.
    Color GetColor(std::string_view property) const;
    void SetColor(std::string_view property, Color c);
    float GetFloat(std::string_view property) const;
    void SetFloat(std::string_view property, float value);
    // Unset vectors read as zero.
    Vec4 GetVector(std::string_view property) const;
    void SetVector(std::string_view property, Vec4 value);

    TexturePtr GetTexture(std::string_view property) const;
    void SetTexture(std::string_view property, TexturePtr texture);
    Vec2 GetTextureScale(std::string_view property) const;
    void SetTextureScale(std::string_view property, Vec2 scale);
    Vec2 GetTextureOffset(std::string_view property) const;
    void SetTextureOffset(std::string_view property, Vec2 offset);

private:
    const TextureSlot* FindSlot(std::string_view property) const;

    const Shader* shader_;
    std::map<std::string, Color, std::less<>> colors_;
    std::map<std::string, float, std::less<>> floats_;
    std::map<std::string, Vec4, std::less<>> vectors;
    std::map<std::string, TextureSlot, std::less<>> textures_;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace kelvo
