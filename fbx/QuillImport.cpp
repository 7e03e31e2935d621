/*
 * Drives one import from reading the text to the finished node tree, as a routine that gives up
 * the frame while stages are still at work. Load resets the figures and starts the routine, which
 * starts the geometry and model stages, then sets up nodes, transforms and meshes in that order.
 * Meanwhile Update turns the counter that RunPass raises into the percentage and notes status
 * changes. The document belongs to the routine's Ending, so it is released however the routine
 * ends.
 */
#include "fbx/QuillImport.h"

#include <string>

#include "fbx/Quill.h"
#include "fbx/QuillGeometries.h"
#include "fbx/QuillGeometry.h"
#include "fbx/QuillHostMeshes.h"
#include "fbx/QuillNodes.h"
#include "fbx/QuillStads.h"
#include "fbx/QuillThread.h"
#include "platform/core/Log.h"
#include "platform/render/MeshRenderer.h"

namespace Brenn::Quill {

namespace {

constexpr int ModelsPerFrame = 1024;

void RemoveAll(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// Mesh renderers made disabled become visible at the end of the import.
void Renderize(kelvo::Element* root, const FBXSetting& setting) {
    if (!root || setting.meshes.rendererOnLoad) return;
    for (auto* renderer : root->GetComponentsInChildren<kelvo::MeshRenderer>(true)) renderer->SetEnabled(true);
}

// The geometry workers a document starts for this setting.
int GeometryWorkers(const FBXSetting& setting) {
    // The mesh table is made for this number of workers. In AsyncThread mode maxThreads 8 gives 3,
    // 3 gives 2, and 2 or less gives 1.
    if (setting.paths.runnningMethode != RunnningMethode::AsyncThread) return 1;
    return setting.paths.maxThreads > 3 ? 3 : (setting.paths.maxThreads == 3 ? 2 : 1);
}

}  // namespace

bool QuillImport::IsStatusGood() const {
    switch (setting.Status.load()) {
        case FBXStatus::BinaryNotSupported:
        case FBXStatus::FileNotFound:
        case FBXStatus::FBXSDKNotSupported:
        case FBXStatus::ExceedsMaximumSize: return false;
        // A status not listed above counts as good, so NGonsNotSupported, for one, lets the import
        // go on.
        default: return true;
    }
}

void QuillImport::Start() { QuillStads::Init(); }

void QuillImport::Update() {
    QuillThread::Current().Drain();
    // The first test keeps the division from meeting zero before the section is counted; the
    // second keeps the final 100 from being overwritten. With 200 steps expected and counter at
    // 49, the result is 25.
    if (CONNECTION_COUNT > 0 && !passesDone) {
        porcentage = kelvo::Clamp((static_cast<float>(counter) + 1) / static_cast<float>(CONNECTION_COUNT) * 100, 0, 100);
        QuillStads::SetPorcentage(porcentage);
    }
    NoteStatus();
}

void QuillImport::NoteStatus() {
    // Update calls this every frame, so a status equal to the last one noted is skipped; one that
    // returns after another is listed again.
    FBXStatus now = setting.Status;
    if (statuses.empty() || statuses.back() != now) statuses.push_back(now);
}

void QuillImport::Load() {
    // A call during a running import leaves here, before that import's counter and statuses are
    // reset.
    if (!done) return;
    done = false;
    porcentage = 0;
    CONNECTION_COUNT = 0;
    counter = 0;
    passesDone = false;
    statuses.clear();
    QuillStads::Init();
    QuillStads::TimerStart();
    if (setting.paths.urlModels.find("http") != std::string::npos) {
        kelvo::Log::Error("Quill: models are read from local folders only; not loading " + setting.paths.urlModels +
                          setting.paths.filename + ".fbx");
        setting.Status = FBXStatus::UnknownError;
        QuillStads::TimerStop();
        NoteStatus();
        done = true;
        return;
    }
    RemoveAll(setting.paths.urlModels, "file:///");
    StartRoutine(LocalRoutine());
}

// `pass` is taken by value so that it lives in the coroutine frame across the waits; the document
// is only referred to and must outlive the walk. Code 0 ends the walk, 1 counts towards the
// pacing, and other codes just go on. With pacing 1024, 2500 returns of 1 wait twice, after 1024
// and 2048; pacing 0 does not wait at all.
kelvo::Routine QuillImport::RunPass(Quill& document, int pacing, std::function<int(int)> pass) {
    int frames = 0;
    const int from = document.PassFrom(), skip = document.PassSkip();
    for (int i = from; i < document.GetListCount() - skip; i += skip) {
        ++counter;
        const int code = pass(i);
        if (code == 0) break;
        if (pacing > 0 && code == 1 && ++frames >= pacing) {
            frames = 0;
            co_await kelvo::NextFrame();
        }
    }
}

kelvo::Routine QuillImport::LocalRoutine() {
    // Whatever ends the routine (its end, the component's destruction) releases the document and
    // tells attach routines still waiting that nothing more comes.
    struct Ending {
        QuillImport& import;
        std::unique_ptr<Quill> document;
        // Shared with the geometry callback, which keeps the table alive past the routine; once
        // the table is closed, a late Build only counts itself and returns.
        std::shared_ptr<QuillHostMeshes> meshes;
        ~Ending() {
            if (meshes) meshes->Close();
            document.reset();
            import.done = true;
        }
    } ending{*this, std::make_unique<Quill>(setting), nullptr};
    Quill& document = *ending.document;
    document.Load();
    NoteStatus();
    co_await kelvo::WaitWhile([&document] { return document.IsRunning(); });

    // A count of 300 makes q 100 and the estimate 200 steps.
    const int q = document.GetConnectionListCount() / 3;
    // The two passes of this build, nodes and geometries, each walk a third of the section.
    CONNECTION_COUNT = 2 * q;
    // Leaving here skips the final 100 and Success, and `o` keeps the node of the last successful
    // import.
    if (document.ReadFailed() || !IsStatusGood()) {
        QuillStads::TimerStop();
        co_await kelvo::NextFrame();
        co_return;
    }

    const bool meshes = setting.meshes.meshImport == Imported::Yes;
    if (meshes) {
        ending.meshes = std::make_shared<QuillHostMeshes>(GeometryWorkers(setting));
        document.GetGeometries([table = ending.meshes, this](QuillGeometries& worker) { table->Build(worker, setting); });
    }
    document.GetModels();

    // 1. Nodes, then their transforms.
    kelvo::Element& importer = GetElement();
    co_await RunPass(document, ModelsPerFrame, [&](int i) { return SetModels(document, i, importer); });
    co_await kelvo::WaitUntil([&document] { return document.IsLclTransformReady(); });
    SetLclTransform(document);
    document.ClearModels();

    // 2. Meshes; the later passes and the final steps need every slot of every node in place.
    if (meshes) {
        co_await kelvo::WaitUntil([&document] { return document.IsGeometriesReady(); });
        if (document.IsVersion61())
            SetGeometries2010(document, ending.meshes, setting);
        else
            co_await RunPass(document, 0, [&](int i) { return SetGeometries(document, i, ending.meshes, setting); });
        // A plain pointer is enough here, since ending.meshes holds the table throughout this
        // wait.
        co_await kelvo::WaitUntil([table = ending.meshes.get()] { return table->AttachesFinished(); });
    }

    QuillStads::TimerStop();
    // Passes stop at the end of the usable section, short of the step estimate: done is 100.
    passesDone = true;
    porcentage = 100;
    QuillStads::SetPorcentage(porcentage);
    setting.Status = FBXStatus::Success;
    NoteStatus();
    kelvo::Element* root = document.GetRoot();
    Renderize(root, setting);
    // The plain root pointer is not used after the next wait; later readers go through this Ref.
    o = kelvo::Ref<kelvo::Element>(root);
    co_await kelvo::NextFrame();
    document.Clear();
    NoteStatus();
}

}  // namespace Brenn::Quill
