/*
 * Draws one translucent texture, scaled to the screen, and puts back the draw colour it found.
 */
#include "fbx/demo/QuillInfo.h"

#include "platform/core/Engine.h"

namespace Brenn::Quill {

void QuillInfo::OnGUI() {
    kelvo::Engine* engine = kelvo::Engine::Current();
    if (!engine || !logo) return;
    kelvo::DrawList& draw = engine->GetDrawList();
    // The reference screen scaled to the real one.
    const float sx = static_cast<float>(engine->GetScreen().width) / 1280;
    // Each axis scales separately: at 1920 x 1080 both factors are 1.5 and the logo starts at
    // 1597.5, 975.
    const float sy = static_cast<float>(engine->GetScreen().height) / 720;
    const kelvo::Color previous = draw.GetColor();
    draw.SetColor({1, 1, 1, 0.6f});
    draw.DrawTexture(1065 * sx, 650 * sy, 205 * sx, 62 * sy, logo);
    draw.SetColor(previous);
}

}  // namespace Brenn::Quill
