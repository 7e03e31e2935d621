#pragma once
// What the two account controllers share: the account summary of a side menu (status light,
// balance, name, phone, e-mail), the sub-menu, the highlighted menu entries, the periodic
// balance refresh and the scene changes.
#include <string>
#include <vector>

#include "account/Records.h"
#include "platform/core/Element.h"
#include "platform/core/Ref.h"
#include "platform/ui/Graphic.h"
#include "shell/SceneInScene.h"

namespace kelvo {

// Menu highlight: RGB 255, 145, 0.
inline constexpr Color highlightColor{1, 0.5686275f, 0, 1};

class AccountSummary : public Component {
public:
    std::string user_id;
    bool subMenuIsOpen = false;
    Ref<Element> userForm;
    Ref<Element> signForm;
    std::vector<Ref<Element>> userButton;  // [1] also governs the sub-menu
    Ref<Element> subMenu;
    Ref<Text> status;  // its first child carries the status light
    Ref<Text> balans;
    Ref<Text> fio;
    Ref<Text> tel;
    Ref<Text> mail;
    std::vector<Ref<Text>> buttons;

    void MenuScene(std::string page);
    void MainScene();
    void SubMenuOpenClose();
    // The argument is the path of the menu entry's text element.
    void ColoringButton(std::string entryPath);
    void ApplicationQuit();
    void ProductMenuOpenClose();

    // Registers the shared fields and operations on a derived type's table.
    template <class Builder>
    static void Describe(Builder& t);

protected:
    void Update() override;

    bool InMenuScene() const;
    int SceneIndex() const;
    // The summary of a signed-in account: status, name, phone, e-mail, user_id; the signed-in
    // block shown and the sign-in invitation hidden.
    void ShowAccount(const account::QueryJson& account);
    void TintButtons(Color color);
    // First after 0.01 s, then every 60 s while the scene lives.
    Routine PeriodicBalance();
    Routine Repitor();
};

template <class Builder>
void AccountSummary::Describe(Builder& t) {
    t.Field("user_id", &AccountSummary::user_id)
        .Field("subMenuIsOpen", &AccountSummary::subMenuIsOpen)
        .Field("userForm", &AccountSummary::userForm)
        .Field("signForm", &AccountSummary::signForm)
        .Field("userButton", &AccountSummary::userButton)
        .Field("subMenu", &AccountSummary::subMenu)
        .Field("status", &AccountSummary::status)
        .Field("balans", &AccountSummary::balans)
        .Field("fio", &AccountSummary::fio)
        .Field("tel", &AccountSummary::tel)
        .Field("mail", &AccountSummary::mail)
        .Field("buttons", &AccountSummary::buttons);
    t.Operation("MenuScene", &AccountSummary::MenuScene)
        .Operation("MainScene", &AccountSummary::MainScene)
        .Operation("SubMenuOpenClose", &AccountSummary::SubMenuOpenClose)
        .Operation("ColoringButton", &AccountSummary::ColoringButton)
        .Operation("ApplicationQuit", &AccountSummary::ApplicationQuit)
        .Operation("ProductMenuOpenClose", &AccountSummary::ProductMenuOpenClose);
}

}  // namespace kelvo
