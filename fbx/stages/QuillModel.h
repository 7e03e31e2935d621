#pragma once
// The node stage: every model object's id, name and local transform, read from the objects
// section. Transforms are converted to the engine's left-handed coordinates here; the engine side
// applies them to the scene nodes by name.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fbx/stages/QuillStage.h"
#include "platform/core/Math.h"

namespace Brenn::Quill {

// The rotation of file angles x, y, z (degrees) in the engine's coordinates.
kelvo::Quat ToQuaternion(kelvo::Vec3 fileDegrees);
// The local position of a file translation: (-x, y, z) * scaleFactor.
kelvo::Vec3 ToPosition(kelvo::Vec3 fileTranslation, float scaleFactor);

class QuillModel : public QuillStage {
public:
    struct Properties70 {
        std::string id;
        std::string name;
        kelvo::Vec3 LclPosition{0, 0, 0};
        kelvo::Quat LclRotation = kelvo::Quat::Identity();
        kelvo::Vec3 LclScaling{1, 1, 1};
        void Reset();
    };

    void Run() override;
    void Clear() override;

    // Model objects in document order (every one, connected or not).
    int GetCount() const { return static_cast<int>(LclTransform.size()); }
    const std::string& GetName(int index) const { return LclTransform[static_cast<std::size_t>(index)].name; }
    kelvo::Vec3 GetPosition(int index) const { return LclTransform[static_cast<std::size_t>(index)].LclPosition; }
    kelvo::Quat GetRotation(int index) const { return LclTransform[static_cast<std::size_t>(index)].LclRotation; }
    kelvo::Vec3 GetScale(int index) const { return LclTransform[static_cast<std::size_t>(index)].LclScaling; }
    const std::vector<Properties70>& Records() const { return LclTransform; }
    // The record under an object id (the first one when ids repeat), or null.
    const Properties70* FindById(std::string_view id) const;
    // The record of the last model object with this name, or null: its transform is the one a
    // node of that name ends with when every object's transform is applied in order.
    const Properties70* FindByName(std::string_view name) const;

private:
    std::vector<Properties70> LclTransform;
    std::unordered_map<std::string_view, std::size_t> properties70;  // id -> position
    std::unordered_map<std::string_view, std::size_t> byName;        // name -> last position
};

}  // namespace Brenn::Quill
