/*
 * Opens and closes a side menu by writing one boolean to up to two animators, which are also the
 * only record of its state. OpenClose closes the other menus before flipping its own, while Update
 * reacts to presses and target counts.
 */
#include "shell/RightMenuSlider.h"

#include "platform/core/Engine.h"
#include "platform/ui/Interface.h"

namespace kelvo {
namespace {
constexpr const char* hidden = "isHidden";
}

void RightMenuSlider::Open() {
    if (anim) {
        anim->SetEnabled(true);
        anim->SetBool(hidden, true);
    }
    if (bAnim) {
        bAnim->SetEnabled(true);
        bAnim->SetBool(hidden, true);
    }
}

void RightMenuSlider::Close() {
    if (anim) anim->SetBool(hidden, false);
    if (bAnim) bAnim->SetBool(hidden, false);
}

void RightMenuSlider::OpenClose() {
    Engine* engine = Engine::Current();
    for (Element* menu : engine->ActiveScene().FindAllWithTag("Menu")) {
        // Skipped because closing this menu here would clear its flag, and the flip below would
        // then open it every time.
        if (menu->name == GetElement().name) continue;
        if (auto* other = menu->GetComponent<RightMenuSlider>()) other->Close();
    }
    if (anim) {
        anim->SetEnabled(true);
        anim->SetBool(hidden, !anim->GetBool(hidden));
    }
    if (bAnim) {
        bAnim->SetEnabled(true);
        bAnim->SetBool(hidden, !bAnim->GetBool(hidden));
    }
}

bool RightMenuSlider::IsOpen() const {
    // bAnim decides when both are set; with neither, the menu counts as closed.
    if (bAnim) return bAnim->GetBool(hidden);
    return anim && anim->GetBool(hidden);
}

void RightMenuSlider::Update() {
    Engine& engine = *Engine::Current();
    Input& input = engine.GetInput();
    if (input.GetMouseButtonDown(0) && RaycastAll(engine, input.MousePosition()).empty()) Close();

    if (GetElement().name != "RightMenu") return;
    int present = 0;
    for (const auto& t : goTargets)
        if (t && t->ActiveInHierarchy()) ++present;
    bool show = !goTargets.empty() && present > 1;
    if (bAnim) bAnim->GetElement().SetActive(show);
    if (!show) Close();
}

}  // namespace kelvo
