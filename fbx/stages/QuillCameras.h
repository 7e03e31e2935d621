#pragma once
// The camera stage: every camera attribute's field of view and look-at point, by attribute id.
#include <map>
#include <string>
#include <string_view>

#include "fbx/stages/QuillStage.h"
#include "platform/core/Math.h"

namespace Brenn::Quill {

class QuillCameras : public QuillStage {
public:
    struct Properties70 {
        std::string id;
        std::string name;
        float fieldOfView = 60;
        kelvo::Vec3 lookAt{0, 1, 0};
    };

    void Run() override;
    void Clear() override;

    // The camera under an attribute id (the first one when ids repeat), or null.
    const Properties70* GetProperty(std::string_view id) const;
    std::size_t Count() const { return properties70.size(); }

private:
    std::map<std::string, Properties70, std::less<>> properties70;
};

}  // namespace Brenn::Quill
