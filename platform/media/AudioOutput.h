#pragma once
// The process's sound output: one SDL2 audio device (48 kHz stereo float) mixing every playing
// channel. Where there is no device — SDL cannot open one, its driver is the "dummy" one, or
// the engine runs on a fixed step (headless runs and tests, whose time is not the wall clock) —
// nothing opens and sound goes to the silent sink: players then keep time on the engine clock.
#include <atomic>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/media/AudioStream.h"

namespace kelvo {

// Starts SDL2's audio subsystem for one user (it counts them): true when it runs on a real driver
// and the engine keeps the wall clock; otherwise it is left stopped and false.
bool StartAudioSubsystem(bool wallClock);
void StopAudioSubsystem();

class AudioOutput {
public:
    struct Channel {
        std::shared_ptr<AudioStream> stream;
        std::atomic<float> volume{1};
    };

    static AudioOutput& Get();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the device on the first call that may; true while sound reaches a device.
    bool Open(bool wallClock);
    void Add(std::shared_ptr<Channel> channel);
    void Remove(const Channel* channel);
    // Mixes the channels' next samples into `out` (interleaved stereo); the device's callback.
    void Mix(std::span<float> out);

private:
    AudioOutput() = default;

    std::mutex mutex;
    std::vector<std::weak_ptr<Channel>> channels;
    std::vector<float> scratch;
    std::uint32_t device = 0;
    bool tried = false;
    bool started = false;
};

}  // namespace kelvo
