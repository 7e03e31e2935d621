#pragma once
// The shape every parsing stage shares: Init stores the setting and runs Run() at once or on a
// worker, Run() reads only the document's lines and sets the done flag at its end whatever the
// text holds, Clear() drops what the stage made. A stage that throws still ends, but the import
// it belongs to then ends with UnknownError, never with Success.
#include <atomic>
#include <string_view>

#include "fbx/reader/FBXSetting.h"

namespace Brenn::Quill {

class QuillDocument;

class QuillStage {
public:
    virtual ~QuillStage() = default;
    QuillStage() = default;
    QuillStage(const QuillStage&) = delete;
    QuillStage& operator=(const QuillStage&) = delete;

    // Stores the setting and the document, then runs Run() inline (MainThread) or through
    // QuillThread::RunAsync (AsyncThread). The document must outlive the stage's run.
    void Init(FBXSetting& setting, const QuillDocument& document);
    virtual void Run() = 0;
    virtual void Clear() = 0;
    bool IsDone() const { return done.load(std::memory_order_acquire); }

protected:
    // Runs body and sets the done flag afterwards, also when body throws; a throw is reported
    // through Fail.
    template <class Body>
    void RunGuarded(Body&& body);
    // Called inside a catch block: sets the status to UnknownError and logs one line naming
    // `what` failed and why.
    void Fail(std::string_view what) noexcept;
    void SetDone(bool value) { done.store(value, std::memory_order_release); }

    FBXSetting* setting = nullptr;
    const QuillDocument* document = nullptr;

private:
    std::atomic<bool> done{false};
};

template <class Body>
void QuillStage::RunGuarded(Body&& body) {
    SetDone(false);
    try {
        body();
    } catch (...) {
        // What was read so far is kept; the failure is recorded and the stage still ends.
        Fail("a parsing stage");
    }
    SetDone(true);
}

}  // namespace Brenn::Quill
