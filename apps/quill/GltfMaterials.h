#pragma once
// Engine materials as glTF metallic-roughness materials, and their textures as PNG or JPEG
// images: each material and each image once, however many slots share them.
#include <map>
#include <utility>

#include "apps/quill/GltfDocument.h"
#include "platform/core/Texture.h"
#include "platform/render/Material.h"

namespace Brenn::Quill {

class GltfMaterials {
public:
    explicit GltfMaterials(GltfDocument& target) : document(target) {}

    // The glTF material of `material`.
    int Index(const kelvo::Material& material);

private:
    // A texture info object ({"index": K}, with the texture transform when the scale or offset
    // is not the identity); null when the property has no texture.
    nlohmann::json TextureInfo(const kelvo::Material& material, std::string_view property, bool normalMap);
    int TextureIndex(const kelvo::Texture& texture, bool normalMap);

    GltfDocument& document;
    std::map<const kelvo::Material*, int> materials;
    std::map<std::pair<const kelvo::Texture*, bool>, int> textures;
};

}  // namespace Brenn::Quill
