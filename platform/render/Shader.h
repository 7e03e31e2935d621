#pragma once
// Shaders found by name from the engine's table. A shader is only a name and the texture and
// colour properties it reads; drawing backends key their programs on the name.
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class Shader {
public:
    std::string name;
    std::vector<std::string> textureProperties;  // "_MainTex", "_BumpMap", ...

    // The shader of this name, or null when the table has none.
    static const Shader* Find(std::string_view shaderName);
    // "Standard": what a new material uses.
    static const Shader& Default();
    bool HasTexture(std::string_view property) const;
};

}  // namespace kelvo
