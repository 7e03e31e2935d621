/*
 * Fills the summary from the account file at start and keeps its balance fresh while a readable
 * record exists. Sign-in and registration are passed to the menu scene by page name; sign-out
 * deletes the account file, then reloads the current scene.
 */
#include "pages/KelvoAkkauntOneScene.h"

#include "account/AccountFiles.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "shell/SceneInScene.h"

namespace kelvo {

void KelvoAkkauntOneScene::Start() {
    const account::AccountFiles files;
    if (files.AccountFileExists()) {
        const auto record = files.ReadAccount();
        if (!record) {
            Log::Error("The account file cannot be read: " + record.Error());
        } else {
            if (balans) balans->text = record->UF_BALANS + " Р";
            ShowAccount(*record);
            StartRoutine(PeriodicBalance());
        }
    }
    TintButtons(Color::White());
}

void KelvoAkkauntOneScene::AutorizePage() { MenuScene("autorize"); }

void KelvoAkkauntOneScene::RegistrationPage() { MenuScene("registration"); }

void KelvoAkkauntOneScene::Exit() {
    account::AccountFiles().DeleteAccount();
    const int scene = SceneIndex();
    // Set before LoadScene, so the reloaded scene can find it.
    SceneInScene::pageName = scene == menuSceneIndex ? "autorize" : "";
    Engine::Current()->LoadScene(scene);
}

}  // namespace kelvo
