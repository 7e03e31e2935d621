/*
 * Hands each sound frame to the attached sinks and counts passed and dropped ones. The mutex
 * guards the list, the counters and the bad-run flag, but is released before delivery.
 */
#include "platform/ar/FramePipeline.h"

#include <algorithm>

#include "platform/core/Log.h"

namespace kelvo {

void FramePipeline::Attach(const std::shared_ptr<FrameSink>& sink) {
    if (!sink) return;
    std::lock_guard lock(mutex);
    sinks.push_back(sink);
}

void FramePipeline::Detach(const FrameSink* sink) {
    std::lock_guard lock(mutex);
    // Sinks that have gone away are cleared out along with the one asked for.
    std::erase_if(sinks, [&](const std::weak_ptr<FrameSink>& w) {
        auto s = w.lock();
        return !s || s.get() == sink;
    });
}

void FramePipeline::OnFrame(const CameraFrame& frame) {
    std::vector<std::shared_ptr<FrameSink>> targets;
    {
        std::lock_guard lock(mutex);
        if (auto problem = FrameProblem(frame)) {
            ++dropped;
            // Three bad frames in a row add three to the count but log once; the next sound frame
            // rearms the message.
            if (!inBadRun) Log::Error("AR frame pipeline: dropped " + *problem);
            inBadRun = true;
            return;
        }
        inBadRun = false;
        ++passed;
        targets.reserve(sinks.size());
        // The strong pointers collected here keep the sinks alive through delivery, so one
        // detached meanwhile may still get this frame.
        std::erase_if(sinks, [&](const std::weak_ptr<FrameSink>& w) {
            auto s = w.lock();
            if (!s) return true;
            targets.push_back(std::move(s));
            return false;
        });
    }
    // Sinks run outside the lock so that one may attach or detach others.
    for (const auto& sink : targets) sink->OnFrame(frame);
}

std::uint64_t FramePipeline::FramesPassed() const {
    std::lock_guard lock(mutex);
    return passed;
}

std::uint64_t FramePipeline::FramesDropped() const {
    std::lock_guard lock(mutex);
    return dropped;
}

}  // namespace kelvo
