/*
 * Alternates the tint of a field's background image in a routine that the owner component runs.
 */
#include "pages/FieldBlink.h"

#include "platform/core/Element.h"
#include "platform/ui/Graphic.h"

namespace kelvo {
namespace {

constexpr double tintSeconds = 0.5;
constexpr int tints = 6;

Routine Blink(Ref<Image> background) {
    for (int i = 0; i < tints; ++i) {
        if (i) co_await WaitSeconds(tintSeconds);
        // Checked again after each wait, because the image can disappear with its scene in the
        // meantime.
        if (!background) co_return;
        background->color = i % 2 == 0 ? Color{1, 0, 0, 1} : Color::White();
    }
}

}  // namespace

void BlinkField(Component& owner, InputField& field) {
    if (auto* background = field.GetElement().GetComponent<Image>()) owner.StartRoutine(Blink(Ref<Image>(background)));
}

}  // namespace kelvo
