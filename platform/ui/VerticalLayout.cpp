#include "platform/ui/VerticalLayout.h"

#include "platform/core/Element.h"

namespace kelvo {

namespace {

// A row that fits its own height counts what it holds now, not what it was last arranged to.
float RowHeight(const Element& row) {
    const auto* layout = row.GetComponent<VerticalLayout>();
    const float height = layout && layout->fitHeight ? layout->ContentHeight() : row.rect.sizeDelta.y;
    return height * row.localScale.y;
}

}  // namespace

void VerticalLayout::Arrange() {
    float y = padding, height = padding;
    bool first = true;
    for (const auto& child : GetElement().Children()) {
        if (!child->ActiveSelf()) continue;
        RectLayout& r = child->rect;
        r.anchorMin.y = r.anchorMax.y = 1;
        r.pivot.y = 1;
        r.anchoredPosition.y = offset - y;
        const float row = RowHeight(*child);
        y += row + spacing;
        // As ContentHeight counts it, without walking the rows again.
        height += row + (first ? 0 : spacing);
        first = false;
    }
    if (fitHeight) GetElement().rect.sizeDelta.y = height;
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
