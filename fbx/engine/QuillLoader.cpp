/*
 * Starts the import held by the referenced component, then eases the shown percentage toward the
 * import's own figure in Update and draws it with the status as two lines of text in OnGUI.
 */
#include "fbx/engine/QuillLoader.h"

#include <cmath>

#include "platform/core/Engine.h"

namespace Brenn::Quill {

void QuillLoader::Start() {
    if (ufbx) ufbx->Load();
}

void QuillLoader::Update() {
    kelvo::Engine* engine = kelvo::Engine::Current();
    if (!ufbx || !engine) return;
    const auto dt = static_cast<float>(engine->GetClock().DeltaTime());
    // The step is a share of the remaining gap: at 0.02 s per frame it is 4%, so from 0 toward 50
    // the first frame shows 2.
    progress = kelvo::Lerp(progress, ufbx->porcentage, 2 * dt);
}

std::string QuillLoader::CompletedText() const {
    // Rounding lets the easing value read 100 from 99.5 on, while it is still closing the gap.
    return "Completed: " + std::to_string(static_cast<int>(std::lround(progress))) + "%";
}

std::string QuillLoader::StatusText() const {
    return "Status: " + std::string(ufbx ? FBXStatusName(ufbx->setting.Status) : FBXStatusName(FBXStatus::None));
}

void QuillLoader::OnGUI() {
    kelvo::Engine* engine = kelvo::Engine::Current();
    if (!engine) return;
    auto& draw = engine->GetDrawList();
    const auto width = static_cast<float>(engine->GetScreen().width);
    const auto height = static_cast<float>(engine->GetScreen().height);
    // Interface coordinates run from the top: 36 and 20 units above the bottom.
    draw.BeginArea(0, height - 36, width, 20);
    draw.Label(CompletedText());
    draw.EndArea();
    draw.BeginArea(0, height - 20, width, 20);
    draw.Label(StatusText());
    draw.EndArea();
}

}  // namespace Brenn::Quill
