#pragma once
// The cloud recognizer: while started it looks at the frames fed to its input and reports the
// targets the recognition service matched in them through one callback, on the frame thread.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ar/CameraFrame.h"
#include "platform/ar/Target.h"

namespace kelvo {

class Engine;

enum class RecognitionStatus { Success, Failure };

// Null list: the recognizer had nothing to say (a failed request).
using RecognitionCallback =
    std::function<void(RecognitionStatus status, const std::optional<std::vector<TargetPtr>>& targets)>;

struct CloudRecognizerSettings {
    std::string server;  // the recognition API's base address
    std::string key;
    std::string secret;
};

// Runs callbacks on the frame thread: the engine's main-thread queue.
class CallbackScheduler {
public:
    explicit CallbackScheduler(Engine& owner) : engine(owner) {}
    void Post(std::function<void()> work);

private:
    Engine& engine;
};

class CloudRecognizer {
public:
    virtual ~CloudRecognizer() = default;
    // True when the recognizer started (or was running); false after close or release.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    // Ends the session: no request is sent and no callback runs after it.
    virtual void Close() = 0;
    // Closes and lets go of the callback.
    virtual void Release() = 0;
    // Frames for recognition; they are ignored while stopped or after close.
    virtual std::shared_ptr<FrameSink> Input() = 0;
};

}  // namespace kelvo
