#pragma once
// The slide pager: pages[0] is the side menu, pages[1..] the slides, stacked so that a slide
// with a lower index covers those after it. A horizontal swipe longer than a third of the
// screen's width pages back (finger to the right) or forward (to the left).
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Ref.h"

namespace kelvo {

class RightMenuSlider;

class SlidePage : public Component {
public:
    std::vector<Ref<Element>> pages;
    Vec3 startPos{};
    int minSwipeDistX = 0;

    void SwipeLeft();   // the back step
    void SwipeRight();  // the forward step

protected:
    void Awake() override;
    void Update() override;

private:
    RightMenuSlider* Menu() const;
    bool Shown(std::size_t index) const;
};

}  // namespace kelvo
