/*
 * Keeps one waiting routine per tap sequence: Tap starts it or marks it, and the routine picks the
 * bindings when its wait ends.
 */
#include "viewing/TapCounter.h"

#include "platform/core/Engine.h"

namespace kelvo {

void TapCounter::Tap() {
    if (waiting) {
        tappedAgain = true;
        return;
    }
    StartRoutine(WaitForSecondTap());
}

// Deactivation ends the routine that waits; the next tap starts afresh.
void TapCounter::OnDisable() { waiting = false; }

Routine TapCounter::WaitForSecondTap() {
    waiting = true;
    tappedAgain = false;
    const Clock& clock = Engine::Current()->GetClock();
    const double until = clock.RealTime() + seconds;
    co_await WaitUntil([&] { return tappedAgain || clock.RealTime() >= until; });
    // Cleared before the bindings run, so a tap they cause starts a new wait.
    waiting = false;
    RunBindings(*this, "TapCounter", tappedAgain ? doubleTap : singleTap);
}

}  // namespace kelvo
