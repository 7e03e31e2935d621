/*
 * Ties one sound channel to a component's life. Play adds the channel to the shared output and
 * Pause removes it, while Update copies volume and mute into the atomic that the audio thread
 * reads. A change to either field is therefore heard from the next Update on.
 */
#include "platform/media/AudioSource.h"

#include "platform/core/Engine.h"

namespace kelvo {

AudioSource::AudioSource() : channel(std::make_shared<AudioOutput::Channel>()) {}

AudioSource::~AudioSource() { AudioOutput::Get().Remove(channel.get()); }

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::Update() { channel->volume.store(mute ? 0.0f : volume); }

void AudioSource::OnDestroy() { Stop(); }

void AudioSource::Play() {
    if (playing) return;
    playing = true;
    const Engine* engine = Engine::Current();
    // Without an engine or a device the source still counts as playing, but is not audible and
    // adds no channel.
    audible = engine && AudioOutput::Get().Open(!engine->Options().fixedStep);
    channel->volume.store(mute ? 0.0f : volume);
    if (audible) AudioOutput::Get().Add(channel);
}

void AudioSource::Pause() {
    if (!playing) return;
    playing = false;
    AudioOutput::Get().Remove(channel.get());
}

void AudioSource::Stop() { Pause(); }

void AudioSource::SetStream(std::shared_ptr<AudioStream> stream) {
    // The output reads the channel on its own thread: swap it whole.
    auto replaced = std::make_shared<AudioOutput::Channel>();
    replaced->stream = std::move(stream);
    // Carried over, or a muted source would sound at the default volume of 1 until the next
    // Update.
    replaced->volume.store(channel->volume.load());
    AudioOutput::Get().Remove(channel.get());
    channel = std::move(replaced);
    if (playing && audible) AudioOutput::Get().Add(channel);
}

}  // namespace kelvo
