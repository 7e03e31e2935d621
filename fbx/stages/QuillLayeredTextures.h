#pragma once
// The layered texture stage: every layered texture's name and property, and the bindings of
// materials fed through layered textures. A layered texture's kind word is its property, or its
// name when the property is empty.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fbx/stages/QuillStage.h"
#include "fbx/stages/QuillTextures.h"
#include "fbx/stages/TextureBinding.h"

namespace Brenn::Quill {

class QuillLayeredTextures : public QuillStage {
public:
    struct Properties70 {
        std::string id;
        std::string name;
        std::string property;
        std::shared_ptr<BindingMaterial> material;  // made by the first connection that needs it
    };

    void Run() override;
    // Drops the records and the id map; the bindings stay.
    void Clear() override;

    const Properties70* GetProperty(std::string_view layeredId) const;
    // A texture connected to a layered texture.
    void CreateTexture(std::string_view layeredId, const QuillTextures::Properties70& texture);
    // A layered texture connected to a material; `filename` is the file of the texture feeding
    // the layered texture, when one was connected before.
    void CreateMaterial(std::string_view layeredId, std::string_view materialId, const std::optional<std::string>& filename);
    // The binding of a material (or of a layered texture not yet connected to one), or null.
    const BindingMaterial* GetTextures(std::string_view materialId) const;

private:
    Properties70* Find(std::string_view layeredId);
    std::shared_ptr<BindingMaterial>& BindingOf(Properties70& layered);
    void BindFile(BindingMaterial& target, std::string_view word, std::string_view file) const;

    std::map<std::string, Properties70, std::less<>> properties70;
    std::map<std::string, std::shared_ptr<BindingMaterial>, std::less<>> materials;  // material or layered id
    std::map<std::string, std::string, std::less<>> layeredTextureMaterials;         // layered id -> material id
};

}  // namespace Brenn::Quill
