#pragma once
// Interface controls: buttons with their bindings, input fields, sliders, toggles and drop-downs.
// Each control keeps its value and tells listeners of changes; bindings are data (scene files),
// listeners are code.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace kelvo {

class Element;

template <class... Args>
class Event {
public:
    void AddListener(std::function<void(Args...)> listener) { listeners_.push_back(std::move(listener)); }
    void RemoveAllListeners() { listeners_.clear(); }
    void Invoke(Args... args) const {
        auto listeners = listeners_;  // a listener may add or remove listeners
        for (auto& l : listeners) l(args...);
    }
    std::size_t Count() const { return listeners_.size(); }

private:
    std::vector<std::function<void(Args...)>> listeners_;
};

// A button's binding as a scene file writes it:
//   { "target": "Canvas/Menu", "component": "RightMenuSlider", "operation": "OpenClose", "argument": "" }
struct ButtonBinding {
    Ref<Element> target;
    std::string targetPath;  // as written, for messages
    std::string component;
    std::string operation;
    std::string argument;
};

// Runs each binding's operation in order, with `argument` when one is given and otherwise with
// the binding's own; a missing target or an argument the operation refuses is logged as a
// warning naming `source` as a `kind` ("Button", "Toggle", ...).
void RunBindings(const Component& source, std::string_view kind, const std::vector<ButtonBinding>& bindings,
                 const std::string* argument = nullptr);

class Button : public Component {
public:
    bool interactable = true;
    std::vector<ButtonBinding> bindings;
    Event<> onClick;

    // Runs the bindings in order, then the listeners.
    void Click();
};

class InputField : public Component {
public:
    enum class ContentType { Standard, Password, Email, Integer, Decimal };
    std::string text;
    std::string placeholder;
    ContentType contentType = ContentType::Standard;
    int characterLimit = 0;  // 0: no limit, in characters
    bool interactable = true;
    Event<const std::string&> onValueChanged;
    Event<const std::string&> onEndEdit;
    // Run with the text whenever an edit ends.
    std::vector<ButtonBinding> bindings;
    // The form's default button: Enter in the field ends the edit and clicks it.
    Ref<Element> submit;

    // As a user typing the whole text and leaving the field.
    void Type(const std::string& value);
    void SetText(const std::string& value);  // without events
    // Replaces the text while the user edits (the character limit applies); tells listeners
    // when the text changes.
    void Edit(const std::string& value);
    // The user leaves the field: end-of-edit listeners, then the bindings.
    void EndEdit();
    // Whether a typed character fits the content type (digits for numbers, and so on).
    bool Accepts(char32_t character) const;
};

class Slider : public Component {
public:
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    Event<float> onValueChanged;
    // Run with the value whenever SetValue changes it.
    std::vector<ButtonBinding> bindings;

    float Value() const { return value_; }
    void SetValue(float v);  // clamps; tells listeners when the value changes
    void SetValueWithoutNotify(float v);

private:
    float Clamped(float v) const;
    float value_ = 0;
};

class Toggle : public Component {
public:
    Event<bool> onValueChanged;
    // Run with "true" or "false" whenever the value changes.
    std::vector<ButtonBinding> bindings;
    bool IsOn() const { return isOn_; }
    void SetIsOn(bool on);

private:
    bool isOn_ = false;
};

class Dropdown : public Component {
public:
    std::vector<std::string> options;
    Event<int> onValueChanged;
    // Run with the chosen index whenever the value changes.
    std::vector<ButtonBinding> bindings;
    int Value() const { return value_; }
    void SetValue(int v);

private:
    int value_ = 0;
};

}  // namespace kelvo
