#pragma once
// Stacks the active children of an element from its top edge down, in child order, as a list
// does: each child is anchored to the top and placed below the one before it. A layout that fits
// its height is as tall as its rows, so layouts nest: a row that is itself a list takes its room.
#include "platform/core/Component.h"

namespace kelvo {

class VerticalLayout : public Component {
public:
    float padding = 0;  // above the first child
    float spacing = 0;  // between children
    float offset = 0;   // the rows moved up by this much (a scroll view's position)
    bool fitHeight = false;  // the element's height follows its rows

    // Places the children now; also done every frame.
    void Arrange();
    // From the top edge to the bottom of the last active child.
    float ContentHeight() const;

protected:
    void Update() override { Arrange(); }
};

}  // namespace kelvo
