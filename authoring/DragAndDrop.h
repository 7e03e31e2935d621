#pragma once
// The placement of the video overlay over the marker photograph: dragged with a finger, nudged
// and centred by buttons, grown or shrunk in steps keeping the video's proportions, or fitted to
// the photograph (the sibling named "img"). A tap without a drag pauses or resumes the video.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace kelvo {

class DragAndDrop : public Component {
public:
    Vec2 offset{};
    bool isDrag = true;

    // Pointer positions in screen pixels, added to the anchored position as they come.
    void MouseDown(Vec2 pointer);
    void MouseDrag(Vec2 pointer);
    void MouseClick();
    // "left", "right", "up", "bottom" by one unit; "center" to (0, 0).
    void Dviz(std::string direction);
    // "width", "height": fitted to the photograph; "plus", "minus": a step of 0.01.
    void Scale(std::string mode);

protected:
    // Feeds the pointer handlers from the primary pointer while it is pressed on the overlay.
    void Update() override;

private:
    bool held = false;
    Vec2 lastPointer{};
};

}  // namespace kelvo
