/*
 * Tells the registry which components the pages offer, and under which strings their fields and
 * operations are known. Each Add call pairs a type name with a function that describes the type
 * through a TypeBuilder, giving a string and a member pointer for each entry. RegisterPageTypes is
 * the way in and runs two groups: the account controllers, which also describe their
 * AccountSummary base, and the forms. The compiler checks the member pointers but not the strings,
 * so renaming a member in C++ leaves its registered name as it was.
 */
#include "pages/PageTypes.h"

#include "pages/ButtonVisible.h"
#include "pages/EditProfile.h"
#include "pages/InAppManager.h"
#include "pages/KelvoAkkaunt.h"
#include "pages/KelvoAkkauntOneScene.h"
#include "pages/PayKelvo.h"
#include "pages/PostQuery.h"
#include "pages/Rasschet.h"
#include "pages/letterDirector.h"
#include "platform/core/Registry.h"

namespace kelvo {

namespace {

void RegisterAccountControllers() {
    Registry::Add<KelvoAkkaunt>("KelvoAkkaunt", [](TypeBuilder<KelvoAkkaunt>& t) {
        // The list below names only the members KelvoAkkaunt declares itself; those of the base
        // are described by this call, which both controllers share.
        AccountSummary::Describe(t);
        using K = KelvoAkkaunt;
        t.Field("inLogin", &K::inLogin).Field("inPassword", &K::inPassword);
        t.Field("dopTextBalans", &K::dopTextBalans).Field("dopTextFoto", &K::dopTextFoto);
        t.Field("fam", &K::fam).Field("imy", &K::imy).Field("otch", &K::otch).Field("pho", &K::pho).Field("mai", &K::mai);
        t.Field("bigFoto", &K::bigFoto).Field("ballansStr", &K::ballansStr);
        // In both page lists the position decides the role, as noted beside their declarations, so
        // the elements must be supplied in that order.
        t.Field("pages", &K::pages).Field("pagesKabinet", &K::pagesKabinet).Field("Kont", &K::Kont);
        t.Field("panelProduct", &K::panelProduct).Field("accPage", &K::accPage).Field("regPage", &K::regPage);
        t.Field("errorLogin", &K::errorLogin).Field("errorRegistration", &K::errorRegistration);
        t.Field("nameNew", &K::nameNew)
            .Field("lastNameNew", &K::lastNameNew)
            .Field("emailNew", &K::emailNew)
            .Field("passwordNew", &K::passwordNew);
        t.Field("slp", &K::slp).Field("slLog", &K::slLog);
        t.Field("panelContent", &K::panelContent).Field("panelContentParent", &K::panelContentParent);
        t.Field("buttonBalanseText", &K::buttonBalanseText).Field("myReal", &K::myReal).Field("buttonReal", &K::buttonReal);
        t.Field("vsplivashka", &K::vsplivashka).Field("payPanel", &K::payPanel).Field("textPayPanel", &K::textPayPanel);
        t.Field("refLink", &K::refLink).Field("refPayPanel", &K::refPayPanel).Field("okBo", &K::okBo);
        t.Field("balPay", &K::balPay).Field("balansRub", &K::balansRub).Field("balansKelvo", &K::balansKelvo);
        // GetPage and GetKabinet take an int, PlusMinusBalans and Call take a string, and the
        // others take no argument. The private routines stay out: they are started from within the
        // class, and their member pointers could not be named here.
        t.Operation("GetAkkaunt", &K::GetAkkaunt)
            .Operation("Registration", &K::Registration)
            .Operation("AutorizePage", &K::AutorizePage)
            .Operation("RegistrationPage", &K::RegistrationPage)
            .Operation("GetPage", &K::GetPage)
            .Operation("GetKabinet", &K::GetKabinet)
            .Operation("GetKont", &K::GetKont)
            .Operation("Exit", &K::Exit)
            .Operation("SetImage", &K::SetImage)
            .Operation("CopyToClipboard", &K::CopyToClipboard)
            .Operation("PlusMinusBalans", &K::PlusMinusBalans)
            .Operation("ChangeBalans", &K::ChangeBalans)
            .Operation("Call", &K::Call)
            .Operation("Mail", &K::Mail);
    });
    // Adds no fields of its own beyond the summary's. Its three operations carry the same names as
    // in KelvoAkkaunt, though here they lead to a scene load.
    Registry::Add<KelvoAkkauntOneScene>("KelvoAkkauntOneScene", [](TypeBuilder<KelvoAkkauntOneScene>& t) {
        AccountSummary::Describe(t);
        t.Operation("AutorizePage", &KelvoAkkauntOneScene::AutorizePage)
            .Operation("RegistrationPage", &KelvoAkkauntOneScene::RegistrationPage)
            .Operation("Exit", &KelvoAkkauntOneScene::Exit);
    });
}

// Each of these types is described completely by its own lambda, with no base description to call.
// Equal strings such as "otv" or "mail" do not clash, because each belongs to the builder of one
// type.
void RegisterFormTypes() {
    Registry::Add<EditProfile>("EditProfile", [](TypeBuilder<EditProfile>& t) {
        t.Field("fam", &EditProfile::fam)
            .Field("name", &EditProfile::name)
            .Field("otch", &EditProfile::otch)
            .Field("phone", &EditProfile::phone)
            .Field("mail", &EditProfile::mail)
            .Field("path", &EditProfile::path)
            .Field("otv", &EditProfile::otv);
        t.Operation("Edit", &EditProfile::Edit);
    });
    // The registered name leaves out the IAP namespace. The type offers operations only, no
    // fields.
    Registry::Add<IAP::InAppManager>("InAppManager", [](TypeBuilder<IAP::InAppManager>& t) {
        t.Operation("BuyProductID", &IAP::InAppManager::BuyProductID)
            .Operation("RestorePurchases", &IAP::InAppManager::RestorePurchases);
    });
    Registry::Add<PayKelvo>("PayKelvo", [](TypeBuilder<PayKelvo>& t) {
        t.Field("summ", &PayKelvo::summ).Field("uid", &PayKelvo::uid);
        t.Operation("Pay", &PayKelvo::Pay);
    });
    // The reverse case: one field and no operation.
    Registry::Add<ButtonVisible>("ButtonVisible", [](TypeBuilder<ButtonVisible>& t) { t.Field("go", &ButtonVisible::go); });
    Registry::Add<Rasschet>("Rasschet", [](TypeBuilder<Rasschet>& t) {
        t.Field("fio", &Rasschet::fio)
            .Field("tel", &Rasschet::tel)
            .Field("mail", &Rasschet::mail)
            .Field("popup", &Rasschet::popup)
            .Field("error", &Rasschet::error);
        t.Operation("RasschetButton", &Rasschet::RasschetButton);
    });
    Registry::Add<letterDirector>("letterDirector", [](TypeBuilder<letterDirector>& t) {
        t.Field("name", &letterDirector::name)
            .Field("email", &letterDirector::email)
            .Field("message", &letterDirector::message)
            .Field("otv", &letterDirector::otv);
        t.Operation("send", &letterDirector::send);
    });
    Registry::Add<PostQuery>("PostQuery", [](TypeBuilder<PostQuery>& t) {
        t.Field("url", &PostQuery::url).Field("api", &PostQuery::api);
        t.Operation("Send", &PostQuery::Send);
    });
}

}  // namespace

// The two helpers are local to this source file, so a new page type has to be added to one of them
// to be registered through this call.
void RegisterPageTypes() {
    RegisterAccountControllers();
    RegisterFormTypes();
}

}  // namespace kelvo
