/*
 * Stands in for camera recognition and tracking with results that a script dictates. Recognize
 * hands the targets to the recognizers still alive, and the started ones post their own clones
 * through the scheduler to the callback. Track and Lose edit a pose table under the kit's mutex,
 * and tracking backends look their loaded targets up in it when asked for CurrentPoses. The kit
 * holds recognizers weakly, so the handle given to the caller decides how long one lives.
 */
#include "platform/ar/ScriptedKit.h"

#include <algorithm>

#include "platform/core/Log.h"

namespace kelvo {
namespace {

// The frames a scripted recognizer receives are counted, not looked at.
class CountingSink : public FrameSink {
public:
    void OnFrame(const CameraFrame&) override { ++frames; }
    std::atomic<std::uint64_t> frames{0};
};

}  // namespace

class ScriptedKit::Recognizer {
public:
    Recognizer(CallbackScheduler s, RecognitionCallback c) : scheduler(s), callback(std::move(c)) {}
    // Clones keep their runtime ids, and a null target stays null in the list. started is checked
    // here, at the time of the call, so a later Stop does not withdraw a result already posted,
    // while a Close before the task runs does.
    void Deliver(const std::vector<TargetPtr>& targets) {
        std::vector<TargetPtr> copies;
        for (const auto& t : targets) copies.push_back(t ? t->Clone() : nullptr);
        std::lock_guard lock(mutex);
        if (!started || closed || !callback) return;
        // The task holds a weak pointer, so the queue does not keep a recognizer alive once its
        // handle is gone.
        scheduler.Post([weak = weakSelf, copies = std::move(copies)] {
            auto self = weak.lock();
            if (!self) return;
            RecognitionCallback cb;
            {
                // The callback is copied under the lock but run outside it: the mutex is not
                // recursive, so a callback that calls Stop or Close on its handle would otherwise
                // deadlock.
                std::lock_guard l(self->mutex);
                if (self->closed) return;
                cb = self->callback;
            }
            if (cb) cb(RecognitionStatus::Success, copies);
        });
    }
    std::mutex mutex;
    CallbackScheduler scheduler;
    RecognitionCallback callback;
    std::shared_ptr<CountingSink> input = std::make_shared<CountingSink>();
    std::weak_ptr<Recognizer> weakSelf;
    bool started = false;
    bool closed = false;
};

namespace {

class ScriptedRecognizerHandle : public CloudRecognizer {
public:
    explicit ScriptedRecognizerHandle(std::shared_ptr<ScriptedKit::Recognizer> shared) : recognizer(std::move(shared)) {}
    ~ScriptedRecognizerHandle() override { Close(); }
    bool Start() override {
        std::lock_guard lock(recognizer->mutex);
        if (recognizer->closed) {
            Log::Error("cloud recognizer: start after close");
            return false;
        }
        recognizer->started = true;
        return true;
    }
    void Stop() override {
        std::lock_guard lock(recognizer->mutex);
        recognizer->started = false;
    }
    void Close() override {
        std::lock_guard lock(recognizer->mutex);
        recognizer->started = false;
        recognizer->closed = true;
    }
    void Release() override {
        Close();
        std::lock_guard lock(recognizer->mutex);
        recognizer->callback = nullptr;
    }
    std::shared_ptr<FrameSink> Input() override { return recognizer->input; }

private:
    std::shared_ptr<ScriptedKit::Recognizer> recognizer;
};

}  // namespace

class ScriptedKit::Backend : public TrackingBackend {
public:
    explicit Backend(ScriptedKit& owner) : kit(owner) {}
    bool Load(const TargetPtr& target, std::string&) override {
        loaded.push_back(target);
        return true;
    }
    void Unload(int runtimeId) override {
        std::erase_if(loaded, [&](const TargetPtr& t) { return t->RuntimeId() == runtimeId; });
    }
    std::vector<TrackedPose> CurrentPoses() override {
        std::vector<TrackedPose> out;
        for (const auto& t : loaded)
            if (auto pose = kit.PoseOf(*t)) out.push_back({t->RuntimeId(), *pose});
        return out;
    }

private:
    ScriptedKit& kit;
    std::vector<TargetPtr> loaded;
};

std::unique_ptr<CloudRecognizer> ScriptedKit::CreateCloudRecognizer(CloudRecognizerSettings settings,
                                                                    CallbackScheduler scheduler,
                                                                    RecognitionCallback callback) {
    auto r = std::make_shared<Recognizer>(scheduler, std::move(callback));
    // Must be set before the recognizer enters the list: Deliver posts through weakSelf, and an
    // empty one would drop the results silently.
    r->weakSelf = r;
    Frames()->Attach(r->input);
    std::lock_guard lock(mutex);
    recognizerSettings.push_back(std::move(settings));
    recognizers.push_back(r);
    return std::make_unique<ScriptedRecognizerHandle>(std::move(r));
}

std::shared_ptr<TrackingBackend> ScriptedKit::CreateTrackingBackend() { return std::make_shared<Backend>(*this); }

void ScriptedKit::Recognize(const std::vector<TargetPtr>& targets) {
    std::vector<std::shared_ptr<Recognizer>> live;
    {
        std::lock_guard lock(mutex);
        // Expired entries are dropped on the way. The strong pointers in live keep the rest alive
        // for the loop below, which runs after the kit's mutex is released.
        std::erase_if(recognizers, [&](const std::weak_ptr<Recognizer>& w) {
            auto r = w.lock();
            if (!r) return true;
            live.push_back(std::move(r));
            return false;
        });
    }
    for (const auto& r : live) r->Deliver(targets);
}

void ScriptedKit::Track(const std::string& key, const Mat4& pose) {
    std::lock_guard lock(mutex);
    poses[key] = pose;
}

void ScriptedKit::Lose(const std::string& key) {
    std::lock_guard lock(mutex);
    poses.erase(key);
}

std::vector<CloudRecognizerSettings> ScriptedKit::RecognizerSettings() const {
    std::lock_guard lock(mutex);
    return recognizerSettings;
}

// Takes the kit's mutex, so callers must not hold it. A target with an empty UID and the name
// "poster" is looked up as "poster"; one with the UID "m1" is looked up as "m1", even if a pose is
// stored under its name.
std::optional<Mat4> ScriptedKit::PoseOf(const Target& target) const {
    std::lock_guard lock(mutex);
    auto it = poses.find(target.Uid().empty() ? target.Name() : target.Uid());
    if (it == poses.end()) return std::nullopt;
    return it->second;
}

}  // namespace kelvo
