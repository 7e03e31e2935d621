/*
 * Launches a stage inline or on a worker, clearing the done flag first so that an earlier run's
 * does not linger.
 */
#include "fbx/QuillStage.h"

#include "fbx/QuillThread.h"

namespace Brenn::Quill {

void QuillStage::Init(FBXSetting& setting_, const Quill& document_) {
    setting = &setting_;
    document = &document_;
    SetDone(false);
    if (setting->paths.runnningMethode == RunnningMethode::MainThread)
        Run();
    else
        QuillThread::RunAsync([this] { Run(); });
}

}  // namespace Brenn::Quill
