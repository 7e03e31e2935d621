/*
 * Turns a one-finger horizontal drag into paging: Update remembers where the touch began and, when
 * it ends, passes a long enough move to SwipeLeft or SwipeRight. No current index is kept; the
 * first active slide counts as the one in view.
 */
#include "shell/SlidePage.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "shell/RightMenuSlider.h"

namespace kelvo {

// Integer division: a width of 1080 gives 360, so a move of 360 is ignored and 361 pages.
void SlidePage::Awake() { minSwipeDistX = Engine::Current()->GetScreen().width / 3; }

void SlidePage::Update() {
    Input& input = Engine::Current()->GetInput();
    if (input.TouchCount() == 0) return;
    const Touch& t = input.GetTouch(0);
    if (t.phase == TouchPhase::Began) startPos = {t.position.x, t.position.y, 0};
    if (t.phase == TouchPhase::Ended) {
        float d = t.position.x - startPos.x;
        if (std::fabs(d) <= static_cast<float>(minSwipeDistX)) return;
        if (d > 0) SwipeLeft();
        else SwipeRight();
    }
}

RightMenuSlider* SlidePage::Menu() const {
    return !pages.empty() && pages[0] ? pages[0]->GetComponent<RightMenuSlider>() : nullptr;
}

bool SlidePage::Shown(std::size_t index) const { return index < pages.size() && pages[index] && pages[index]->ActiveSelf(); }

void SlidePage::SwipeLeft() {
    RightMenuSlider* menu = Menu();
    if (pages.size() < 2 || !menu) return;
    if (Shown(1)) {
        menu->Open();
        return;
    }
    for (std::size_t i = 2; i < pages.size(); ++i)
        if (Shown(i)) {
            // Slide i stays active underneath, ready for the forward step.
            if (pages[i - 1]) pages[i - 1]->SetActive(true);
            return;
        }
}

void SlidePage::SwipeRight() {
    RightMenuSlider* menu = Menu();
    if (pages.size() < 2 || !menu) return;
    if (menu->IsOpen()) {
        menu->Close();
        return;
    }
    for (std::size_t i = 1; i < pages.size(); ++i)
        if (Shown(i)) {
            // The last slide stays because nothing lies under it: with slides 1 to 3 active,
            // swipes hide 1, then 2, then nothing.
            if (i != pages.size() - 1) pages[i]->SetActive(false);
            return;
        }
}

}  // namespace kelvo
