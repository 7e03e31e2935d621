#pragma once
// The statistics panel: the load statistics as text, the per-frame figures (frame rate,
// displayed progress) and the panel drawn in the top right corner, which DragAndDrop lets the
// mouse move.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/DrawList.h"
#include "platform/core/Ref.h"
#include "platform/core/Texture.h"

namespace Brenn::Quill {

class QuillImport;

class QuillStadsPanel : public kelvo::Component {
public:
    kelvo::Ref<QuillImport> uimport;  // its status line is shown when set
    kelvo::TexturePtr logo;
    kelvo::GuiRect rect{0, 10, 210, 180};  // interface coordinates, from the top left
    kelvo::Vec2 rectTarget{0, 10};
    kelvo::Vec2 rectOffset{0, 0};
    bool isPressed = false;

    // The lines "Objects: ", "Meshes: ", "Vertices: ", "Polygones: ", "Materials: ", "Textures: ",
    // "Status: " (with an import), "Loaded in 0.0 seconds", "Completed: 0%".
    std::string GetStads() const;
    // One frame of `deltaSeconds`: the frame-rate average over eight frames, the progress.
    static void Advance(double deltaSeconds);
    // A press of the primary button inside the panel drags it until the button is released.
    void DragAndDrop();

protected:
    void Awake() override;
    void Update() override;
    void OnGUI() override;
};

}  // namespace Brenn::Quill
