/*
 * Mixes the playing channels into one SDL device. Open tries the device once and remembers the
 * outcome; Add and Remove edit the channel list while SDL's audio thread walks it in Mix, so the
 * mutex guards it. Channels are held weakly: each lives only as long as its owner keeps it, and
 * Mix passes over those that are gone.
 */
#include "platform/media/AudioOutput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

namespace kelvo {
namespace {

void Callback(void* output, Uint8* stream, int bytes) {
    static_cast<AudioOutput*>(output)->Mix({reinterpret_cast<float*>(stream), static_cast<size_t>(bytes) / sizeof(float)});
}

}  // namespace

bool StartAudioSubsystem(bool wallClock) {
    if (!wallClock || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (driver && std::strcmp(driver, "dummy") != 0) return true;
    // The init above succeeded, so its count is given back before answering false.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

void StopAudioSubsystem() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }

AudioOutput& AudioOutput::Get() {
    static AudioOutput output;
    return output;
}

AudioOutput::~AudioOutput() {
    if (device) SDL_CloseAudioDevice(device);
    if (started) StopAudioSubsystem();
}

bool AudioOutput::Open(bool wallClock) {
    if (!wallClock) return false;
    {
        std::lock_guard lock(mutex);
        // Later calls repeat the first attempt's result. A call without the wall clock has already
        // returned and does not use up the attempt.
        if (tried) return device != 0;
        tried = true;
    }
    started = StartAudioSubsystem(wallClock);
    if (!started) return false;
    SDL_AudioSpec want{};
    want.freq = AudioStream::sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = AudioStream::channels;
    want.samples = 1024;
    want.callback = &Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID opened = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (opened == 0) return false;
    SDL_PauseAudioDevice(opened, 0);
    std::lock_guard lock(mutex);
    device = opened;
    return true;
}

void AudioOutput::Add(std::shared_ptr<Channel> channel) {
    std::lock_guard lock(mutex);
    channels.push_back(std::move(channel));
}

void AudioOutput::Remove(const Channel* channel) {
    std::lock_guard lock(mutex);
    // Expired entries are swept out along with the channel asked for.
    std::erase_if(channels, [&](const std::weak_ptr<Channel>& c) {
        const auto held = c.lock();
        return !held || held.get() == channel;
    });
}

void AudioOutput::Mix(std::span<float> out) {
    std::fill(out.begin(), out.end(), 0.0f);
    std::lock_guard lock(mutex);
    scratch.resize(out.size());
    for (const auto& weak : channels) {
        const auto channel = weak.lock();
        if (!channel || !channel->stream) continue;
        if (!channel->stream->Pull(scratch)) continue;
        const float volume = channel->volume.load();
        // Clamping follows each channel, so order matters: 0.8 + 0.5 is held at 1.0, and a third
        // channel's -0.3 then gives 0.7, not 1.0.
        for (size_t i = 0; i < out.size(); ++i) out[i] = std::clamp(out[i] + scratch[i] * volume, -1.0f, 1.0f);
    }
}

}  // namespace kelvo
