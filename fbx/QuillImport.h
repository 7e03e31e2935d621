#pragma once
// The import driver: a scene component whose routine reads an FBX text file, starts the parsing
// stages, waits for them frame by frame and runs the connection passes with a per-frame budget,
// keeping a progress figure, until the model's root node stands in the scene.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "fbx/FBXSetting.h"
#include "platform/core/Component.h"
#include "platform/core/Element.h"
#include "platform/core/Ref.h"

namespace Brenn::Quill {

class Quill;

class QuillImport : public kelvo::Component {
public:
    FBXSetting setting;
    float porcentage = 0;
    int CONNECTION_COUNT = 0;
    int counter = 0;
    kelvo::Ref<kelvo::Element> o;  // root node of the last successful import

    // Starts an import unless one is running on this component.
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

protected:
    void Start() override;
    void Update() override;

private:
    kelvo::Routine LocalRoutine();
    // Walks the connection lines with `pass` (returning the pass code); with pacing k > 0 it waits
    // a frame after every k returns of 1.
    kelvo::Routine RunPass(Quill& document, int pacing, std::function<int(int)> pass);
    void NoteStatus();

    bool done = true;
    bool passesDone = false;
    std::vector<FBXStatus> statuses;
};

}  // namespace Brenn::Quill
