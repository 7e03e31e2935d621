/*
 * Fills the side menu's account summary and carries a menu choice from one scene to the next. What
 * must outlast a scene sits in SceneInScene: the page to open and the index of the highlighted
 * entry. ShowAccount stores the user_id that each balance request reads, so the periodic refresh
 * has nothing to ask for until it has run. Update keeps the sub-menu in step with the second user
 * button.
 */
#include "pages/AccountSummary.h"

#include <cstdlib>

#include "account/Service.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "shell/SceneInScene.h"

namespace kelvo {

namespace {
constexpr Color statusActive{0, 1, 0, 1};
constexpr Color statusInactive{1, 0, 0, 1};
}  // namespace

int AccountSummary::SceneIndex() const {
    const Scene* scene = GetElement().GetScene();
    return scene ? scene->BuildIndex() : -1;
}

bool AccountSummary::InMenuScene() const { return SceneIndex() == menuSceneIndex; }

void AccountSummary::MenuScene(std::string page) {
    // Set before the load, because KelvoAkkaunt::Start reads the name to choose the page it opens.
    SceneInScene::pageName = std::move(page);
    Engine::Current()->LoadScene(menuSceneIndex);
}

void AccountSummary::MainScene() {
    SceneInScene::pageName.clear();
    Engine::Current()->LoadScene(mainSceneIndex);
}

void AccountSummary::SubMenuOpenClose() {
    if (!subMenu) return;
    const bool open = !subMenu->ActiveSelf();
    subMenu->SetActive(open);
    // Remembers the user's choice apart from the element's state, so that Update can hide the
    // sub-menu and later bring it back.
    subMenuIsOpen = open;
}

void AccountSummary::ColoringButton(std::string entryPath) {
    Element* entry = Engine::Current()->ActiveScene().Find(entryPath);
    Text* chosen = entry ? entry->GetComponent<Text>() : nullptr;
    if (!chosen) {
        Log::Warning("ColoringButton: no text element at " + entryPath);
        return;
    }
    for (std::size_t k = 0; k < buttons.size(); ++k) {
        if (!buttons[k]) continue;
        // Entries are matched by their text, not by identity. If two carry the same text, the
        // later index stays in textColor.
        if (buttons[k]->text == chosen->text) {
            chosen->color = highlightColor;
            SceneInScene::textColor = static_cast<int>(k);
        } else {
            buttons[k]->color = Color::White();
        }
    }
}

// The engine has no quit request of its own; the account files are written whole, so ending
// the process here loses nothing.
void AccountSummary::ApplicationQuit() { std::exit(EXIT_SUCCESS); }

void AccountSummary::ProductMenuOpenClose() {}

void AccountSummary::Update() {
    if (userButton.size() < 2 || !userButton[1] || !subMenu) return;
    if (userButton[1]->ActiveInHierarchy()) {
        if (!subMenu->ActiveSelf() && subMenuIsOpen) subMenu->SetActive(true);
    } else if (subMenu->ActiveSelf()) {
        // subMenuIsOpen is left as it was, so an open sub-menu returns once the button is visible
        // again.
        subMenu->SetActive(false);
    }
}

void AccountSummary::ShowAccount(const account::QueryJson& account) {
    const bool active = account.ACTIVE == "Y";
    if (status) {
        status->text = active ? "Активен" : "Не активен";
        if (Element* light = status->GetElement().Child(0))
            if (auto* image = light->GetComponent<RawImage>()) image->color = active ? statusActive : statusInactive;
    }
    if (fio) fio->text = account.LAST_NAME + " " + account.NAME + " " + account.SECOND_NAME;
    if (tel) tel->text = account.PERSONAL_PHONE;
    if (mail) mail->text = account.EMAIL;
    user_id = account.ID;
    if (userForm) userForm->SetActive(true);
    for (auto& b : userButton)
        if (b) b->SetActive(true);
    if (signForm) signForm->SetActive(false);
}

void AccountSummary::TintButtons(Color color) {
    for (auto& b : buttons)
        if (b) b->color = color;
}

Routine AccountSummary::PeriodicBalance() {
    co_await WaitSeconds(0.01);
    while (true) {
        // Runs as a routine of its own, so a slow answer does not hold up the next 60 s wait.
        StartRoutine(Repitor());
        co_await WaitSeconds(60);
    }
}

Routine AccountSummary::Repitor() {
    if (user_id.empty()) co_return;
    const auto answer = co_await account::Service().UserBalans(user_id);
    // A failed request keeps the balance shown before.
    if (!answer) co_return;
    if (balans) balans->text = answer.Text() + " Р";
}

}  // namespace kelvo
