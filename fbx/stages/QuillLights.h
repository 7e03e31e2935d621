#pragma once
// The light stage: every light attribute's type code, colour, range and spot angle, read from the
// objects section by attribute id. Attributes are matched by their header whatever their name
// ("NodeAttribute::" or "NodeAttribute::SpotLook").
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/stages/QuillStage.h"
#include "platform/core/Math.h"

namespace Brenn::Quill {

class QuillLights : public QuillStage {
public:
    struct Properties70 {
        std::string id;
        std::string name;
        int lighType = 0;
        float range = 100;  // the file's "Intensity"
        float intensity = 1;
        float outerAngle = 30;
        kelvo::Color color{1, 1, 1, 1};
    };

    void Run() override;
    void Clear() override;

    // The light under an attribute id (the first one when ids repeat), or null.
    const Properties70* GetProperty(std::string_view id) const;
    std::size_t Count() const { return properties70.size(); }

private:
    std::map<std::string, Properties70, std::less<>> properties70;
};

// The header lines of the objects section's attribute objects of one sub-type ("Light", "Camera").
std::vector<int> FindAttributeHeaders(const QuillDocument& document, std::string_view subType);

}  // namespace Brenn::Quill
