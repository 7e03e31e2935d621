#pragma once
// A scroll view: the element is a viewport onto the rows its VerticalLayout stacks, shown moved up
// by the scroll position, which stays within [0, content height - viewport height] (0 while the
// rows fit). A drag that starts in the viewport, or the mouse wheel over it, scrolls it (see
// InterfaceInput); a RectMask on the same element keeps the rows inside the viewport.
#include "platform/core/Component.h"

namespace kelvo {

class VerticalLayout;

class ScrollRect : public Component {
public:
    float scrollSensitivity = 120;  // layout units a wheel notch scrolls

    float Position() const { return position; }
    // Clamps, and moves the rows now.
    void SetPosition(float value);
    // Positive: on towards the last row.
    void ScrollBy(float delta) { SetPosition(position + delta); }
    // How far the rows can scroll: their height beyond the viewport's.
    float MaxPosition() const;
    // Screen units per layout unit of the viewport (for turning a drag into a scroll).
    float ScreenScale() const;

protected:
    // Rows come and go: the position is clamped again every frame.
    void Update() override { SetPosition(position); }

private:
    VerticalLayout* Layout() const;
    float position = 0;
};

// Clips what the element's children draw, and where the pointer can reach them, to the element's
// rectangle (and to any clip around it).
class RectMask : public Component {};

// Whether the element clips its children: it has an enabled RectMask.
bool ClipsChildren(const Element& element);

}  // namespace kelvo
