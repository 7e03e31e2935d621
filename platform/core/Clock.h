#pragma once
// Game time, frame time, real time and the frame count. In fixed-step mode (tests, headless runs)
// every frame lasts exactly `fixedDelta` on both clocks, so runs are deterministic.
#include <chrono>
#include <cstdint>

namespace kelvo {

class Clock {
public:
    double Time() const { return time; }
    double DeltaTime() const { return delta; }
    double RealTime() const { return realTime; }
    std::int64_t FrameCount() const { return frame; }
    double TimeScale() const { return timeScale; }
    void SetTimeScale(double scale) { timeScale = scale < 0 ? 0 : scale; }

    bool IsFixedStep() const { return fixedStep; }
    double FixedDelta() const { return fixedDelta; }
    void SetFixedStep(bool fixed, double step = 1.0 / 60.0) {
        fixedStep = fixed;
        fixedDelta = step;
    }

    // Starts a new frame: advances the frame count and both clocks.
    void BeginFrame();

private:
    bool fixedStep = true;
    double fixedDelta = 1.0 / 60.0;
    double timeScale = 1.0;
    double time = 0, delta = 0, realTime = 0;
    std::int64_t frame = 0;
    bool started = false;
    std::chrono::steady_clock::time_point last{};
};

}  // namespace kelvo
