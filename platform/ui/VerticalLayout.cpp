#include "platform/ui/VerticalLayout.h"

#include "platform/core/Element.h"

namespace kelvo {

namespace {

float RowHeight(const Element& row) { return row.rect.sizeDelta.y * row.localScale.y; }

}  // namespace

void VerticalLayout::Arrange() {
    float y = padding;
    for (const auto& child : GetElement().Children()) {
        if (!child->ActiveSelf()) continue;
        RectLayout& r = child->rect;
        r.anchorMin.y = r.anchorMax.y = 1;
        r.pivot.y = 1;
        r.anchoredPosition.y = offset - y;
        y += RowHeight(*child) + spacing;
    }
}

float VerticalLayout::ContentHeight() const {
    float height = padding;
    bool first = true;
    for (const auto& child : GetElement().Children()) {
        if (!child->ActiveSelf()) continue;
        height += RowHeight(*child) + (first ? 0 : spacing);
        first = false;
    }
    return height;
}

}  // namespace kelvo
