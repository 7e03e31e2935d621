#include "platform/render/Shader.h"

#include <algorithm>
#include <array>

namespace kelvo {

namespace {

const std::array<Shader, 9>& Table() {
    static const std::array<Shader, 9> table{{
        {"Standard", {"_MainTex", "_BumpMap", "_ParallaxMap", "_OcclusionMap", "_EmissionMap", "_DetailMask"}},
        {"Diffuse", {"_MainTex"}},
        {"Bumped Diffuse", {"_MainTex", "_BumpMap"}},
        {"Specular", {"_MainTex"}},
        {"Bumped Specular", {"_MainTex", "_BumpMap"}},
        {"Unlit/Texture", {"_MainTex"}},
        {"Unlit/Color", {}},
        {"Transparent/Diffuse", {"_MainTex"}},
        // A colouring page come alive: "_MainTex" is the camera picture, sampled where the page
        // point of each texture coordinate (between the page's corners "_Uvpoint1" to
        // "_Uvpoint4") appears in it.
        {"Kelvo/Coloring", {"_MainTex"}},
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
