#include "fbx/reader/QuillThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace Brenn::Quill {

void LogCurrentFailure(std::string_view what) noexcept {
    std::string reason = "an unknown exception";
    try {
        try {
            throw;
        } catch (const std::exception& error) {
            reason = error.what();
        } catch (...) {
        }
        kelvo::Log::Error("Quill: " + std::string(what) + " failed: " + reason);
    } catch (...) {
        // No memory left for the message.
    }
}

QuillThread& QuillThread::Current() {
    static QuillThread instance;
    return instance;
}

QuillThread::~QuillThread() {
    std::vector<Worker> running;
    {
        std::lock_guard lock(workersLock);
        running.swap(workers);
    }
    for (auto& worker : running) worker.thread.join();
}

void QuillThread::RunAsync(Action action) {
    {
        // Woken by every job's end, and every 4 ms in any case (the limit may change meanwhile).
        std::unique_lock lock(slotLock);
        while (numThreads.load() >= maxThreads.load()) slotFreed.wait_for(lock, std::chrono::milliseconds(4));
    }
    ++numThreads;
    Current().Start(std::move(action));
}

void QuillThread::Start(Action action) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(workersLock);
    // Finished workers are joined here, so the list stays about as long as the job limit.
    std::erase_if(workers, [](Worker& worker) {
        if (!worker.finished->load()) return false;
        worker.thread.join();
        return true;
    });
    workers.push_back({std::thread([job = std::move(action), finished]() mutable {
                           try {
                               job();
                           } catch (...) {
                               // A failing job must not take the process down nor keep its slot.
                               // Stages record their own failures; this catches any other job.
                               LogCurrentFailure("a worker job");
                           }
                           job = nullptr;
                           {
                               std::lock_guard slot(slotLock);
                               --numThreads;
                           }
                           slotFreed.notify_all();
                           finished->store(true);
                       }),
                       finished});
}

double QuillThread::Now() {
    // The engine clock is written by the frame thread; other threads use the time of the last
    // drain, which is at most one frame old.
    if (std::this_thread::get_id() == frameThread.load()) {
        if (auto* engine = kelvo::Engine::Current()) return engine->GetClock().Time();
    }
    return lastDrainTime.load();
}

void QuillThread::QueueOnMainThread(Action action, float time) {
    QuillThread& self = Current();
    if (time != 0) {
        std::lock_guard lock(self.delayedLock);
        self._delayed.push_back({Now() + static_cast<double>(time), std::move(action)});
        return;
    }
    std::lock_guard lock(self.actionsLock);
    self._actions.push_back(std::move(action));
}

void QuillThread::Drain() {
    auto* engine = kelvo::Engine::Current();
    Drain(engine ? engine->GetClock().Time() : lastDrainTime.load());
}

void QuillThread::Drain(double now) {
    frameThread = std::this_thread::get_id();
    lastDrainTime = now;
    {
        std::lock_guard lock(actionsLock);
        _currentActions.clear();
        _currentActions.swap(_actions);
    }
    for (auto& action : _currentActions) action();
    _currentActions.clear();
    {
        std::lock_guard lock(delayedLock);
        _currentDelayed.clear();
        auto due = std::stable_partition(_delayed.begin(), _delayed.end(),
                                         [now](const DelayedQueueItem& item) { return item.time > now; });
        std::move(due, _delayed.end(), std::back_inserter(_currentDelayed));
        _delayed.erase(due, _delayed.end());
    }
    for (auto& item : _currentDelayed) item.action();
    _currentDelayed.clear();
}

void QuillThread::WaitForJobs() {
    while (numThreads.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace Brenn::Quill
