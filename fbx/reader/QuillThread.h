#pragma once
// Bounded worker jobs and the queue of actions that workers hand back to the frame loop. The
// import driver calls Drain() once per frame; delays are measured on the engine clock.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace Brenn::Quill {

// Inside a catch block: logs one error line, "Quill: <what> failed: <the exception's what()>".
// Never throws.
void LogCurrentFailure(std::string_view what) noexcept;

class QuillThread {
public:
    using Action = std::function<void()>;

    struct DelayedQueueItem {
        double time = 0;  // engine clock, seconds, at which the item falls due
        Action action;
    };

    static QuillThread& Current();

    // Starts `action` on a worker once fewer than MaxThreads() jobs run; the caller blocks until
    // a job ends and frees a slot. An exception thrown by the action ends the job with a log line.
    static void RunAsync(Action action);
    // Queues `action` for the next drain, or for the first drain at or after now + `time`.
    static void QueueOnMainThread(Action action, float time = 0);

    static int NumThreads() { return numThreads.load(); }
    static int MaxThreads() { return maxThreads.load(); }
    static void SetMaxThreads(int limit) { maxThreads = limit < 1 ? 1 : limit; }

    // Frame loop: runs the actions queued before this call, then the delayed ones now due.
    // The clock is the engine's (0 without an engine); the second form takes it explicitly.
    void Drain();
    void Drain(double now);
    // Blocks until no job runs (shutdown, tests).
    static void WaitForJobs();

    ~QuillThread();

private:
    QuillThread() = default;
    static double Now();
    void Start(Action action);

    static inline std::atomic<int> numThreads{0};
    // Signalled whenever a job ends, for a start waiting on a free slot.
    static inline std::mutex slotLock;
    static inline std::condition_variable slotFreed;
    static inline std::atomic<int> maxThreads{4};
    static inline std::atomic<double> lastDrainTime{0};
    static inline std::atomic<std::thread::id> frameThread{};

    std::mutex actionsLock;
    std::vector<Action> _actions;
    std::vector<Action> _currentActions;
    std::mutex delayedLock;
    std::vector<DelayedQueueItem> _delayed;
    std::vector<DelayedQueueItem> _currentDelayed;
    std::mutex workersLock;
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::vector<Worker> workers;
};

}  // namespace Brenn::Quill
