#pragma once
// Tells single taps from double taps on a control: a second tap within `seconds` of the first
// runs `doubleTap`; a tap that no other follows within that time runs `singleTap`. The player
// template binds its buttons' clicks to Tap.
#include <vector>

#include "platform/core/Component.h"
#include "platform/ui/Controls.h"

namespace kelvo {

class TapCounter : public Component {
public:
    float seconds = 0.3f;
    std::vector<ButtonBinding> singleTap;
    std::vector<ButtonBinding> doubleTap;

    void Tap();

protected:
    void OnDisable() override;

private:
    Routine WaitForSecondTap();

    bool waiting = false;
    bool tappedAgain = false;
};

}  // namespace kelvo
