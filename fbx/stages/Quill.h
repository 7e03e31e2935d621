#pragma once
// The document object of one import: the text reader together with the parsing stages it runs
// over its lines. The stages read the document; the reader below knows none of them. One table
// holds every stage object, so starting, the ready test, the release and the wait before the
// lines go work the same way for each stage.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "fbx/reader/QuillDocument.h"
#include "fbx/stages/GeometryRuns.h"
#include "fbx/stages/QuillStage.h"

namespace Brenn::Quill {

class QuillModel;
class QuillGeometries;
class QuillLights;
class QuillCameras;
class QuillAnimations;

class Quill : public QuillDocument {
public:
    using QuillDocument::QuillDocument;
    ~Quill();

    // Node stage.
    void GetModels();
    bool IsLclTransformReady() const;
    const QuillModel* Models() const;
    void ClearModels();

    // Geometry stage: finds the mesh geometries and starts the workers. `buildMeshes` runs once
    // per worker after it decoded its share (see QuillGeometries::buildMeshes).
    void GetGeometries(std::function<void(QuillGeometries&)> buildMeshes = {});
    bool IsGeometriesReady() const;
    // Worker 1 to GeometryWorkers(), or null when it was not made.
    QuillGeometries* Geometries(int thread) const;
    int GeometryWorkers() const;
    // Header line of every mesh geometry, in document order (the position is the ordinal).
    const std::vector<int>& GeometryHeaders() const { return geometryRuns.Headers(); }
    // Geometry workers for a setting: one on the frame loop; on workers one per job slot, at most
    // MaxGeometryWorkers.
    static int GeometryWorkerCount(const FBXSetting& setting);
    static constexpr int MaxGeometryWorkers = 8;
    void ClearGeometries();

    // Light, camera and animation stages; each release does nothing when the stage was not made.
    void GetLights();
    bool IsLightsReady() const;
    const QuillLights* Lights() const;
    void ClearLights();
    void GetCameras();
    bool IsCamerasReady() const;
    const QuillCameras* Cameras() const;
    void ClearCameras();
    void GetAnimations();
    bool AnimationsExist() const;
    bool IsAnimationsReady() const;
    QuillAnimations* Animations() const;
    void ClearAnimations();

    // Waits for every stage still reading the lines, then releases the stages, the lines and the
    // node map; the scene nodes stay in the scene.
    void Dispose();

private:
    enum class StageKind { Models, Geometries, Lights, Cameras, Animations, Count };
    using StageObjects = std::vector<std::unique_ptr<QuillStage>>;

    // The objects of that kind go (the geometry workers come several to a kind).
    void Renew(StageKind kind);
    // One more object of that kind; the caller starts it.
    template <class Stage>
    Stage& Make(StageKind kind);
    // A single fresh object of that kind, started.
    template <class Stage>
    void Start(StageKind kind);
    // Made, and every object of that kind has ended its run.
    bool Ready(StageKind kind) const;
    // The first object of that kind drops what it made (the geometry workers share that step).
    void Release(StageKind kind);
    // Object `index` of that kind, or null when it was not made.
    template <class Stage>
    Stage* Held(StageKind kind, std::size_t index = 0) const;
    const StageObjects& Objects(StageKind kind) const { return stages[static_cast<std::size_t>(kind)]; }

    std::array<StageObjects, static_cast<std::size_t>(StageKind::Count)> stages;
    GeometryRuns geometryRuns;
};

}  // namespace Brenn::Quill
