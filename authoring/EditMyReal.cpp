/*
 * Runs one marker's list entry: Start picks between pay button and paid label, and the buttons
 * start coroutines for deletion and payment. Buy checks the balance with the service and either
 * leaves for the balance page or goes on to ListPay, which pays and reports the outcome.
 */
#include "authoring/EditMyReal.h"

#include "account/AccountFiles.h"
#include "account/Answers.h"
#include "account/Service.h"
#include "platform/core/Engine.h"
#include "platform/ui/Graphic.h"
#include "shell/SceneInScene.h"

namespace kelvo {

namespace {
// What a list item asks for a marker, in its label and its balance test; the service charges.
constexpr int listPrice = 123;
}  // namespace

void EditMyReal::Start() {
    if (buy) {
        if (buttonBuy) buttonBuy->SetActive(false);
        if (textBuy) textBuy->SetActive(true);
        return;
    }
    // The label changes only if the account file, its balance and the label's Text are all there;
    // otherwise it keeps its text.
    const account::AccountFiles files;
    if (files.AccountFileExists()) {
        const auto record = files.ReadAccount();
        const auto balance = record ? account::ParseBalance(record->UF_BALANS) : std::nullopt;
        Element* label = buttonBuy ? buttonBuy->Child(0) : nullptr;
        Text* text = label ? label->GetComponent<Text>() : nullptr;
        // A balance of exactly 123 already counts as enough, here and in Buy.
        if (text && balance) text->text = *balance < listPrice ? "Оплатить 123 руб" : "Оплатить 123 руб с баланса";
    }
    if (buttonBuy) buttonBuy->SetActive(true);
    if (textBuy) textBuy->SetActive(false);
}

void EditMyReal::UpClose() {
    if (panel) panel->SetActive(!panel->ActiveSelf());
}

void EditMyReal::DeleteTargets() {
    if (const auto userId = AccountId()) StartRoutine(DeleteRoutine(*userId, id));
}

void EditMyReal::BuyTarget() {
    // Without an account ID nothing is started.
    if (const auto userId = AccountId()) StartRoutine(Buy(*userId));
}

// Taken by value: the coroutine keeps its own copy across the waits.
Routine EditMyReal::Buy(std::string userId) {
    const auto answer = co_await account::Service().UserBalans(userId);
    if (!answer) co_return;
    const auto balance = BalanceOf(answer.Text());
    if (!balance) co_return;
    if (*balance < listPrice) {
        // Both statics are set before the scene change, so the page loaded next can read them.
        SceneInScene::pageName = "balans";
        SceneInScene::uid = toggle;
        Engine::Current()->LoadScene(menuSceneIndex);
        co_return;
    }
    // Without the marker's target UID there is nothing to pay for yet.
    if (toggle.empty()) co_return;
    co_await ListPay(userId);
}

Routine EditMyReal::ListPay(std::string userId) {
    const auto answer = co_await account::Service().PayTargets(toggle, userId);
    if (!answer) co_return;
    if (account::IsTargetPaid(answer.Text())) {
        SetStatus("Маркер оплачен и виден всем пользователям.");
        if (loadPanel) loadPanel->SetActive(true);
        co_await WaitSeconds(2);
        Engine* engine = Engine::Current();
        // Loading the active scene again builds the list anew after the payment.
        engine->LoadScene(engine->ActiveScene().BuildIndex());
        co_return;
    }
    SetStatus("Не удалось оплатить маркер");
    if (loadPanel) loadPanel->SetActive(true);
    co_await WaitSeconds(2);
    // A failed payment keeps the scene and only hides the panel, so the user can try again.
    if (loadPanel) loadPanel->SetActive(false);
}

}  // namespace kelvo
