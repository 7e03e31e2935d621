#pragma once
// Fills the path fields of the demo settings panel when it starts: the models folder and its
// texture folder in the app's data folder, and the demo model's name.
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Controls.h"

namespace Brenn::Quill {

class QuillFilePath : public kelvo::Component {
public:
    kelvo::Ref<kelvo::InputField> pathModels;
    kelvo::Ref<kelvo::InputField> pathTextures;
    kelvo::Ref<kelvo::InputField> filename;

protected:
    void Start() override;
};

}  // namespace Brenn::Quill
