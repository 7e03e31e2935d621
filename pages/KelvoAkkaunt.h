#pragma once
// The account controller of the menu scene and of the side menus of the other scenes: start-up
// from the account file, sign-in, registration, sign-out, page and scene switching (this file
// and KelvoAkkaunt.cpp), and the cabinet's balances and lists (KelvoAkkauntCabinet.cpp).
#include <string>
#include <vector>

#include "pages/AccountSummary.h"
#include "platform/ui/Controls.h"
#include "shell/SlidePage.h"

namespace kelvo {

class KelvoAkkaunt : public AccountSummary {
public:
    // Sign-in form.
    Ref<InputField> inLogin;
    Ref<InputField> inPassword;
    // Second displays of the balance and the profile photo, where a scene has them.
    Ref<Text> dopTextBalans;
    Ref<RawImage> dopTextFoto;
    // Profile page (menu scene).
    Ref<InputField> fam, imy, otch, pho, mai;
    Ref<RawImage> bigFoto;
    Ref<Text> ballansStr;
    // Pages.
    std::vector<Ref<Element>> pages;         // [0] my markers, [1] new marker, [2..4] product slides
    std::vector<Ref<Element>> pagesKabinet;  // [0] profile, [1] balance, [2] referrals, [3] director, [4] help
    Ref<Element> Kont;
    Ref<Element> panelProduct;
    Ref<Element> accPage;
    Ref<Element> regPage;
    Ref<Text> errorLogin;
    Ref<Text> errorRegistration;
    Ref<InputField> nameNew, lastNameNew, emailNew, passwordNew;
    Ref<SlidePage> slp;
    std::vector<Ref<Element>> slLog;
    Ref<Element> panelContent;
    Ref<Element> panelContentParent;
    // Cabinet.
    Ref<Text> buttonBalanseText;
    Ref<Element> myReal;
    Ref<Element> buttonReal;
    Ref<Element> vsplivashka;  // child 0 holds the progress slider, child 1 is the status text
    Ref<Element> payPanel;
    Ref<Element> textPayPanel;
    Ref<Text> refLink;
    Ref<Element> refPayPanel;
    Ref<Element> okBo;
    Ref<InputField> balPay;
    Ref<Text> balansRub;
    Ref<Text> balansKelvo;

    // Sign-in, registration, pages.
    void GetAkkaunt();
    void Registration();
    void AutorizePage();
    void RegistrationPage();
    void GetPage(int index);
    void GetKabinet(int index);
    void GetKont();
    void Exit();
    // The profile photo from the gallery, shown on the profile page; sent by the profile editor.
    void SetImage();

    // Cabinet.
    void CopyToClipboard();
    void PlusMinusBalans(std::string sign);
    void ChangeBalans();
    void Call(std::string number);
    void Mail();

protected:
    void Start() override;
    void Update() override;

private:
    void OpenRequestedPage(const std::string& pageName);
    void HideAllPages();
    // Entry `index` of a page list; a page that is a product slide shows with the
    // `slidesAlong` slides after it. Entry 1 needs an account.
    void ShowListedPage(const std::vector<Ref<Element>>& list, int index, std::size_t slidesAlong);
    void CloseSideMenus();
    // The sign-in or registration form alone on the menu scene (`pageName` opens it from elsewhere).
    void ShowAccountForm(const std::string& pageName, const Ref<Element>& form, const Ref<Element>& other);
    // Pages that need an account show the sign-in page instead when there is none.
    void ShowOrSignIn(const Ref<Element>& page);
    Routine SignIn(std::string login, std::string password);
    Routine RegistrationStep();

    // Cabinet routines.
    Routine GetBalans(std::string id, Ref<Text> target);
    Routine revBalans(account::QueryJson record);
    Routine GetTexture(std::string url, Ref<RawImage> target);
    Routine MyReal(std::string id);
    Routine GetUID(std::string id, std::string markerId, Ref<Element> row);
    Routine MyPay(std::string id);
    Routine GetRefLink(std::string id);
    Routine MyRefPay(std::string id);
    Routine ShowCopied();
    void AddMarkerRow(const std::string& id, const account::ArRes& marker);
};

}  // namespace kelvo
