#pragma once
// The texture stage: every texture object's file name, scale and offset, the images embedded in
// the file, and the bindings of textures connected straight to a material.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/stages/QuillStage.h"
#include "fbx/stages/TextureBinding.h"
#include "platform/core/Math.h"

namespace Brenn::Quill {

// Embedded image bytes by file name. Shared with the texture loader, which reads it after the
// stage is gone.
using EmbeddedImages = std::map<std::string, std::vector<std::uint8_t>, std::less<>>;

class QuillTextures : public QuillStage {
public:
    struct Properties70 {
        std::string id;
        std::string filename;  // a plain file name (see TextureFileName); empty: none
        kelvo::Vec2 scaling{1, 1};
        kelvo::Vec2 offset{0, 0};
    };

    void Run() override;
    // Drops the records and the id maps; the bindings and the embedded images stay.
    void Clear() override;

    const Properties70* GetProperty(std::string_view textureId) const;
    // A texture connected straight to a material, through the material property `property`
    // (empty when the connection names none). A property that names a map kind binds the file
    // as that kind; any other property binds it as the colour map. A kind keeps its first file.
    void CreateMaterial(std::string_view textureId, std::string_view materialId, std::string_view property);
    // Remembers the texture that feeds a layered texture (the first one stays).
    void CreateTexture(std::string_view layeredId, std::string_view textureId);
    // The file name of the texture feeding a layered texture.
    std::optional<std::string> GetTexture(std::string_view layeredId) const;
    // The binding of a material, or null.
    const BindingMaterial* GetTextures(std::string_view materialId) const;
    // Embedded image bytes stored under a file name, or null.
    const std::vector<std::uint8_t>* GetEmbeddedTexture(std::string_view filename) const;
    std::shared_ptr<const EmbeddedImages> EmbeddedTextures() const { return embeddedTextures; }
    // The file holds at least one "Content: ," line.
    bool IsEmbedded() const { return embedded; }
    std::size_t Count() const { return properties70.size(); }

private:
    void ReadTextures();
    void ReadEmbedded(EmbeddedImages& images);

    std::map<std::string, Properties70, std::less<>> properties70;
    std::shared_ptr<EmbeddedImages> embeddedTextures = std::make_shared<EmbeddedImages>();
    std::map<std::string, BindingMaterial, std::less<>> materials;           // material id -> binding
    std::map<std::string, std::string, std::less<>> textureMaterials;        // texture id -> material id
    std::map<std::string, std::string, std::less<>> layeredTextureMaterials; // layered id -> texture id
    bool embedded = false;
};

}  // namespace Brenn::Quill
