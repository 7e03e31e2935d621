#pragma once
// What the pointer and the keyboard do to the interface controls: a press and a release over the
// same control make a click, as on a touch screen; a press on a slider drags its value; a click
// on a drop-down opens its list and a click on an entry chooses it; a click on an input field
// gives it the keyboard, whose text, editing keys, Tab, Enter (which also clicks the form's
// default button) and Escape then act on it. A press in a scroll view that moves further than a
// small slop drags the view instead and clicks nothing; the wheel scrolls the view under
// the pointer.
#include <string>
#include <string_view>

#include "platform/core/Element.h"
#include "platform/core/Ref.h"

namespace kelvo {

class Engine;
class Dropdown;
class InputField;
class ScrollRect;

enum class EditKey { Backspace, Delete, Left, Right, Home, End, SelectAll, Tab, BackTab, Enter, Escape };

// The screen rectangle of entry `index` of an open drop-down's list: entries of the control's
// height below it, or above it when the list would leave the bottom of the screen.
ScreenRectangle DropdownEntryRect(const Element& dropdown, int index);

class InterfaceInput {
public:
    explicit InterfaceInput(Engine& frameEngine) : engine(frameEngine) {}

    // Called once a frame, after input.
    void Pump();

    // The control held down by the pointer, if any.
    Element* Pressed() const { return pressed.Get(); }
    // The drop-down whose list is open, if any.
    Element* OpenDropdown() const { return openDropdown.Get(); }

    // The field being edited, its caret and the other end of the selection (byte offsets into
    // the text, at character starts; equal when nothing is selected).
    InputField* Focused() const;
    std::size_t Caret() const { return caret; }
    std::size_t SelectionAnchor() const { return anchor; }
    // Text being composed by an input method, shown at the caret and not yet part of the text.
    const std::string& Composition() const { return composition; }

    void Focus(InputField* field);
    // Ends the edit of the focused field (its end-of-edit listeners and bindings run).
    void Unfocus();
    // Text typed on the keyboard (UTF-8), put in place of the selection.
    void TypeText(std::string_view text);
    void SetComposition(std::string text) { composition = std::move(text); }
    // True when the key did something (so a window need not pass it on).
    bool Key(EditKey key);

private:
    Element* ControlAt(Vec2 point) const;
    ScrollRect* ScrollViewAt(Vec2 point) const;
    void DragScrollView(Vec2 point);
    void Release(Element& control);
    void DragSlider(Element& e, Vec2 point);
    bool ChooseFromOpenList(Vec2 point);
    void FocusNext(bool backwards);
    void ReplaceSelection(std::string_view with);

    Engine& engine;
    Ref<Element> pressed;
    Ref<Element> openDropdown;
    // The scroll view under the press, where the press began and the view's position then.
    Ref<Element> scrolled;
    Vec2 pressPoint{};
    float pressPosition = 0;
    bool dragging = false;
    Ref<Element> focused;
    std::size_t caret = 0, anchor = 0;
    std::string composition;
    bool listTookPress = false;
};

// The interface input installed in the engine by InstallInterface, or null.
InterfaceInput* FindInterfaceInput(Engine& engine);

}  // namespace kelvo
