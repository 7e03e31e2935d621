/*
 * Describes the two account controllers to the registry, so that their fields and operations can
 * be reached by name. Registration first runs the functions for the media, marker management and
 * authoring types, then adds each controller with a callback that fills its TypeBuilder. Both
 * callbacks start with AccountSummary::Describe, which holds the description the two have in
 * common. The function keeps no state of its own, and a second call would run the registrations
 * again.
 */
#include "account/pages/AccountPageTypes.h"

#include "account/pages/KelvoAkkaunt.h"
#include "account/pages/KelvoAkkauntOneScene.h"
#include "authoring/AuthoringTypes.h"
#include "authoring/MarkerManagementTypes.h"
#include "platform/core/Registry.h"
#include "platform/media/VideoPlayer.h"

namespace kelvo {

void RegisterAccountPageTypes() {
    RegisterMediaTypes();
    RegisterMarkerManagementTypes();
    RegisterAuthoringTypes();
    // The string is the registered name and the pointer is the C++ member. They match by
    // convention only: renaming a member changes the pointer and leaves the string as it was,
    // while changing the string changes the name that others look up.
    Registry::Add<KelvoAkkaunt>("KelvoAkkaunt", [](TypeBuilder<KelvoAkkaunt>& t) {
        // Shared rows go in here and not in the list below, so that a change to them reaches
        // KelvoAkkauntOneScene too.
        AccountSummary::Describe(t);
        using K = KelvoAkkaunt;
        t.Field("inLogin", &K::inLogin).Field("inPassword", &K::inPassword);
        t.Field("dopTextBalans", &K::dopTextBalans).Field("dopTextFoto", &K::dopTextFoto);
        t.Field("fam", &K::fam).Field("imy", &K::imy).Field("otch", &K::otch).Field("pho", &K::pho).Field("mai", &K::mai);
        t.Field("bigFoto", &K::bigFoto).Field("ballansStr", &K::ballansStr);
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
        // Operations are member functions, registered apart from the data members above. A new
        // public method cannot be reached by name until it has a row here.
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
    // Adds no field of its own beyond the shared description, and only three operations, whose
    // names also exist on KelvoAkkaunt; the names belong to the type they are registered on.
    Registry::Add<KelvoAkkauntOneScene>("KelvoAkkauntOneScene", [](TypeBuilder<KelvoAkkauntOneScene>& t) {
        AccountSummary::Describe(t);
        t.Operation("AutorizePage", &KelvoAkkauntOneScene::AutorizePage)
            .Operation("RegistrationPage", &KelvoAkkauntOneScene::RegistrationPage)
            .Operation("Exit", &KelvoAkkauntOneScene::Exit);
    });
}

}  // namespace kelvo
