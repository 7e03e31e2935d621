/*
 * Advances game time and real time once per frame, by a fixed step or by the measured time since
 * the previous frame.
 */
#include "platform/core/Clock.h"

namespace kelvo {

void Clock::BeginFrame() {
    double real;
    if (fixedStep) {
        real = fixedDelta;
    } else {
        auto now = std::chrono::steady_clock::now();
        real = started ? std::chrono::duration<double>(now - last).count() : 0.0;
        last = now;
        started = true;
    }
    // The first frame starts at time zero.
    if (frame == 0) real = 0;
    ++frame;
    realTime += real;
    // A scale of 0 stops game time while real time goes on.
    delta = real * timeScale;
    time += delta;
}

}  // namespace kelvo
