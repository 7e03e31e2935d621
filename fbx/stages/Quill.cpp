/*
 * Starts, polls and tears down the parsing stages of one document through a table indexed by stage
 * kind. Most kinds hold one object, which Start replaces and initialises; the geometry kind holds
 * several workers that draw on the same runs. Callers start a stage, poll its ready test and then
 * read the results through the accessors, which give null while the stage was not made. The stages
 * read the document's lines, so Dispose waits for them before it lets the lines go.
 */
#include "fbx/stages/Quill.h"

#include <algorithm>
#include <thread>

#include "fbx/stages/QuillAnimations.h"
#include "fbx/stages/QuillCameras.h"
#include "fbx/stages/QuillGeometries.h"
#include "fbx/stages/QuillLights.h"
#include "fbx/stages/QuillModel.h"

namespace Brenn::Quill {

// After an explicit Dispose the table is empty, so the wait in this second call ends at once.
Quill::~Quill() { Dispose(); }

// Destroys the objects, so pointers the accessors gave out for this kind end here.
void Quill::Renew(StageKind kind) { stages[static_cast<std::size_t>(kind)].clear(); }

template <class Stage>
Stage& Quill::Make(StageKind kind) {
    StageObjects& objects = stages[static_cast<std::size_t>(kind)];
    // Each stage has its own heap allocation, so the reference stays valid when the vector grows
    // for the next worker.
    return static_cast<Stage&>(*objects.emplace_back(std::make_unique<Stage>()));
}

template <class Stage>
void Quill::Start(StageKind kind) {
    Renew(kind);
    Make<Stage>(kind).Init(Setting(), *this);
}

bool Quill::Ready(StageKind kind) const {
    const StageObjects& objects = Objects(kind);
    // all_of holds for an empty list, so without the first test a stage that was never made would
    // count as ready.
    return !objects.empty() && std::all_of(objects.begin(), objects.end(), [](const auto& stage) { return stage->IsDone(); });
}

void Quill::Release(StageKind kind) {
    const StageObjects& objects = Objects(kind);
    if (!objects.empty()) objects.front()->Clear();
}

template <class Stage>
Stage* Quill::Held(StageKind kind, std::size_t index) const {
    // The cast is unchecked: Stage must be the type that Make was given for this kind.
    const StageObjects& objects = Objects(kind);
    return index < objects.size() ? static_cast<Stage*>(objects[index].get()) : nullptr;
}

void Quill::GetModels() { Start<QuillModel>(StageKind::Models); }

bool Quill::IsLclTransformReady() const { return Ready(StageKind::Models); }

const QuillModel* Quill::Models() const { return Held<QuillModel>(StageKind::Models); }

void Quill::ClearModels() { Release(StageKind::Models); }

void Quill::GetGeometries(std::function<void(QuillGeometries&)> buildMeshes) {
    // The runs must be complete before the first Init, because the workers take their ordinals
    // from them.
    geometryRuns.Collect(*this, QuillGeometries::ReleaseStretch);
    Renew(StageKind::Geometries);
    const int workers = GeometryWorkerCount(Setting());
    for (int t = 1; t <= workers; ++t) {
        QuillGeometries& worker = Make<QuillGeometries>(StageKind::Geometries);
        // Set before Init, since the worker's run ends by calling it.
        worker.buildMeshes = buildMeshes;
        worker.Init(Setting(), *this, geometryRuns, t);
    }
}

int Quill::GeometryWorkerCount(const FBXSetting& setting) {
    if (setting.paths.runnningMethode != RunnningMethode::AsyncThread) return 1;
    // A maxThreads of 0 or less still gives one worker, and 12 gives 8.
    return std::clamp(setting.paths.maxThreads, 1, MaxGeometryWorkers);
}

bool Quill::IsGeometriesReady() const { return Ready(StageKind::Geometries); }

QuillGeometries* Quill::Geometries(int thread) const {
    if (thread < 1) return nullptr;
    // Worker numbers start at 1, so worker 3 is object 2.
    return Held<QuillGeometries>(StageKind::Geometries, static_cast<std::size_t>(thread - 1));
}

int Quill::GeometryWorkers() const { return static_cast<int>(Objects(StageKind::Geometries).size()); }

void Quill::ClearGeometries() { Release(StageKind::Geometries); }

void Quill::GetLights() { Start<QuillLights>(StageKind::Lights); }

bool Quill::IsLightsReady() const { return Ready(StageKind::Lights); }

const QuillLights* Quill::Lights() const { return Held<QuillLights>(StageKind::Lights); }

void Quill::ClearLights() { Release(StageKind::Lights); }

void Quill::GetCameras() { Start<QuillCameras>(StageKind::Cameras); }

bool Quill::IsCamerasReady() const { return Ready(StageKind::Cameras); }

const QuillCameras* Quill::Cameras() const { return Held<QuillCameras>(StageKind::Cameras); }

void Quill::ClearCameras() { Release(StageKind::Cameras); }

void Quill::GetAnimations() { Start<QuillAnimations>(StageKind::Animations); }

bool Quill::AnimationsExist() const {
    const QuillAnimations* animations = Animations();
    return animations && animations->AnimationExists();
}

bool Quill::IsAnimationsReady() const { return Ready(StageKind::Animations); }

QuillAnimations* Quill::Animations() const { return Held<QuillAnimations>(StageKind::Animations); }

void Quill::ClearAnimations() { Release(StageKind::Animations); }

void Quill::Dispose() {
    // Stages still running on workers read the lines: they end before the lines go.
    auto stillRunning = [this] {
        // A geometry worker reports done only after its buildMeshes call, so the wait covers mesh
        // building too.
        for (const StageObjects& objects : stages)
            for (const auto& stage : objects)
                if (!stage->IsDone()) return true;
        return false;
    };
    while (stillRunning()) std::this_thread::yield();
    // The workers keep a pointer to geometryRuns and stages read the document, so the stages go
    // first.
    for (StageObjects& objects : stages) objects.clear();
    geometryRuns.Clear();
    ReleaseDocument();
}

}  // namespace Brenn::Quill
