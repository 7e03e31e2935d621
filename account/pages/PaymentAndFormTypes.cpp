/*
 * Registers seven form and payment components, giving the registry a name for the type and for the
 * members it exposes. The work is done in callbacks that receive a TypeBuilder, with data members
 * added through Field and callable methods through Operation. The entries do not refer to one
 * another, so one can be changed without touching the rest.
 */
#include "account/pages/PaymentAndFormTypes.h"

#include "account/pages/ButtonVisible.h"
#include "account/pages/EditProfile.h"
#include "account/pages/InAppManager.h"
#include "account/pages/PayKelvo.h"
#include "account/pages/PostQuery.h"
#include "account/pages/Rasschet.h"
#include "account/pages/letterDirector.h"
#include "platform/core/Registry.h"

namespace kelvo {

void RegisterPaymentAndFormTypes() {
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
    // Registered under the bare name although the class sits in namespace IAP, so the string does
    // not show the C++ scope. It exposes operations only, no fields.
    Registry::Add<IAP::InAppManager>("InAppManager", [](TypeBuilder<IAP::InAppManager>& t) {
        t.Operation("BuyProductID", &IAP::InAppManager::BuyProductID)
            .Operation("RestorePurchases", &IAP::InAppManager::RestorePurchases);
    });
    Registry::Add<PayKelvo>("PayKelvo", [](TypeBuilder<PayKelvo>& t) {
        t.Field("summ", &PayKelvo::summ).Field("uid", &PayKelvo::uid);
        t.Operation("Pay", &PayKelvo::Pay);
    });
    // The reverse case: one field and no operation, so nothing on it can be called by name.
    Registry::Add<ButtonVisible>("ButtonVisible", [](TypeBuilder<ButtonVisible>& t) { t.Field("go", &ButtonVisible::go); });
    Registry::Add<Rasschet>("Rasschet", [](TypeBuilder<Rasschet>& t) {
        t.Field("fio", &Rasschet::fio)
            .Field("tel", &Rasschet::tel)
            .Field("mail", &Rasschet::mail)
            .Field("popup", &Rasschet::popup)
            .Field("error", &Rasschet::error);
        t.Operation("RasschetButton", &Rasschet::RasschetButton);
    });
    // Type and operation are in lower case here, "letterDirector" and "send", while PostQuery
    // below registers "Send". The spelling has to be carried over exactly.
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

}  // namespace kelvo
