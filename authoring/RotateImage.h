#pragma once
// The rotate control on the photograph's preview: turns the shown picture a quarter turn
// clockwise and writes it as a "_copy.jpg" beside the chosen file, which the upload then reads;
// the chosen file itself is never changed.
#include "authoring/Main.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace kelvo {

class RotateImage : public Component {
public:
    Ref<Main> main;

    // Turns with Rotate2 (PictureTurns.h).
    void Rotate();
};

}  // namespace kelvo
