#include "platform/render/Shader.h"

#include <algorithm>
#include <array>

namespace kelvo {

namespace {

const std::array<Shader, 8>& Table() {
    static const std::array<Shader, 8> table{{
        {"Standard", {"_MainTex", "_BumpMap", "_ParallaxMap", "_OcclusionMap", "_EmissionMap", "_DetailMask"}},
        {"Diffuse", {"_MainTex"}},
        {"Bumped Diffuse", {"_MainTex", "_BumpMap"}},
        {"Specular", {"_MainTex"}},
        {"Bumped Specular", {"_MainTex", "_BumpMap"}},
        {"Unlit/Texture", {"_MainTex"}},
        {"Unlit/Color", {}},
        {"Transparent/Diffuse", {"_MainTex"}},
    }};
    return table;
}

}  // namespace

const Shader* Shader::Find(std::string_view shaderName) {
    for (const Shader& s : Table())
        if (s.name == shaderName) return &s;
    return nullptr;
}

const Shader& Shader::Default() { return Table().front(); }

bool Shader::HasTexture(std::string_view property) const {
    return std::find(textureProperties.begin(), textureProperties.end(), property) != textureProperties.end();
}

}  // namespace kelvo
