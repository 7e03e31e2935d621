#pragma once
// The import driver: a scene component whose routine reads or downloads an FBX text file, starts
// the parsing stages, waits for them frame by frame and runs the connection passes in a fixed
// order with a per-frame budget, keeping a progress figure, until the model's root node stands
// in the scene.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fbx/reader/FBXSetting.h"
#include "platform/core/Component.h"
#include "platform/core/Element.h"
#include "platform/core/Ref.h"

namespace Brenn::Quill {

class Quill;
class QuillHostMeshes;
class QuillMaterialStages;

// The status a failed download ends with, from the transport's error text: "OPEN FILE" (any
// case) or a missing file behind a file URL: FileNotFound; "RESOLVE HOST" (any case) or
// "CONNECTION REFUSED": InternetNotAvailable; anything else UnknownError.
FBXStatus DownloadErrorStatus(std::string_view error);

// What one import's routine holds. Members are released in reverse order, the document last:
// stages still running read its lines.
struct QuillImportRun {
    std::unique_ptr<Quill> document;
    bool downloaded = false;
    std::shared_ptr<QuillHostMeshes> meshes;
    std::unique_ptr<QuillMaterialStages> materials;
    ~QuillImportRun();
};

class QuillImport : public kelvo::Component {
public:
    FBXSetting setting;
    float porcentage = 0;
    int CONNECTION_COUNT = 0;
    int counter = 0;
    kelvo::Ref<kelvo::Element> o;  // root node of the last successful import
    // The passes' per-frame budgets and the frames left for texture loads, which keep the frames
    // short while a person watches the import. Without them (an import nobody watches) each pass
    // runs whole in one frame.
    bool paced = true;

    // Starts an import unless one is running on this component: a download when urlModels is an
    // http or https address, otherwise the local file (urlModels loses every "file:///").
    void Load();
    kelvo::Element* GetObject() const { return o.Get(); }
    float GetProcentage() const { return porcentage; }
    // No import in progress.
    bool IsDone() const { return done; }
    void SetDone(bool value) { done = value; }
    bool IsStatusGood() const;
    // Every status the import went through, in order (a status that a later one replaced, such
    // as NGonsNotSupported before Success, stays visible here).
    const std::vector<FBXStatus>& Statuses() const { return statuses; }

    // Walks the connection lines with `pass` (returning the pass code), counting every call
    // toward the progress; with pacing k > 0 (and `paced`) it waits a frame after every k returns of 1.
    kelvo::Routine RunPass(Quill& document, int pacing, std::function<int(int)> pass);

protected:
    void Start() override;
    void Update() override;

private:
    // One step of the import after the stages started, in the order of `Steps()`.
    struct Step {
        bool (*enabled)(const FBXSetting&);
        kelvo::Routine (QuillImport::*run)(QuillImportRun&);
    };
    static const std::vector<Step>& Steps();

    kelvo::Routine DownloadRoutine();
    kelvo::Routine LocalRoutine();
    kelvo::Routine ImportRoutine(std::unique_ptr<Quill> document, bool downloaded);

    kelvo::Routine StepNodes(QuillImportRun& run);
    kelvo::Routine StepGeometries(QuillImportRun& run);
    kelvo::Routine StepStartMaterials(QuillImportRun& run);
    kelvo::Routine StepLayeredTextures(QuillImportRun& run);
    kelvo::Routine StepSetTextures(QuillImportRun& run);
    kelvo::Routine StepStartAttributes(QuillImportRun& run);
    kelvo::Routine StepLights(QuillImportRun& run);
    kelvo::Routine StepCameras(QuillImportRun& run);
    kelvo::Routine StepAnimations(QuillImportRun& run);
    void ApplyTextures(QuillImportRun& run);

    void EndIdle();
    void NoteStatus();

    bool done = true;
    bool passesDone = false;
    std::vector<FBXStatus> statuses;
};

}  // namespace Brenn::Quill
