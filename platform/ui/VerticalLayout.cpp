/*
 * Walks the active children with a running offset and rewrites only their vertical placement,
 * leaving sizes and horizontal layout as set.
 */
#include "platform/ui/VerticalLayout.h"

#include "platform/core/Element.h"

namespace kelvo {

void VerticalLayout::Arrange() {
    float y = padding;
    for (const auto& child : GetElement().Children()) {
        if (!child->ActiveSelf()) continue;
        RectLayout& r = child->rect;
        r.anchorMin.y = r.anchorMax.y = 1;
        r.pivot.y = 1;
        r.anchoredPosition.y = -y;
        // A child 100 high at scale 0.5 takes up 50, plus the spacing.
        y += r.sizeDelta.y * child->localScale.y + spacing;
    }
}

}  // namespace kelvo
