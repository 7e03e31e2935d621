/*
 * Runs marker deletion on the service while a panel shows its state, and reads the account ID and
 * the balance for the code around it. DeleteRoutine suspends on the service post, passes progress
 * to the slider, and then either hides the panel again or reloads the scene. The panel, text and
 * slider are tested before use, so a pop-up with some of them unset still carries out the
 * deletion.
 */
#include "authoring/MarkerPopup.h"

#include "account/AccountFiles.h"
#include "account/Answers.h"
#include "account/Service.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/ui/Graphic.h"
#include "shell/SceneInScene.h"

namespace kelvo {

std::optional<std::string> MarkerPopup::AccountId() {
    const account::AccountFiles files;
    if (!files.AccountFileExists()) return std::nullopt;
    auto record = files.ReadAccount();
    if (!record) {
        Log::Error("The account file cannot be read: " + record.Error());
        return std::nullopt;
    }
    return record->ID;
}

void MarkerPopup::SetStatus(const std::string& text) {
    if (!succsessText) return;
    if (auto* t = succsessText->GetComponent<Text>()) t->text = text;
}

Routine MarkerPopup::DeleteRoutine(std::string userId, std::string markerIds) {
    SetStatus("Удаление маркера");
    if (loadPanel) loadPanel->SetActive(true);
    const auto answer = co_await account::Service().DeleteTargets(userId, markerIds).OnProgress([this](float p) {
        if (sliderAdd) sliderAdd->SetValue(p);
    });
    if (!answer) {
        SetStatus("ошибка соединения, попробуйте еще раз");
        if (succsessText) succsessText->SetActive(true);
        co_await WaitSeconds(2);
        // Needed on this path only: the scene stays open after a failure, while after a success
        // the reload replaces it.
        if (loadPanel) loadPanel->SetActive(false);
        co_return;
    }
    SetStatus("маркер успешно удалён");
    if (succsessText) succsessText->SetActive(true);
    co_await WaitSeconds(2);
    // Set before the load because pageName is static and so outlives the scene that is about to be
    // replaced.
    SceneInScene::pageName = "myreal";
    Engine* engine = Engine::Current();
    engine->LoadScene(engine->ActiveScene().BuildIndex());
}

std::optional<int> BalanceOf(const std::string& answer) {
    const auto balance = account::ParseBalance(answer);
    if (!balance) Log::Error("userBalans: the balance is not a whole number: " + answer);
    return balance;
}

}  // namespace kelvo
