/*
 * Runs the account side of a scene: sign-in, registration, sign-out and the switching of pages.
 * Start reads the account file, fills the summary and forms, starts the requests for balances and
 * lists, and last opens the page named in SceneInScene::pageName. Sign-in and sign-out change the
 * account file and then load a scene, so the new state is shown by the next Start rather than
 * patched into the current one. Outside the menu scene, a request for an account form is passed on
 * through the same page name.
 */
#include "pages/KelvoAkkaunt.h"

#include "account/AccountFiles.h"
#include "account/Answers.h"
#include "account/Service.h"
#include "platform/core/Utf8.h"
#include "pages/EditProfile.h"
#include "pages/MailAddress.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/media/TextureLoader.h"
#include "platform/os/GalleryPicker.h"
#include "shell/RightMenuSlider.h"
#include "shell/SceneInScene.h"

namespace kelvo {

namespace {

constexpr const char* wrongLogin = "Неверный Логин или Пароль";

// An empty reference is ignored here and in the two helpers below, so a scene may leave out
// elements that another one has.
void Show(const Ref<Element>& e, bool shown) {
    if (e) e->SetActive(shown);
}

void SetText(const Ref<Text>& t, const std::string& text) {
    if (t) t->text = text;
}

void FillField(const Ref<InputField>& field, const std::string& text) {
    if (field) field->SetText(text);
}

}  // namespace

void KelvoAkkaunt::Start() {
    const bool menu = InMenuScene();
    // Elsewhere slLog is not filled here; while it is empty, ShowListedPage shows a page without
    // its neighbours.
    if (menu && slp) slLog = slp->pages;

    account::AccountFiles files;
    const auto saved = files.ReadSignIn();
    if (!saved.login.empty()) FillField(inLogin, saved.login);
    if (!saved.password.empty()) FillField(inPassword, saved.password);

    if (files.AccountFileExists()) {
        auto record = files.ReadAccount();
        if (!record) {
            Log::Error("The account file cannot be read: " + record.Error());
        } else {
            const account::QueryJson& r = *record;
            if (!r.ID.empty()) {
                StartRoutine(GetBalans(r.ID, balans));
                if (dopTextBalans) StartRoutine(GetBalans(r.ID, dopTextBalans));
                // Clears the old picture first. In the menu scene GetTexture is started for it
                // below; in other scenes it stays empty.
                if (dopTextFoto) dopTextFoto->texture = nullptr;
                ShowAccount(r);
                if (menu) {
                    FillField(fam, r.LAST_NAME);
                    FillField(imy, r.NAME);
                    FillField(otch, r.SECOND_NAME);
                    StartRoutine(GetTexture(r.PERSONAL_PHOTO, bigFoto));
                    FillField(pho, r.PERSONAL_PHONE);
                    FillField(mai, r.EMAIL);
                    StartRoutine(GetBalans(r.ID, ballansStr));
                    if (dopTextFoto) StartRoutine(GetTexture(r.PERSONAL_PHOTO, dopTextFoto));
                }
                // Comes after ShowAccount, which sets the user_id that the refresh reads.
                StartRoutine(PeriodicBalance());
                if (menu) {
                    StartRoutine(MyReal(r.ID));
                    StartRoutine(MyPay(r.ID));
                    StartRoutine(GetRefLink(r.ID));
                    StartRoutine(MyRefPay(r.ID));
                }
            }
            // Stands outside the ID check, so it also runs for a record that was read but has no
            // ID.
            StartRoutine(revBalans(r));
        }
    } else if (files.AccountFileUnreadable()) {
        Log::Error("The account file cannot be read: " + files.AccountPath().string());
    }

    if (menu) {
        const int chosen = SceneInScene::textColor;
        // The index was stored by ColoringButton, perhaps in a scene with a longer list. With five
        // buttons, 5 and -1 are both skipped; the sign is tested before the cast, which would turn
        // -1 into a huge number.
        if (chosen >= 0 && static_cast<std::size_t>(chosen) < buttons.size() && buttons[static_cast<std::size_t>(chosen)])
            buttons[static_cast<std::size_t>(chosen)]->color = highlightColor;
        Show(panelProduct, false);
        Show(accPage, false);
        Show(regPage, false);
    } else {
        TintButtons(Color::White());
    }
    // Must stay last: a name such as "marker" shows panelProduct, which the lines above hide.
    OpenRequestedPage(SceneInScene::pageName);
}

void KelvoAkkaunt::OpenRequestedPage(const std::string& name) {
    static const std::vector<std::string> known{"profile", "balans", "referal", "director", "help", "myreal", "addtarget",
                                                "marker",  "present", "streng", "kont",     "registration", "autorize"};
    // An empty or unknown name changes nothing, so the scene keeps the pages it started with. A
    // new name has to be added both to this list and to the chain below; in the list alone, it
    // would hide the pages and show none.
    if (std::find(known.begin(), known.end(), name) == known.end()) return;
    for (auto& p : pagesKabinet) Show(p, false);
    for (auto& p : pages) Show(p, false);
    const auto page = [](const std::vector<Ref<Element>>& list, std::size_t i) {
        // An index past the end gives an empty reference, which Show ignores.
        return i < list.size() ? list[i] : Ref<Element>();
    };
    if (name == "profile") Show(page(pagesKabinet, 0), true);
    else if (name == "balans") Show(page(pagesKabinet, 1), true);
    else if (name == "referal") Show(page(pagesKabinet, 2), true);
    else if (name == "director") Show(page(pagesKabinet, 3), true);
    else if (name == "help") Show(page(pagesKabinet, 4), true);
    else if (name == "myreal") Show(page(pages, 0), true);
    else if (name == "addtarget") ShowOrSignIn(page(pages, 1));
    else if (name == "marker") {
        Show(panelProduct, true);
        Show(page(pages, 2), true);
        Show(page(pages, 3), true);
    } else if (name == "present") {
        Show(panelProduct, true);
        Show(page(pages, 3), true);
        Show(page(pages, 4), true);
    } else if (name == "streng") {
        Show(panelProduct, true);
        Show(page(pages, 4), true);
    } else if (name == "kont") Show(Kont, true);
    else if (name == "registration") Show(regPage, true);
    else if (name == "autorize") Show(accPage, true);
}

void KelvoAkkaunt::ShowOrSignIn(const Ref<Element>& page) {
    // The existence of the account file decides; its content is not read here.
    if (account::AccountFiles().AccountFileExists()) Show(page, true);
    else Show(accPage, true);
}

void KelvoAkkaunt::Update() {
    if (InMenuScene() && panelContent && panelContentParent)
        panelContent->SetRectSize(panelContent->RectWidth(), panelContentParent->RectHeight() - 84.34998f);
    // This override replaces the base version, so without the call the sub-menu would no longer
    // follow its button.
    AccountSummary::Update();
}

// Sign-in, registration, sign-out.

void KelvoAkkaunt::GetAkkaunt() {
    // With either field empty, nothing is sent and no message appears.
    if (!inLogin || !inPassword || inLogin->text.empty() || inPassword->text.empty()) return;
    StartRoutine(SignIn(inLogin->text, inPassword->text));
}

// Holds its own copies of login and password, because the fields may change or vanish while the
// service answers.
Routine KelvoAkkaunt::SignIn(std::string login, std::string password) {
    const auto answer = co_await account::Service().UserLogin(login, password);
    if (!answer) co_return;
    const auto record = account::ReadAccount(answer.Text());
    if (!record) {
        Log::Error("userLogin: the answer is not an account record: " + record.Error());
        co_return;
    }
    // Only SignedIn goes on; the other outcomes leave the stored account file untouched.
    switch (account::SignInOutcome(*record)) {
        case account::SignIn::WrongLoginOrPassword:
            Log::Info(wrongLogin);
            SetText(errorLogin, wrongLogin);
            co_return;
        case account::SignIn::Failed: SetText(errorLogin, "Ошибка авторизации"); co_return;
        case account::SignIn::SignedIn: break;
    }
    const account::AccountFiles files;
    // The service's text is stored as received, and before the scene loads, because the next Start
    // reads it from the file.
    if (!files.WriteAccountText(answer.Text())) {
        Log::Error("The account file could not be written");
        co_return;
    }
    // Saved only after a successful sign-in; Start fills the form fields from it.
    files.SaveSignIn(login, password);
    SetText(errorLogin, "");
    SceneInScene::pageName = "profile";
    Engine::Current()->LoadScene(menuSceneIndex);
}

void KelvoAkkaunt::Registration() { StartRoutine(RegistrationStep()); }

// An empty or malformed e-mail stops the registration with its own message: the service would
// refuse it anyway, and the user sees what to correct.
Routine KelvoAkkaunt::RegistrationStep() {
    const std::string email = emailNew ? emailNew->text : std::string();
    const std::string password = passwordNew ? passwordNew->text : std::string();
    if (email.empty()) {
        SetText(errorRegistration, "Введите E-mail");
        co_return;
    }
    if (!IsMailAddress(email)) {
        SetText(errorRegistration, "Не корректно введен E-mail");
        co_return;
    }
    // Removes the message of an earlier attempt before the password is checked.
    SetText(errorRegistration, "");
    // Counts characters, not bytes: six are refused and seven pass. Six Cyrillic letters take 12
    // bytes in UTF-8, so a byte count would let them through.
    if (password.empty() || CharacterCount(password) <= 6) {
        SetText(errorRegistration, "Введите Пароль, более 6-х символов");
        co_return;
    }
    const std::string name = nameNew ? nameNew->text : std::string();
    const std::string lastName = lastNameNew ? lastNameNew->text : std::string();
    const auto answer = co_await account::Service().UserRegistration(name, lastName, email, password);
    if (!answer) co_return;
    Log::Info(answer.Text());
    if (account::IsRegistered(answer.Text())) {
        SetText(errorRegistration, "Вы успешно зарегистрированы!");
        // Signs in with the same e-mail and password, which writes the account file and opens the
        // profile page.
        StartRoutine(SignIn(email, password));
    } else {
        // Any other answer is shown to the user in the service's own words.
        SetText(errorRegistration, answer.Text());
    }
}

void KelvoAkkaunt::Exit() {
    account::AccountFiles().DeleteAccount();
    const int scene = SceneIndex();
    // Reloading the current scene rebuilds it without the account. The menu scene reopens at
    // "marker"; elsewhere the empty name leaves the scene's own pages alone.
    SceneInScene::pageName = scene == menuSceneIndex ? "marker" : "";
    Engine::Current()->LoadScene(scene);
}

// Pages.

void KelvoAkkaunt::CloseSideMenus() {
    for (Element* menu : Engine::Current()->ActiveScene().FindAllWithTag("Menu"))
        if (auto* slider = menu->GetComponent<RightMenuSlider>()) slider->Close();
}

void KelvoAkkaunt::HideAllPages() {
    Show(panelProduct, false);
    Show(accPage, false);
    Show(regPage, false);
    CloseSideMenus();
    for (auto& p : pages) Show(p, false);
    Show(Kont, false);
    for (auto& p : pagesKabinet) Show(p, false);
}

void KelvoAkkaunt::GetKont() {
    HideAllPages();
    Show(Kont, true);
}

void KelvoAkkaunt::GetPage(int index) { ShowListedPage(pages, index, 2); }

void KelvoAkkaunt::GetKabinet(int index) { ShowListedPage(pagesKabinet, index, 1); }

void KelvoAkkaunt::ShowListedPage(const std::vector<Ref<Element>>& list, int index, std::size_t slidesAlong) {
    HideAllPages();
    // The pages are already hidden at this point, so an index out of range leaves none of them
    // shown.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return;
    const Ref<Element> page = list[static_cast<std::size_t>(index)];
    // Entry 1 of either list needs an account; without the account file the sign-in form opens
    // instead.
    if (index == 1) {
        ShowOrSignIn(page);
        return;
    }
    Show(page, true);
    for (std::size_t j = 0; j < slLog.size(); ++j) {
        // Without the test for an empty page, it would match an empty slot in slLog.
        if (!page || slLog[j] != page.Get()) continue;
        Show(panelProduct, true);
        // Shows the slides that follow the page, stopping at the end of the list. With the page at
        // position 2 and slidesAlong 2, these are slides 3 and 4.
        for (std::size_t k = j + 1; k <= j + slidesAlong && k < slLog.size(); ++k) Show(slLog[k], true);
    }
}

void KelvoAkkaunt::AutorizePage() { ShowAccountForm("autorize", accPage, regPage); }

void KelvoAkkaunt::RegistrationPage() { ShowAccountForm("registration", regPage, accPage); }

void KelvoAkkaunt::ShowAccountForm(const std::string& pageName, const Ref<Element>& form, const Ref<Element>& other) {
    if (!InMenuScene()) {
        // The forms are opened in the menu scene, so this only leaves the name for Start to act on
        // after the load.
        MenuScene(pageName);
        return;
    }
    CloseSideMenus();
    for (auto& p : pages) Show(p, false);
    for (auto& p : pagesKabinet) Show(p, false);
    Show(Kont, false);
    Show(other, false);
    Show(form, true);
}

void KelvoAkkaunt::SetImage() {
    // The picker may answer after this page has gone, so the callback holds a weak pointer and
    // does nothing if it can no longer be locked.
    std::weak_ptr<Component> self = SharedFromThis();
    GalleryPicker::PickImage("Select a PNG image", "image/png", [self](std::optional<std::string> path) {
        auto alive = self.lock();
        if (!alive || !path) return;
        auto& page = static_cast<KelvoAkkaunt&>(*alive);
        for (EditProfile* editor : Engine::Current()->ActiveScene().FindObjectsOfType<EditProfile>(true))
            editor->path = *path;
        const TexturePtr picture = LoadTextureFile(*path);
        if (!picture) {
            Log::Info("The chosen picture cannot be loaded: " + *path);
            return;
        }
        // The height is a divisor below, so a picture without one is not shown.
        if (!page.bigFoto || picture->height <= 0) return;
        // Only the horizontal scale carries the proportions: a 1600 by 1200 picture gets about
        // 1.33.
        page.bigFoto->GetElement().localScale = {static_cast<float>(picture->width) / static_cast<float>(picture->height), 1, 1};
        page.bigFoto->texture = picture;
    });
}

}  // namespace kelvo
