/*
 * Carries a control's change outwards. A slider, toggle or drop-down stores its new value first,
 * then calls the listeners, then the bindings; a button runs its bindings before its listeners.
 * RunBindings finds each operation by name in the target component's registered type. Setting one
 * of the three value controls to what it already holds returns early and tells no one.
 */
#include "platform/ui/Controls.h"
#include "platform/ui/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Element.h"
#include "platform/core/Log.h"
#include "platform/core/Registry.h"

namespace kelvo {

void RunBindings(const Component& source, std::string_view kind, const std::vector<ButtonBinding>& bindings,
                 const std::string* argument) {
    const std::string name(kind);
    for (const auto& b : bindings) {
        Element* target = b.target.Get();
        Component* c = target ? target->GetComponent(b.component) : nullptr;
        const OperationInfo* op = c && c->Type() ? c->Type()->FindOperation(b.operation) : nullptr;
        if (!op) {
            Log::Warning(name + " \"" + source.GetElement().Path() + "\": no " + b.component + "." + b.operation +
                         " at \"" + b.targetPath + "\"");
            // A binding that cannot be found is skipped, and the later ones still run.
            continue;
        }
        // The pointer is tested, not the text, so an emptied input field still passes its empty
        // text in place of the binding's own argument.
        const std::string& value = argument ? *argument : b.argument;
        if (!op->run(*c, value))
            Log::Warning(name + " \"" + source.GetElement().Path() + "\": " + b.component + "." + b.operation +
                         " cannot take \"" + value + "\"");
    }
}

void Button::Click() {
    if (!interactable) return;
    RunBindings(*this, "Button", bindings);
    onClick.Invoke();
}

void InputField::Type(const std::string& value) {
    if (!interactable) return;
    Edit(value);
    EndEdit();
}

void InputField::Edit(const std::string& value) {
    std::string typed = value;
    if (characterLimit > 0) {
        // Count characters, not bytes: cut after the limit-th UTF-8 sequence.
        int count = 0;
        for (std::size_t i = 0; i < typed.size(); ++i) {
            // Bytes of the form 10xxxxxx continue a character and are not counted. With a limit of
            // 2, "aéb" is cut at byte 3 (a takes one byte, é two), where b would be the third
            // character.
            if ((static_cast<unsigned char>(typed[i]) & 0xC0) != 0x80 && count++ == characterLimit) {
                typed.resize(i);
                break;
            }
        }
    }
    if (typed != text) {
        text = typed;
        onValueChanged.Invoke(text);
    }
}

void InputField::EndEdit() {
    onEndEdit.Invoke(text);
    RunBindings(*this, "InputField", bindings, &text);
}

bool InputField::Accepts(char32_t c) const {
    if (c < 0x20 || c == 0x7F) return false;
    switch (contentType) {
        case ContentType::Integer: return (c >= '0' && c <= '9') || c == '-';
        case ContentType::Decimal: return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ',';
        case ContentType::Email: return c != ' ';
        default: return true;
    }
}

void InputField::SetText(const std::string& value) { text = value; }

float Slider::Clamped(float v) const {
    // std::clamp needs its low bound first, so reversed limits are put in order.
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
    float c = Clamped(v);
    // Compared after clamping: with a maximum of 1, SetValue(5) on a slider already at 1 fires
    // nothing.
    if (c == value_) return;
    value_ = c;
    onValueChanged.Invoke(value_);
    if (!bindings.empty()) {
        const std::string value = std::to_string(value_);
        RunBindings(*this, "Slider", bindings, &value);
    }
}

void Slider::SetValueWithoutNotify(float v) { value_ = Clamped(v); }

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    onValueChanged.Invoke(isOn_);
    const std::string value = isOn_ ? "true" : "false";
    RunBindings(*this, "Toggle", bindings, &value);
}

void Dropdown::SetValue(int v) {
    // With three options 7 becomes 2 and -1 becomes 0; with none, the index is kept as given.
    if (!options.empty()) v = std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    if (v == value_) return;
    value_ = v;
    onValueChanged.Invoke(value_);
    const std::string value = std::to_string(value_);
    RunBindings(*this, "Dropdown", bindings, &value);
}

// Runs at Start and at each Update, so a SetBool shows at the next update; a parameter that was
// never set counts as false.
void Animator::ApplySlide() {
    if (!slide.empty()) GetElement().rect.anchoredPosition = GetBool(slide) ? positionWhenTrue : positionWhenFalse;
}

}  // namespace kelvo
