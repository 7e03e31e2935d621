/*
 * Moves, scales and taps an overlay. Update watches the primary button and turns it into
 * MouseDown, MouseDrag and MouseClick, while Dviz and Scale change the same element in fixed
 * steps. The press and the tap share isDrag, which, against its name, is true as long as the
 * pointer has not moved since the press.
 */
#include "authoring/DragAndDrop.h"

#include "platform/core/Element.h"
#include "platform/core/Engine.h"
#include "platform/media/VideoPlayer.h"
#include "shell/LayoutHelpers.h"

namespace kelvo {

void DragAndDrop::MouseDown(Vec2 pointer) {
    // Keeping the distance from pointer to anchor stops the overlay from jumping under the finger:
    // anchor 100 and pointer 130 give -30, and a move to 150 puts the anchor at 120.
    offset = GetElement().rect.anchoredPosition - pointer;
    isDrag = true;
}

void DragAndDrop::MouseDrag(Vec2 pointer) {
    GetElement().rect.anchoredPosition = pointer + offset;
    // Marks the press as a drag, so MouseClick on release leaves the video alone.
    isDrag = false;
}

void DragAndDrop::MouseClick() {
    if (!isDrag) return;
    auto* player = GetElement().GetComponent<VideoPlayer>();
    if (!player) return;
    if (player->IsPlaying())
        player->Pause();
    else
        player->Play();
}

void DragAndDrop::Dviz(std::string direction) {
    if (!IsActiveAndEnabled()) return;
    Vec2& p = GetElement().rect.anchoredPosition;
    if (direction == "left") p.x -= 1;
    else if (direction == "right") p.x += 1;
    else if (direction == "up") p.y += 1;
    else if (direction == "bottom") p.y -= 1;
    else if (direction == "center") p = {0, 0};
}

void DragAndDrop::Scale(std::string mode) {
    if (!IsActiveAndEnabled()) return;
    Vec3& scale = GetElement().localScale;
    const float a = scale.x, b = scale.y, c = scale.z;
    if (mode == "width" || mode == "height") {
        const auto* proportions = GetElement().GetComponent<videoScale>();
        const Element* parent = GetElement().Parent();
        const Element* photo = parent ? parent->Find("img") : nullptr;
        if (!proportions || !photo) return;
        const float w = proportions->width, h = proportions->height;
        const float p = photo->localScale.x, q = photo->localScale.y;
        // With w 1, h 0.5 and p 0.8, width gives 0.8 by 0.4. Depth is kept.
        scale = mode == "width" ? Vec3{p, p * h / w, c} : Vec3{q * w / h, q, c};
        return;
    }
    float s = 0;
    if (mode == "plus") s = 0.01f;
    else if (mode == "minus") s = -0.01f;
    else return;
    // The longer side takes the full step and the other a proportional one: 2 by 1 plus 0.01
    // becomes 2.01 by 1.005, still 2 to 1.
    if (a > b) scale = {a + s, b + b * s / a, c};
    else if (a < b) scale = {a + a * s / b, b + s, c};
    else scale = {a + s, b + s, c};
}

void DragAndDrop::Update() {
    Engine* engine = Engine::Current();
    if (!engine) return;
    const Input& input = engine->GetInput();
    const Vec2 pointer = input.MousePosition();
    if (input.GetMouseButtonDown(0) && GetElement().ScreenRect().Contains(pointer)) {
        held = true;
        lastPointer = pointer;
        MouseDown(pointer);
    } else if (held && (pointer.x != lastPointer.x || pointer.y != lastPointer.y)) {
        // Also on the frame of the release: the finger's last move counts.
        lastPointer = pointer;
        MouseDrag(pointer);
    }
    // Tested after the move branch, so a move on the release frame has already cleared isDrag. A
    // release outside the overlay ends the press without a click.
    if (held && input.GetMouseButtonUp(0)) {
        held = false;
        if (GetElement().ScreenRect().Contains(pointer)) MouseClick();
    }
}

}  // namespace kelvo
