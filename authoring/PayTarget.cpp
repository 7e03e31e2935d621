/*
 * Pay starts PayStep, which reads the balance and then branches. Below the price it leaves for the
 * menu scene, with the page and the marker handed over in static fields; otherwise it awaits
 * ViewingPay, which posts the payment, shows the pop-up for two seconds and reloads the scene.
 */
#include "authoring/PayTarget.h"

#include "account/Answers.h"
#include "account/Service.h"
#include "authoring/MarkerPopup.h"
#include "platform/core/Engine.h"
#include "shell/SceneInScene.h"

namespace kelvo {

namespace {
// The balance the viewing screen asks for before it pays; the service charges.
constexpr int viewingPrice = 149;
}  // namespace

void PayTarget::Pay() {
    // Hidden before the first suspension, so the button cannot start a second payment while this
    // one waits.
    if (button) button->SetActive(false);
    StartRoutine(PayStep());
}

Routine PayTarget::PayStep() {
    const auto answer = co_await account::Service().UserBalans(user_id);
    if (!answer) co_return;
    const auto balance = BalanceOf(answer.Text());
    if (!balance) co_return;
    // A balance equal to the price is enough: 149 goes on to pay, 148 goes to the balance page.
    if (*balance < viewingPrice) {
        SceneInScene::pageName = "balans";
        SceneInScene::uid = uid;
        Engine::Current()->LoadScene(menuSceneIndex);
        co_return;
    }
    if (!uid.empty() && !user_id.empty()) co_await ViewingPay();
}

Routine PayTarget::ViewingPay() {
    const auto answer = co_await account::Service().PayTargets(uid, user_id);
    if (!answer) co_return;
    if (!account::IsTargetPaid(answer.Text())) co_return;
    if (popup) popup->SetActive(true);
    co_await WaitSeconds(2);
    Engine* engine = Engine::Current();
    engine->LoadScene(engine->ActiveScene().BuildIndex());
}

}  // namespace kelvo
