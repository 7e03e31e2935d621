/*
 * Queues interleaved samples between the thread that pushes and the one that pulls, with headTime
 * kept as the time of the front sample. Push appends or starts the queue again; Pull and
 * DiscardBefore consume through DropFront, which moves the front and headTime together. The public
 * methods take the mutex, and DropFront expects it to be held.
 */
#include "platform/media/AudioStream.h"

#include <algorithm>
#include <cmath>

namespace kelvo {
namespace {

constexpr double instantSeconds = 1.0 / AudioStream::sampleRate;

}  // namespace

void AudioStream::Push(double time, std::span<const float> samples) {
    std::lock_guard lock(mutex);
    // With headTime 2.0 and 48,000 floats queued (24,000 instants) the end is 2.5: sound at 2.5003
    // is appended, sound at 2.6 starts the queue again.
    const double queueEnd = headTime + static_cast<double>(queue.size() / channels) * instantSeconds;
    // Half a millisecond of jitter in the timestamps still counts as following on.
    if (queue.empty() || std::abs(time - queueEnd) > 0.0005) {
        queue.clear();
        headTime = time;
    }
    queue.insert(queue.end(), samples.begin(), samples.end());
    const auto limit = static_cast<std::size_t>(maxSeconds * sampleRate) * channels;
    // The limit is 384,000 floats. Dropping whole instants keeps left and right in step.
    if (queue.size() > limit) DropFront((queue.size() - limit) / channels);
}

void AudioStream::Clear() {
    std::lock_guard lock(mutex);
    queue.clear();
}

std::optional<double> AudioStream::Pull(std::span<float> out) {
    std::lock_guard lock(mutex);
    std::fill(out.begin(), out.end(), 0.0f);
    if (!flowing || queue.empty()) return std::nullopt;
    const double start = headTime;
    const std::size_t n = std::min(out.size() / channels * channels, queue.size());
    std::copy_n(queue.begin(), n, out.begin());
    DropFront(n / channels);
    return start;
}

void AudioStream::DiscardBefore(double time) {
    std::lock_guard lock(mutex);
    if (time <= headTime) return;
    // Rounded down, so the instant that `time` falls within is kept.
    const auto instants = static_cast<std::size_t>((time - headTime) * sampleRate);
    DropFront(std::min(instants, queue.size() / channels));
}

void AudioStream::SetFlowing(bool isFlowing) {
    std::lock_guard lock(mutex);
    flowing = isFlowing;
}

std::optional<double> AudioStream::HeadTime() const {
    std::lock_guard lock(mutex);
    if (queue.empty()) return std::nullopt;
    return headTime;
}

void AudioStream::DropFront(std::size_t instants) {
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(instants * channels));
    headTime += static_cast<double>(instants) * instantSeconds;
}

}  // namespace kelvo
