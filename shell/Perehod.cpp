#include "shell/Perehod.h"

#include "platform/core/Engine.h"
#include "platform/os/Permissions.h"
#include "shell/SceneInScene.h"

namespace kelvo {

void Perehod::Start() { StartRoutine(Launch()); }

Routine Perehod::Launch() {
    // The answers are not examined: pages that need a permission ask again when they use it.
    Permissions::Request(Permission::GalleryRead);
    Permissions::Request(Permission::GalleryWrite);
    Permissions::Request(Permission::Camera);
    co_await WaitSeconds(0);
    Engine::Current()->LoadScene(1);
}

void Perehod::Per() { Engine::Current()->LoadScene(1); }

void Perehod::PerPod() {
    SceneInScene::pageName = "addtarget";
    Engine::Current()->LoadScene(2);
}

}  // namespace kelvo
