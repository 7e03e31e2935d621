#include "platform/core/Clock.h"

namespace kelvo {

void Clock::BeginFrame() {
    double real;
    if (fixedStep_) {
        real = fixedDelta_;
    } else {
        auto now = std::chrono::steady_clock::now();
        real = started_ ? std::chrono::duration<double>(now - last_).count() : 0.0;
        last_ = now;
        started_ = true;
    }
    // The first frame starts at time zero.
    if (frame_ == 0) real = 0;
    ++frame_;
    realTime_ += real;
    delta_ = real * timeScale_;
    time_ += delta_;
}

}  // namespace kelvo
