#pragma once
// Game time, frame time, real time and the frame count. In fixed-step mode (tests, headless runs)
// every frame lasts exactly `fixedDelta` on both clocks, so runs are deterministic.
#include <chrono>
#include <cstdint>

namespace kelvo {

class Clock {
public:
    double Time() const { return time_; }
    double DeltaTime() const { return delta_; }
    double RealTime() const { return realTime_; }
    std::int64_t FrameCount() const { return frame_; }
    double TimeScale() const { return timeScale_; }
    void SetTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }

    bool IsFixedStep() const { return fixedStep_; }
    double FixedDelta() const { return fixedDelta_; }
    void SetFixedStep(bool fixed, double delta = 1.0 / 60.0) {
        fixedStep_ = fixed;
        fixedDelta_ = delta;
    }

    // Starts a new frame: advances the frame count and both clocks.
    void BeginFrame();

private:
    bool fixedStep_ = true;
    double fixedDelta_ = 1.0 / 60.0;
    double timeScale_ = 1.0;
    double time_ = 0, delta_ = 0, realTime_ = 0;
    std::int64_t frame_ = 0;
    bool started_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace kelvo
