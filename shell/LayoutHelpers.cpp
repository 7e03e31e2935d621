/*
 * Small components that each act on the screen, their own element or one reference, and share no
 * state.
 */
#include "shell/LayoutHelpers.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/os/Links.h"

namespace kelvo {

void MainScript::Start() {
    Screen& screen = Engine::Current()->GetScreen();
    screen.sleepTimeout = SleepTimeout::NeverSleep;
    screen.orientation = ScreenOrientation::AutoRotation;
}

void MainScript::Update() {
    // Chosen again each frame because the device may rotate at any time after Start.
    if (canvas) canvas->matchWidthOrHeight = Engine::Current()->GetScreen().IsLandscape() ? 1.0f : 0.0f;
}

void WidthCreator::Start() {
    Element& e = GetElement();
    if (wi) {
        // Only the width changes; the current height is passed back as it is.
        e.SetRectSize(680, e.RectHeight());
        Log::Info(std::to_string(Engine::Current()->GetScreen().width));
    } else {
        e.SetRectSize(800, e.RectHeight());
    }
}

void openCloseEditPanel::OCEP() {
    if (editPanel) editPanel->SetActive(!editPanel->ActiveSelf());
}

void ButtonLink::Link() {
    if (link.empty()) return;
    Links::Open(link);
    Log::Info(link);
}

}  // namespace kelvo
