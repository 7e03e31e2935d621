/*
 * Keeps the scroll position within the rows' excess height and hands it to the element's
 * VerticalLayout, which moves the rows.
 */
#include "platform/ui/ScrollRect.h"

#include <algorithm>

#include "platform/core/Element.h"
#include "platform/ui/VerticalLayout.h"

namespace kelvo {

VerticalLayout* ScrollRect::Layout() const { return GetElement().GetComponent<VerticalLayout>(); }

float ScrollRect::MaxPosition() const {
    const VerticalLayout* layout = Layout();
    if (!layout) return 0;
    // Content of 900 in a viewport of 600 gives 300. Never negative, as the clamp in SetPosition
    // needs an upper bound of at least 0.
    return std::max(0.0f, layout->ContentHeight() - GetElement().RectHeight());
}

float ScrollRect::ScreenScale() const {
    const float height = GetElement().RectHeight();
    return height > 0 ? GetElement().ScreenRect().height / height : 1;
}

void ScrollRect::SetPosition(float value) {
    position = std::clamp(value, 0.0f, MaxPosition());
    if (VerticalLayout* layout = Layout()) {
        layout->offset = position;
        layout->Arrange();
    }
}

bool ClipsChildren(const Element& element) {
    const auto* mask = element.GetComponent<RectMask>();
    return mask && mask->IsEnabled();
}

}  // namespace kelvo
