#pragma once
// The load statistics as text, and the per-frame figures (frame rate, displayed progress) that a
// statistics display keeps.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"

namespace Brenn::Quill {

class QuillImport;

class QuillStadsPanel : public kelvo::Component {
public:
    kelvo::Ref<QuillImport> uimport;  // its status line is shown when set

    // The lines "Objects: ", "Meshes: ", "Vertices: ", "Polygones: ", "Materials: ", "Textures: ",
    // "Status: " (with an import), "Loaded in 0.0 seconds", "Completed: 0%".
    std::string GetStads() const;
    // One frame of `deltaSeconds`: the frame-rate average over eight frames, the progress.
    static void Advance(double deltaSeconds);

protected:
    void Update() override;
};

}  // namespace Brenn::Quill
