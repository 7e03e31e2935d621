#pragma once
// The material stage: every material object's name, diffuse colour and emissive colour.
#include <string>
#include <string_view>
#include <map>

#include "fbx/stages/QuillStage.h"
#include "platform/core/Math.h"

namespace Brenn::Quill {

class QuillMaterials : public QuillStage {
public:
    struct Properties70 {
        std::string id;
        std::string name;
        kelvo::Color diffuseColor{1, 1, 1, 1};
        kelvo::Color emissiveColor{0, 0, 0, 1};
    };

    void Run() override;
    void Clear() override;

    // The record of a material id (the first object with that id), or null.
    const Properties70* GetProperty(std::string_view id) const;
    // Name and colours of a material id; an unknown id reads as the defaults.
    std::string_view GetName(std::string_view id) const;
    kelvo::Color GetColor(std::string_view id) const;
    kelvo::Color GetEmissiveColor(std::string_view id) const;
    std::size_t Count() const { return properties70.size(); }

private:
    std::map<std::string, Properties70, std::less<>> properties70;
};

}  // namespace Brenn::Quill
