/*
 * Turns each frame's pointer state, typed text and editing keys into actions on controls and
 * scroll views. A press records a control, a scroll view or both; later frames drag one of them,
 * and the release clicks the recorded control unless a drag has begun. Targets are kept as Refs
 * between frames and looked up again before use. Text changes go through ReplaceSelection, which
 * works on the focused field and on the caret and anchor that Focus and Unfocus set together.
 */
#include "platform/ui/InterfaceInput.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/core/Engine.h"
#include "platform/core/Utf8.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Interface.h"
#include "platform/ui/ScrollRect.h"

namespace kelvo {

namespace {

bool Usable(const Component* c) { return c && c->IsActiveAndEnabled(); }

// How far (screen units) a press moves before it drags a scroll view rather than presses a row.
constexpr float dragSlop = 20;

// Steps back one byte, then over UTF-8 continuation bytes (10xxxxxx) to the character's first
// byte. In "aé" (61 C3 A9), 3 goes to A9, then to C3, and gives 1. `at` must not exceed the text's
// size.
std::size_t PreviousCharacter(const std::string& text, std::size_t at) {
    if (at == 0) return 0;
    --at;
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
    return at;
}

// Moves at least one byte, so a malformed sequence cannot hold the caret in place.
std::size_t NextCharacter(const std::string& text, std::size_t at) {
    if (at >= text.size()) return text.size();
    return at + std::max<std::size_t>(1, FirstCharacterSize(std::string_view(text).substr(at)));
}

// The first code point of UTF-8 text (U+FFFD when malformed).
char32_t FirstCodePoint(std::string_view s) {
    // The text must not be empty: its first byte is read before any check.
    auto b = static_cast<unsigned char>(s[0]);
    std::size_t n = FirstCharacterSize(s);
    if (n <= 1) return b < 0x80 ? b : 0xFFFD;
    // The mask keeps the lead byte's payload bits. For é (C3 A9) n is 2, the mask 0x1F leaves
    // 0x03, and adding the six bits 0x29 gives 0xE9.
    char32_t c = b & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return c;
}

// Visits parents before children, the active scene before the persistent one; this order is the
// Tab order. An inactive element hides its whole branch.
void ForEachField(Engine& engine, const std::function<void(InputField&)>& visit) {
    std::function<void(Element&)> walk = [&](Element& e) {
        if (!e.ActiveInHierarchy()) return;
        if (auto* f = e.GetComponent<InputField>(); Usable(f) && f->interactable) visit(*f);
        for (const auto& child : e.Children()) walk(*child);
    };
    for (Scene* s : {&engine.ActiveScene(), &engine.PersistentScene()})
        for (const auto& root : s->Roots()) walk(*root);
}

}  // namespace

ScreenRectangle DropdownEntryRect(const Element& dropdown, int index) {
    ScreenRectangle r = dropdown.ScreenRect();
    const auto* d = dropdown.GetComponent<Dropdown>();
    const int count = d ? static_cast<int>(d->options.size()) : 0;
    // The whole list goes to one side. With height 50 and 4 options, a control at y 300 has
    // entries from y 250 down to 100; at y 150 the list would reach -50, so its entries run from y
    // 200 up to 350.
    const bool below = r.y - r.height * static_cast<float>(count) >= 0;
    const float step = static_cast<float>(index + 1) * r.height;
    return {r.x, below ? r.y - step : r.y + r.height + step - r.height, r.width, r.height};
}

// Only the topmost hit counts, and a disabled control is still returned: it takes the press rather
// than passing it to a control around it. Release checks whether it is usable.
Element* InterfaceInput::ControlAt(Vec2 point) const {
    auto hits = RaycastAll(engine, point);
    if (hits.empty()) return nullptr;
    // The control is the nearest element with a control component, up from the hit.
    for (Element* e = hits.front(); e && e->Parent(); e = e->Parent())
        if (e->GetComponent<Button>() || e->GetComponent<Toggle>() || e->GetComponent<InputField>() ||
            e->GetComponent<Slider>() || e->GetComponent<Dropdown>())
            return e;
    return nullptr;
}

ScrollRect* InterfaceInput::ScrollViewAt(Vec2 point) const {
    // The last (topmost) scroll view whose visible part holds the point: rows leave gaps between
    // their graphics, so its whole viewport counts, not the graphics alone.
    ScrollRect* found = nullptr;
    std::function<void(Element&)> walk = [&](Element& e) {
        if (!e.ActiveSelf() || e.GetComponent<WorldCanvas>()) return;
        const bool inside = e.ScreenRect().Contains(point);
        if (ClipsChildren(e) && !inside) return;
        // A later find replaces an earlier one, so a nested view wins over the view around it.
        if (auto* view = e.GetComponent<ScrollRect>(); Usable(view) && inside) found = view;
        for (const auto& child : e.Children()) walk(*child);
    };
    for (Scene* s : {&engine.ActiveScene(), &engine.PersistentScene()})
        for (const auto& root : s->Roots()) walk(*root);
    if (!found) return nullptr;
    // Something drawn over the view (a pop-up, an open menu) takes the press instead; the view's
    // own rows and the page behind it do not.
    const auto hits = RaycastAll(engine, point);
    const Element& viewElement = found->GetElement();
    if (!hits.empty() && hits.front() != &viewElement && !hits.front()->IsDescendantOf(viewElement) &&
        !viewElement.IsDescendantOf(*hits.front()))
        return nullptr;
    return found;
}

void InterfaceInput::DragScrollView(Vec2 point) {
    Element* e = scrolled.Get();
    auto* view = e ? e->GetComponent<ScrollRect>() : nullptr;
    if (!Usable(view)) {
        scrolled.Reset();
        dragging = false;
        return;
    }
    // Measured from the press, not from the last frame, so returning to the press point restores
    // the starting position even after clamping at an end. At a screen scale of 0.5, moving up 40
    // scrolls 80 layout units.
    const float moved = point.y - pressPoint.y;
    // The slop applies only until the drag begins; after that, small distances from the press
    // point scroll too.
    if (!dragging && std::abs(moved) <= dragSlop) return;
    // From here on the press belongs to the view: its release clicks nothing.
    dragging = true;
    pressed.Reset();
    // Moving the finger up brings later rows up into the view.
    view->SetPosition(pressPosition + moved / view->ScreenScale());
}

bool InterfaceInput::ChooseFromOpenList(Vec2 point) {
    Element* e = openDropdown.Get();
    if (!e) return false;
    // Closed before anything else, so the list is gone whichever way this returns and while
    // SetValue runs.
    openDropdown.Reset();
    auto* d = e->GetComponent<Dropdown>();
    if (!Usable(d) || !e->ActiveInHierarchy()) return false;
    for (int i = 0; i < static_cast<int>(d->options.size()); ++i) {
        if (DropdownEntryRect(*e, i).Contains(point)) {
            d->SetValue(i);
            return true;
        }
    }
    return false;
}

void InterfaceInput::Pump() {
    Input& input = engine.GetInput();
    const Vec2 point = input.MousePosition();
    if (input.GetMouseButtonDown(0)) {
        // A press on an open list chooses; a press anywhere else closes the list and acts as usual.
        listTookPress = ChooseFromOpenList(point);
        if (!listTookPress) {
            Element* control = ControlAt(point);
            pressed = Ref<Element>(control);
            if (focused && focused.Get() != control) Unfocus();
            // A slider takes the press for itself: no scroll view is recorded, so dragging a
            // slider inside a list does not scroll the list.
            if (control && control->GetComponent<Slider>()) {
                DragSlider(*control, point);
            } else if (ScrollRect* view = ScrollViewAt(point)) {
                // The pressed control stays recorded as well; whether the press clicks or scrolls
                // is settled by how far it moves.
                scrolled = Ref<Element>(&view->GetElement());
                pressPoint = point;
                pressPosition = view->Position();
            }
        }
    } else if (Element* held = pressed.Get(); held && input.GetMouseButton(0) && held->GetComponent<Slider>()) {
        DragSlider(*held, point);
    } else if (scrolled && input.GetMouseButton(0)) {
        DragScrollView(point);
    }
    if (input.GetMouseButtonUp(0)) {
        // The last movement is applied before `pressed` is read, so a swipe that passes the slop
        // only in its final frame still cancels the click.
        if (scrolled) DragScrollView(point);
        Element* released = pressed.Get();
        pressed.Reset();
        scrolled.Reset();
        dragging = false;
        // The state is cleared first, so whatever the click sets off finds no control held down.
        if (!listTookPress && released && ControlAt(point) == released) Release(*released);
        listTookPress = false;
    }
    // Ignored while the button is held, since a drag sets the position from where the press began
    // and would undo the wheel's step.
    if (const float wheel = input.MouseScrollDelta(); wheel != 0 && !input.GetMouseButton(0))
        if (ScrollRect* view = ScrollViewAt(point)) view->ScrollBy(-wheel * view->scrollSensitivity);
    // A field can be hidden without any press, for example when its page closes; its edit ends
    // here.
    if (Element* f = focused.Get(); f && !f->ActiveInHierarchy()) Unfocus();
}

void InterfaceInput::Release(Element& control) {
    if (auto* b = control.GetComponent<Button>(); Usable(b)) b->Click();
    if (auto* t = control.GetComponent<Toggle>(); Usable(t)) t->SetIsOn(!t->IsOn());
    if (auto* d = control.GetComponent<Dropdown>(); Usable(d) && !d->options.empty()) openDropdown = Ref<Element>(&control);
    if (auto* f = control.GetComponent<InputField>(); Usable(f) && f->interactable && Focused() != f) Focus(f);
}

void InterfaceInput::DragSlider(Element& e, Vec2 point) {
    auto* s = e.GetComponent<Slider>();
    if (!Usable(s)) return;
    ScreenRectangle r = e.ScreenRect();
    // A slider without width would divide by zero. Otherwise x 150 on a slider from 100, 200 wide,
    // gives t 0.25, or 2.5 on a range of 0 to 10.
    if (r.width <= 0) return;
    float t = std::clamp((point.x - r.x) / r.width, 0.0f, 1.0f);
    s->SetValue(s->minValue + t * (s->maxValue - s->minValue));
}

InputField* InterfaceInput::Focused() const {
    Element* e = focused.Get();
    return e ? e->GetComponent<InputField>() : nullptr;
}

void InterfaceInput::Focus(InputField* field) {
    // Focusing the same field again keeps its caret and selection.
    if (Focused() == field) return;
    Unfocus();
    if (!field) return;
    focused = Ref<Element>(&field->GetElement());
    caret = anchor = field->text.size();
}

void InterfaceInput::Unfocus() {
    InputField* f = Focused();
    // Focus is dropped before EndEdit, so a listener that moves the focus is not overruled
    // afterwards and a nested Unfocus finds nothing to end.
    focused.Reset();
    composition.clear();
    caret = anchor = 0;
    if (f) f->EndEdit();
}

void InterfaceInput::ReplaceSelection(std::string_view with) {
    InputField* f = Focused();
    if (!f) return;
    std::string text = f->text;
    // Both ends are clamped in case the text got shorter since they were set. Replacing bytes 1 to
    // 4 of "hello" with "i" gives "hio" and puts the caret at 2.
    std::size_t from = std::min({caret, anchor, text.size()}), to = std::min(std::max(caret, anchor), text.size());
    text.replace(from, to - from, with);
    f->Edit(text);
    // The character limit may have cut what was inserted.
    caret = anchor = std::min(from + with.size(), f->text.size());
}

void InterfaceInput::TypeText(std::string_view typed) {
    InputField* f = Focused();
    if (!f) return;
    composition.clear();
    std::string accepted;
    for (std::size_t i = 0; i < typed.size();) {
        std::size_t n = std::max<std::size_t>(1, FirstCharacterSize(typed.substr(i)));
        // The field judges a malformed byte as U+FFFD, and only valid UTF-8 is inserted.
        if (f->Accepts(FirstCodePoint(typed.substr(i)))) accepted += ToValidUtf8(typed.substr(i, n));
        i += n;
    }
    // When every character was refused the selection stays; replacing it with nothing would delete
    // it.
    if (!accepted.empty()) ReplaceSelection(accepted);
}

bool InterfaceInput::Key(EditKey key) {
    // An open list takes Escape before the edit does, so one press closes the list and a second
    // ends the edit.
    if (key == EditKey::Escape && openDropdown) {
        openDropdown.Reset();
        return true;
    }
    if (key == EditKey::Tab || key == EditKey::BackTab) {
        FocusNext(key == EditKey::BackTab);
        return true;
    }
    InputField* f = Focused();
    if (!f) return false;
    const std::string& text = f->text;
    const bool selection = caret != anchor;
    switch (key) {
        case EditKey::Backspace:
            // Without a selection, the character before the caret becomes the selection and is
            // then removed; at the start of the text both ends stay equal and nothing goes.
            if (!selection) anchor = PreviousCharacter(text, caret);
            ReplaceSelection("");
            break;
        case EditKey::Delete:
            if (!selection) anchor = NextCharacter(text, caret);
            ReplaceSelection("");
            break;
        // With a selection, an arrow key collapses it to that side instead of moving by a
        // character.
        case EditKey::Left: caret = anchor = selection ? std::min(caret, anchor) : PreviousCharacter(text, caret); break;
        case EditKey::Right: caret = anchor = selection ? std::max(caret, anchor) : NextCharacter(text, caret); break;
        case EditKey::Home: caret = anchor = 0; break;
        case EditKey::End: caret = anchor = text.size(); break;
        case EditKey::SelectAll:
            anchor = 0;
            caret = text.size();
            break;
        case EditKey::Enter: {
            // Ending the edit first: the button then sees the field's final text.
            Ref<Element> submit = f->submit;
            Unfocus();
            if (Element* form = submit.Get(); form && form->ActiveInHierarchy())
                if (auto* b = form->GetComponent<Button>(); Usable(b)) b->Click();
            break;
        }
        case EditKey::Escape: Unfocus(); break;
        default: return false;
    }
    return true;
}

void InterfaceInput::FocusNext(bool backwards) {
    std::vector<InputField*> fields;
    // Collected before the focus moves, so listeners run by ending the old edit cannot disturb the
    // walk.
    ForEachField(engine, [&](InputField& f) { fields.push_back(&f); });
    if (fields.empty()) return;
    if (backwards) std::reverse(fields.begin(), fields.end());
    auto at = std::find(fields.begin(), fields.end(), Focused());
    // Wraps from the last field to the first. With no field focused, Tab takes the first and
    // BackTab, on the reversed list, the last.
    InputField* next = at == fields.end() || at + 1 == fields.end() ? fields.front() : *(at + 1);
    Focus(next);
}

}  // namespace kelvo
