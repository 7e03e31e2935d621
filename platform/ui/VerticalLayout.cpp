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

// Calls `place` with each active row and its top (down from the element's top edge); the height
// from the top edge to the bottom of the last row.
template <typename Place>
float WalkRows(const Element& element, float padding, float spacing, Place place) {
    float height = padding;
    bool first = true;
    for (const auto& child : element.Children()) {
        if (!child->ActiveSelf()) continue;
        if (!first) height += spacing;
        place(*child, height);
        height += RowHeight(*child);
        first = false;
    }
    return height;
}

}  // namespace

void VerticalLayout::Arrange() {
    const float height = WalkRows(GetElement(), padding, spacing, [&](Element& row, float top) {
        RectLayout& r = row.rect;
        r.anchorMin.y = r.anchorMax.y = 1;
        r.pivot.y = 1;
        r.anchoredPosition.y = offset - top;
    });
    if (fitHeight) GetElement().rect.sizeDelta.y = height;
}

float VerticalLayout::ContentHeight() const {
    return WalkRows(GetElement(), padding, spacing, [](const Element&, float) {});
}

}  // namespace kelvo
