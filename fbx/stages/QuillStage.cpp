/*
 * Starts a stage inline or on a worker, and turns its failure into a status.
 */
#include "fbx/stages/QuillStage.h"

#include "fbx/reader/QuillThread.h"

namespace Brenn::Quill {

void QuillStage::Init(FBXSetting& importSetting, const QuillDocument& source) {
    setting = &importSetting;
    document = &source;
    // Lowered before the worker starts, so IsDone cannot report an earlier run.
    SetDone(false);
    if (setting->paths.runnningMethode == RunnningMethode::MainThread)
        Run();
    else
        QuillThread::RunAsync([this] { Run(); });
}

void QuillStage::Fail(std::string_view what) noexcept {
    if (setting) setting->Status = FBXStatus::UnknownError;
    LogCurrentFailure(what);
}

}  // namespace Brenn::Quill
