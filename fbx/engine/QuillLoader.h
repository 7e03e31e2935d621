#pragma once
// Starts an import when it starts and shows its progress and status at the bottom of the screen.
#include <string>

#include "fbx/engine/QuillImport.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace Brenn::Quill {

class QuillLoader : public kelvo::Component {
public:
    kelvo::Ref<QuillImport> ufbx;
    float progress = 0;  // follows the driver's figure smoothly

    // "Completed: 42%" and "Status: Loading".
    std::string CompletedText() const;
    std::string StatusText() const;

protected:
    void Start() override;
    void Update() override;
    void OnGUI() override;
};

}  // namespace Brenn::Quill
