#pragma once
// Decoded sound on its way from a video decoder to the audio output: interleaved stereo float
// samples at 48 kHz, with the presentation time of the oldest one. The decoder pushes, the
// output pulls (on the audio thread) or the player discards what time has passed (silent sink).
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <span>

namespace kelvo {

class AudioStream {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    // More than this much buffered sound drops the oldest.
    static constexpr double maxSeconds = 4;

    // Appends sound that starts at `time` seconds (interleaved, `channels` per instant). Sound
    // that does not follow on from what is queued starts the queue again at its time.
    void Push(double time, std::span<const float> samples);
    // Empties the queue (a seek).
    void Clear();
    // Fills `out` with the oldest samples, silence where there are none or while not flowing;
    // the presentation time of the first sample given, nullopt when nothing was there.
    std::optional<double> Pull(std::span<float> out);
    // Drops the sound before `time`.
    void DiscardBefore(double time);
    // Sound is pulled only while flowing (the player plays).
    void SetFlowing(bool flowing);
    // The presentation time of the next sample to play, nullopt when empty.
    std::optional<double> HeadTime() const;

private:
    void DropFront(std::size_t instants);

    mutable std::mutex mutex;
    std::deque<float> queue;
    double headTime = 0;
    bool flowing = false;
};

}  // namespace kelvo
