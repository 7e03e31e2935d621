#pragma once
// Small layout components: screen set-up, a fixed width, a panel toggle, the link button and
// the prepared video's proportions.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Animator.h"

namespace kelvo {

// Keeps the screen awake, follows the device's rotation and matches the canvas to the height
// in landscape and to the width in portrait.
class MainScript : public Component {
public:
    Ref<CanvasScaler> canvas;

protected:
    void Start() override;
    void Update() override;
};

class WidthCreator : public Component {
public:
    bool wi = true;

protected:
    void Start() override;
};

class openCloseEditPanel : public Component {
public:
    Ref<Element> editPanel;
    void OCEP();
};

class ButtonLink : public Component {
public:
    std::string link;
    void Link();
};

class videoScale : public Component {
public:
    float width = 1;
    float height = 1;
};

}  // namespace kelvo
