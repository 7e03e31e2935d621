/*
 * Runs one import as a chain of coroutines spread over frames. Load chooses a download or a local
 * file; either way a document reaches ImportRoutine, which waits for the reading, starts the
 * parsing stages and then awaits the enabled entries of Steps() one after another. The steps share
 * a QuillImportRun that lives in that routine's frame, and most of them walk the connection lines
 * through RunPass, which advances `counter`. Update works alongside, turning `counter` into a
 * percentage. Failures travel through `setting.Status`, which NoteStatus copies into the history.
 */
#include "fbx/engine/QuillImport.h"

#include <cctype>
#include <string>

#include "fbx/engine/QuillAttributes.h"
#include "fbx/engine/QuillClips.h"
#include "fbx/engine/QuillGeometry.h"
#include "fbx/engine/QuillHostMeshes.h"
#include "fbx/engine/QuillMaterialStages.h"
#include "fbx/engine/QuillNodes.h"
#include "fbx/engine/QuillTexture2D.h"
#include "fbx/reader/QuillStads.h"
#include "fbx/reader/QuillThread.h"
#include "fbx/stages/Quill.h"
#include "fbx/stages/QuillGeometries.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/render/MeshRenderer.h"

namespace Brenn::Quill {

namespace {

// The budget counts handled lines only: a paced node pass waits a frame after 1024 returns of 1,
// however many other lines lie between.
constexpr int ModelsPerFrame = 1024;
// Frames left after the binding pass for the texture loads the stages started.
constexpr int TextureSettleFrames = 20;
// Seconds between Success and the final clearing of a downloaded import; a local one waits a
// single frame instead.
constexpr double DownloadFinishDelay = 0.3;

// `what` must not be empty: an empty text is found at the same place again after each erase, and
// the loop would not end.
void RemoveAll(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    // toupper is undefined for negative values, which a plain char can hold for bytes above 127,
    // hence the step through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Mesh renderers made disabled become visible at the end of the import.
void Renderize(kelvo::Element* root, const FBXSetting& setting) {
    // With rendererOnLoad set, the attach routine has already created the renderers enabled, so
    // nothing is left to switch on.
    if (!root || setting.meshes.rendererOnLoad) return;
    for (auto* renderer : root->GetComponentsInChildren<kelvo::MeshRenderer>(true)) renderer->SetEnabled(true);
}

bool Always(const FBXSetting&) { return true; }
bool MeshesImported(const FBXSetting& s) { return s.meshes.meshImport == Imported::Yes; }
bool MaterialsImported(const FBXSetting& s) { return s.materials.materialImported == Imported::Yes; }
bool LightsImported(const FBXSetting& s) { return s.lights.lightImported == Imported::Yes; }
bool CamerasImported(const FBXSetting& s) { return s.cameras.cameraImported == Imported::Yes; }
bool AnimationsImported(const FBXSetting& s) { return s.animations.animationImported == Imported::Yes; }
bool TexturesImported(const FBXSetting& s) { return MaterialsImported(s) && s.textures.textureImported == Imported::Yes; }

}  // namespace

FBXStatus DownloadErrorStatus(std::string_view error) {
    // The file and host lookups use this copy, so "Could not resolve host" matches RESOLVE HOST
    // and gives InternetNotAvailable.
    const std::string upper = Upper(error);
    // libcurl reports a missing file behind a file URL as "Couldn't read a file:// file".
    if (upper.find("OPEN FILE") != std::string::npos || upper.find("READ A FILE:// FILE") != std::string::npos)
        return FBXStatus::FileNotFound;
    if (upper.find("RESOLVE HOST") != std::string::npos) return FBXStatus::InternetNotAvailable;
    if (error.find("CONNECTION REFUSED") != std::string_view::npos) return FBXStatus::InternetNotAvailable;
    return FBXStatus::UnknownError;
}

// Attach routines own a share of the mesh table and can outlive the run. Closing makes IsComplete
// true, so each one wakes, gets no mesh and destroys its component instead of waiting on. The
// pointer is null when meshes are not imported.
QuillImportRun::~QuillImportRun() {
    // Attach routines still waiting learn that nothing more comes.
    if (meshes) meshes->Close();
}

// UnknownError counts as good here; ImportRoutine tests for it separately once the steps are over.
bool QuillImport::IsStatusGood() const {
    switch (setting.Status.load()) {
        case FBXStatus::BinaryNotSupported:
        case FBXStatus::FileNotFound:
        case FBXStatus::FBXSDKNotSupported:
        case FBXStatus::ExceedsMaximumSize: return false;
        default: return true;
    }
}

void QuillImport::Start() { QuillStads::Init(); }

void QuillImport::Update() {
    QuillThread::Current().Drain();
    // The count stays 0 until the file is read, which keeps the division below valid. After the
    // passes the figure is fixed at 100, and recomputing it would pull it back down.
    if (CONNECTION_COUNT > 0 && !passesDone) {
        // With `counter` at 49 and a count of 200 this gives 50 / 200 * 100 = 25. The count is an
        // estimate, so the result is clamped.
        porcentage = kelvo::Clamp((static_cast<float>(counter) + 1) / static_cast<float>(CONNECTION_COUNT) * 100, 0, 100);
        QuillStads::SetPorcentage(porcentage);
    }
    NoteStatus();
}

void QuillImport::NoteStatus() {
    FBXStatus now = setting.Status;
    // Only a change is recorded: A, A, B, A is kept as A, B, A. A status set and replaced between
    // two calls leaves no trace, which is why the routines also call this themselves right after a
    // change.
    if (statuses.empty() || statuses.back() != now) statuses.push_back(now);
}

void QuillImport::EndIdle() {
    QuillStads::TimerStop();
    NoteStatus();
    done = true;
}

void QuillImport::Load() {
    if (!done) return;
    done = false;
    porcentage = 0;
    CONNECTION_COUNT = 0;
    counter = 0;
    passesDone = false;
    statuses.clear();
    QuillStads::Init();
    QuillStads::TimerStart();
    // A web address, not any path that holds "http" (a local folder may be named so).
    const std::string scheme = Upper(setting.paths.urlModels.substr(0, 8));
    if (scheme.starts_with("HTTP://") || scheme.starts_with("HTTPS://")) {
        StartRoutine(DownloadRoutine());
        return;
    }
    // Must happen before the routine starts, since LocalRoutine builds the document from this same
    // setting.
    RemoveAll(setting.paths.urlModels, "file:///");
    StartRoutine(LocalRoutine());
}

// `pass` is taken by value so that it lives in the coroutine frame across the waits. `document` is
// only referenced and must outlive the routine.
kelvo::Routine QuillImport::RunPass(Quill& document, int pacing, std::function<int(int)> pass) {
    int frames = 0;
    const int from = document.PassFrom(), skip = document.PassSkip();
    for (int i = from; i < document.GetListCount() - skip; i += skip) {
        ++counter;
        const int code = pass(i);
        if (code == 0) break;
        // Lines of another kind (code 2) cost no budget. With a pacing of 2 the wait follows the
        // second, fourth and sixth handled line; a pacing of 0 never waits.
        if (paced && pacing > 0 && code == 1 && ++frames >= pacing) {
            frames = 0;
            co_await kelvo::NextFrame();
        }
    }
}

kelvo::Routine QuillImport::DownloadRoutine() {
    // Destroying a suspended coroutine also runs the destructors of its locals, so `done` is
    // restored even when the download is cut short. Otherwise Load would return at its first check
    // from then on.
    struct Idle {
        QuillImport& import;
        ~Idle() { import.done = true; }
    } idle{*this};
    // The parts are joined without a separator, so urlModels has to bring its own trailing slash:
    // "models/" and "car" give "models/car.fbx".
    const std::string address = setting.paths.urlModels + setting.paths.filename + ".fbx";
    setting.Status = FBXStatus::Connecting;
    NoteStatus();
    std::shared_ptr<kelvo::HttpRequest> request = kelvo::Http().Get(address);
    co_await kelvo::WaitUntil([fetch = request.get()] { return fetch->IsDone(); });
    if (!request->Succeeded()) {
        kelvo::Log::Error(request->Error());
        setting.Status = DownloadErrorStatus(request->Error());
        EndIdle();
        co_return;
    }
    if (request->Text().find("<br />") != std::string::npos) {
        // A server page instead of a model.
        kelvo::Log::Error("Quill: " + address + " answered with a page, not a model");
        setting.Status = FBXStatus::UnknownError;
        EndIdle();
        co_return;
    }
    auto document = std::make_unique<Quill>(request->TakeText(), setting);
    // Released now, because as a local of this frame the request would otherwise stay alive until
    // the whole import ends.
    request.reset();
    kelvo::Routine body = ImportRoutine(std::move(document), true);
    co_await body;
}

kelvo::Routine QuillImport::LocalRoutine() {
    kelvo::Routine body = ImportRoutine(std::make_unique<Quill>(setting), false);
    co_await body;
}

// The order carries dependencies. Slots must exist before materials claim them, StepStartMaterials
// creates the stages object that both texture steps use, StepSetTextures clears it and so comes
// after the layered pass, and lights precede animations because rotation curves depend on the
// node's light type.
const std::vector<QuillImport::Step>& QuillImport::Steps() {
    // The order of the passes: nodes, meshes, material stages, texture bindings, slot materials,
    // lights, cameras, animations.
    static const std::vector<Step> steps{
        {Always, &QuillImport::StepNodes},
        {MeshesImported, &QuillImport::StepGeometries},
        {MaterialsImported, &QuillImport::StepStartMaterials},
        {Always, &QuillImport::StepStartAttributes},
        {TexturesImported, &QuillImport::StepLayeredTextures},
        {MaterialsImported, &QuillImport::StepSetTextures},
        {LightsImported, &QuillImport::StepLights},
        {CamerasImported, &QuillImport::StepCameras},
        {AnimationsImported, &QuillImport::StepAnimations},
    };
    return steps;
}

kelvo::Routine QuillImport::ImportRoutine(std::unique_ptr<Quill> document, bool downloaded) {
    // Whatever ends the routine (its end, the component's destruction) releases the run and leaves
    // the component idle.
    struct Ending {
        QuillImport& import;
        QuillImportRun run;
        ~Ending() { import.done = true; }
    } ending{*this, {}};
    // The run belongs to this frame, so the reference handed to each step stays valid across all
    // their waits.
    QuillImportRun& run = ending.run;
    run.document = std::move(document);
    run.downloaded = downloaded;
    Quill& doc = *run.document;
    doc.Load();
    NoteStatus();
    co_await kelvo::WaitWhile([d = &doc] { return d->IsRunning(); });

    // Estimates how many calls RunPass will make, as the basis of the percentage. 300 connection
    // lines give q = 100: 200 as the base, 200 more for textures and 100 each for lights, cameras
    // and animations, 700 with everything on.
    const int q = doc.GetConnectionListCount() / 3;
    CONNECTION_COUNT = 2 * q;
    if (setting.textures.textureImported == Imported::Yes) CONNECTION_COUNT += 2 * q;
    if (setting.lights.lightImported == Imported::Yes) CONNECTION_COUNT += q;
    if (setting.cameras.cameraImported == Imported::Yes) CONNECTION_COUNT += q;
    if (setting.animations.animationImported == Imported::Yes) CONNECTION_COUNT += q;
    // Tested before any stage starts. The status is left as it stands, and Success is never
    // reached.
    if (doc.ReadFailed() || !IsStatusGood()) {
        QuillStads::TimerStop();
        co_await kelvo::NextFrame();
        co_return;
    }

    // The model stage starts before the geometry workers: when they take every job slot it would
    // otherwise wait for the decoding to end, and the node pass with it.
    if (AnimationsImported(setting)) doc.GetAnimations();
    doc.GetModels();
    if (MeshesImported(setting)) {
        // The count must equal the number of workers that will call Build: IsComplete compares
        // against it, and with too high a number the attach routines would wait until the table is
        // closed.
        run.meshes = std::make_shared<QuillHostMeshes>(Quill::GeometryWorkerCount(setting));
        doc.GetGeometries([table = run.meshes, this](QuillGeometries& worker) { table->Build(worker, setting); });
    }

    for (const Step& step : Steps()) {
        if (!step.enabled(setting)) continue;
        kelvo::Routine body = (this->*step.run)(run);
        co_await body;
        // A status a stage set (NGonsNotSupported) is seen even when no frame passed since.
        NoteStatus();
    }

    // A stage that threw has set UnknownError: the import ends there, never as Success.
    if (setting.Status == FBXStatus::UnknownError) {
        QuillStads::TimerStop();
        co_await kelvo::NextFrame();
        co_return;
    }
    QuillStads::TimerStop();
    // Passes stop at the end of the usable section, short of the step estimate: done is 100.
    passesDone = true;
    porcentage = 100;
    QuillStads::SetPorcentage(porcentage);
    setting.Status = FBXStatus::Success;
    NoteStatus();
    kelvo::Element* root = doc.GetRoot();
    Renderize(root, setting);
    // Kept on the component because the run, and the document with it, is gone once this routine
    // ends, while GetObject is still asked for the root.
    o = kelvo::Ref<kelvo::Element>(root);
    if (downloaded)
        co_await kelvo::WaitSeconds(DownloadFinishDelay);
    else
        co_await kelvo::NextFrame();
    // ApplyTextures asks the document for its root after this call, so Clear has to leave the root
    // reachable. It must also run inside this routine, while the run still holds the material
    // stages.
    if (doc.Clear()) ApplyTextures(run);
    NoteStatus();
}

kelvo::Routine QuillImport::StepNodes(QuillImportRun& run) {
    Quill& doc = *run.document;
    kelvo::Element& importer = GetElement();
    kelvo::Routine pass = RunPass(doc, ModelsPerFrame, [&doc, &importer](int i) { return SetModels(doc, i, importer); });
    co_await pass;
    co_await kelvo::WaitUntil([d = &doc] { return d->IsLclTransformReady(); });
    // Needs the nodes from the pass above as well as the parsed transforms, hence both waits
    // before it.
    SetLclTransform(doc);
    // Later passes still look nodes up by name in `doc.models`, so this call must leave that map
    // intact.
    doc.ClearModels();
}

kelvo::Routine QuillImport::StepGeometries(QuillImportRun& run) {
    // The later passes and the final steps need every slot of every node in place.
    Quill& doc = *run.document;
    co_await kelvo::WaitUntil([d = &doc] { return d->IsGeometriesReady(); });
    if (doc.IsVersion61()) {
        SetGeometries2010(doc, run.meshes, setting);
    } else {
        QuillImportRun* r = &run;
        // No pacing is needed, as the pass only starts attach routines, and those spread their own
        // work at one material slot per frame.
        kelvo::Routine pass = RunPass(doc, 0, [r, this](int i) { return SetGeometries(*r->document, i, r->meshes, setting); });
        co_await pass;
    }
    // When no attach was started the comparison is 0 >= 0 and the step goes on at once.
    co_await kelvo::WaitUntil([table = run.meshes.get()] { return table->AttachesFinished(); });
}

kelvo::Routine QuillImport::StepStartMaterials(QuillImportRun& run) {
    Quill& doc = *run.document;
    run.materials = std::make_unique<QuillMaterialStages>();
    QuillMaterialStages* stages = run.materials.get();
    stages->GetMaterials(doc);
    if (setting.textures.textureImported == Imported::Yes) {
        stages->GetLayeredTextures(doc);
        stages->GetTextures(doc);
    }
    // Only the materials are waited for here; the texture stages keep running and are awaited by
    // the step that reads them.
    co_await kelvo::WaitUntil([stages] { return stages->IsMaterialsReady(); });
}

kelvo::Routine QuillImport::StepLayeredTextures(QuillImportRun& run) {
    Quill& doc = *run.document;
    QuillMaterialStages* stages = run.materials.get();
    // The binding pass reads the texture records: both stages are waited for first.
    co_await kelvo::WaitUntil([stages] { return stages->IsLayeredTexturesReady() && stages->IsTexturesReady(); });
    kelvo::Routine pass = RunPass(doc, 0, [&doc, stages](int i) { return stages->GetLayeredTextures(doc, i); });
    co_await pass;
    for (int frame = 0; paced && frame < TextureSettleFrames; ++frame) co_await kelvo::NextFrame();
}

kelvo::Routine QuillImport::StepSetTextures(QuillImportRun& run) {
    Quill& doc = *run.document;
    QuillMaterialStages* stages = run.materials.get();
    const bool textures = TexturesImported(setting);
    // With objectPerFrame at 5 a paced pass waits after every 10 handled lines. The flag lets the
    // same pass run for materials alone when textures are switched off.
    kelvo::Routine pass = RunPass(doc, 2 * setting.paths.objectPerFrame,
                                  [&doc, stages, textures](int i) { return stages->SetTextures(doc, i, textures); });
    co_await pass;
    // ApplyTextures still asks this object for its embedded textures at the end of the import, so
    // clearing must not drop those.
    stages->Clear();
}

// Starts the light and camera parsing ahead of the texture and material steps, so that it can
// proceed during their waits; StepLights and StepCameras then only wait for what is left.
kelvo::Routine QuillImport::StepStartAttributes(QuillImportRun& run) {
    if (LightsImported(setting)) run.document->GetLights();
    if (CamerasImported(setting)) run.document->GetCameras();
    // Makes the function a coroutine; without it the body would have to return a Routine of its
    // own.
    co_return;
}

kelvo::Routine QuillImport::StepLights(QuillImportRun& run) {
    Quill& doc = *run.document;
    co_await kelvo::WaitUntil([d = &doc] { return d->IsLightsReady(); });
    co_await RunPass(doc, 2 * setting.paths.objectPerFrame, [&doc](int i) { return SetLights(doc, i); });
    doc.ClearLights();
}

kelvo::Routine QuillImport::StepCameras(QuillImportRun& run) {
    Quill& doc = *run.document;
    co_await kelvo::WaitUntil([d = &doc] { return d->IsCamerasReady(); });
    co_await RunPass(doc, setting.paths.objectPerFrame, [&doc](int i) { return SetCameras(doc, i); });
    doc.ClearCameras();
}

kelvo::Routine QuillImport::StepAnimations(QuillImportRun& run) {
    Quill& doc = *run.document;
    // The animator needs only the root and the controller name, so this way does not wait for the
    // parsed curves.
    if (setting.animations.animationMethode == AnimationMethode::Animator) {
        SetAnimatorComponent(doc);
        co_return;
    }
    co_await kelvo::WaitUntil([d = &doc] { return d->IsAnimationsReady(); });
    if (!doc.AnimationsExist()) co_return;
    // The clip pass has to finish before the curve pass: SetCurve drops its curves when the root
    // has no clip yet.
    co_await RunPass(doc, 0, [&doc](int i) { return SetAnimationComponent(doc, i); });
    co_await kelvo::NextFrame();
    co_await RunPass(doc, 10 * setting.paths.objectPerFrame, [&doc](int i) { return GetAnimations(doc, i); });
    PlayAnimations(doc);
    // Comes after the curve pass, which reads the curve nodes from the document's animations.
    doc.ClearAnimations();
}

void QuillImport::ApplyTextures(QuillImportRun& run) {
    kelvo::Element* root = run.document->GetRoot();
    auto* loader = root ? root->GetComponent<QuillTexture2D>() : nullptr;
    // There is nothing to apply when the root carries no loader, or when materials were not
    // imported and the stages object was never created.
    if (!loader || !run.materials) return;
    if (run.materials->IsEmbedded())
        loader->Apply2(run.materials->EmbeddedTextures());
    else
        loader->Apply();
}

}  // namespace Brenn::Quill
