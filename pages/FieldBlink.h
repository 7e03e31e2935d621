#pragma once
// The form fields' blink: the field's background image tinted red, white, red, white, red,
// white, one tint every 0.5 s, the first at once; it ends white after 2.5 s.
#include "platform/core/Component.h"
#include "platform/core/Routine.h"
#include "platform/ui/Controls.h"

namespace kelvo {

// Runs on `owner`; a field without a background image does not blink.
void BlinkField(Component& owner, InputField& field);

}  // namespace kelvo
