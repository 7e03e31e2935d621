#pragma once
// The logo overlay of the model-viewing scene, placed on a 1280 x 720 reference screen.
#include "platform/core/Component.h"
#include "platform/core/Texture.h"

namespace Brenn::Quill {

class QuillInfo : public kelvo::Component {
public:
    kelvo::TexturePtr logo;

protected:
    void OnGUI() override;
};

}  // namespace Brenn::Quill
