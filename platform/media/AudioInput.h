#pragma once
// The default sound input (a microphone) through SDL2's capture: mono 48 kHz float samples,
// gathered on SDL's audio thread and taken on the frame thread. Opens only where sound output
// would (a real driver, the wall clock) and when there is an input device.
#include <cstdint>
#include <mutex>
#include <vector>

namespace kelvo {

class AudioInput {
public:
    static constexpr int sampleRate = 48000;

    AudioInput() = default;
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    // False when there is no input to capture from.
    bool Start(bool wallClock);
    // The samples captured since the last call.
    std::vector<float> Take();

private:
    static void Captured(void* input, std::uint8_t* bytes, int length);

    std::mutex mutex;
    std::vector<float> captured;
    std::uint32_t device = 0;
    bool started = false;
};

}  // namespace kelvo
