#pragma once
// Stacks the active children of an element from its top edge down, in child order, as a list
// does: each child is anchored to the top and placed below the one before it.
#include "platform/core/Component.h"

namespace kelvo {

class VerticalLayout : public Component {
public:
    float padding = 0;  // above the first child
    float spacing = 0;  // between children

    // Places the children now; also done every frame.
    void Arrange();

protected:
    void Update() override { Arrange(); }
};

}  // namespace kelvo
