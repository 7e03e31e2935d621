/*
 * Gathers mono float samples on SDL's audio thread and hands them over in batches. Start opens the
 * device with Captured as its callback; Captured appends under the mutex, and Take empties the
 * buffer under the same mutex. On destruction the device is closed before the subsystem is
 * released, so the callback no longer runs when the buffer goes.
 */
#include "platform/media/AudioInput.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <utility>

#include "platform/media/AudioOutput.h"

namespace kelvo {
namespace {

// More than this much unclaimed sound is dropped from the front.
constexpr size_t maxCaptured = 10 * AudioInput::sampleRate;

}  // namespace

AudioInput::~AudioInput() {
    if (device) SDL_CloseAudioDevice(device);
    if (started) StopAudioSubsystem();
}

bool AudioInput::Start(bool wallClock) {
    if (device) return true;
    started = started || StartAudioSubsystem(wallClock);
    if (!started) return false;
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &AudioInput::Captured;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The 1 asks for capture, and the final 0 allows no changes, so SDL converts to the wanted
    // format and `have` needs no check.
    device = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (device) SDL_PauseAudioDevice(device, 0);
    return device != 0;
}

std::vector<float> AudioInput::Take() {
    std::lock_guard lock(mutex);
    return std::exchange(captured, {});
}

void AudioInput::Captured(void* inputPtr, std::uint8_t* bytes, int length) {
    auto& input = *static_cast<AudioInput*>(inputPtr);
    const auto* samples = reinterpret_cast<const float*>(bytes);
    std::lock_guard lock(input.mutex);
    input.captured.insert(input.captured.end(), samples, samples + static_cast<size_t>(length) / sizeof(float));
    // The limit is 480,000 samples: at 481,024 the oldest 1,024 go.
    if (input.captured.size() > maxCaptured)
        input.captured.erase(input.captured.begin(),
                             input.captured.begin() + static_cast<std::ptrdiff_t>(input.captured.size() - maxCaptured));
}

}  // namespace kelvo
