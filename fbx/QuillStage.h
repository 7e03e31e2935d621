#pragma once
// The shape every parsing stage shares: Init stores the setting and runs Run() at once or on a
// worker, Run() reads only the document's lines and sets the done flag at its end whatever the
// text holds, Clear() drops what the stage made.
#include <atomic>

#include "fbx/FBXSetting.h"

namespace Brenn::Quill {

class Quill;

class QuillStage {
public:
    virtual ~QuillStage() = default;
    QuillStage() = default;
    QuillStage(const QuillStage&) = delete;
    QuillStage& operator=(const QuillStage&) = delete;

    // Stores the setting and the document, then runs Run() inline (MainThread) or through
    // QuillThread::RunAsync (AsyncThread). The document must outlive the stage's run.
    void Init(FBXSetting& setting, const Quill& document);
    virtual void Run() = 0;
    virtual void Clear() = 0;
    bool IsDone() const { return done.load(std::memory_order_acquire); }

protected:
    // Runs body and sets the done flag afterwards, also when body throws.
    template <class Body>
    void RunGuarded(Body&& body);
    void SetDone(bool value) { done.store(value, std::memory_order_release); }

    FBXSetting* setting = nullptr;
    const Quill* document = nullptr;

private:
    std::atomic<bool> done{false};
};

template <class Body>
void QuillStage::RunGuarded(Body&& body) {
    SetDone(false);
    try {
        body();
    } catch (...) {
        // A stage ends whatever its input; what was read so far is kept.
    }
    SetDone(true);
}

}  // namespace Brenn::Quill
