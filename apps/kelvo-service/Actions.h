#pragma once

#include "apps/kelvo-service/Form.h"
#include "apps/kelvo-service/Media.h"
#include "apps/kelvo-service/Records.h"
#include "apps/kelvo-service/Settings.h"
#include "apps/kelvo-service/Store.h"

#include <functional>
#include <string_view>
#include <unordered_map>

namespace kelvo::service {

// The answers of the form actions posted to "/api/api.php", chosen by the field "api".
class Actions {
public:
    // `settings` must already carry the resolved base and media addresses.
    Actions(const Settings& settings, Store& store, MediaStore& media);

    Answer Handle(const Form& form);
    // Called with every marker stored by "addTarget" or "addTargetAndPay".
    void OnMarkerStored(std::function<void(const Marker&)> listener) { markerStored = std::move(listener); }

private:
    using Handler = Answer (Actions::*)(const Form&);

    Answer UserLogin(const Form& form);
    Answer UserRegistration(const Form& form);
    Answer UserPereLogin(const Form& form);
    Answer UserBalans(const Form& form);
    Answer UserSetBalans(const Form& form);
    Answer EditProfile(const Form& form);
    Answer GetReal(const Form& form);
    Answer ListOperation(const Form& form);
    Answer RefListOperation(const Form& form);
    Answer RefLink(const Form& form);
    Answer GetUid(const Form& form);
    Answer PayTargets(const Form& form);
    Answer DeleteTargets(const Form& form);
    Answer AddTarget(const Form& form);
    Answer AddTargetAndPay(const Form& form);
    Answer Enable(const Form& form);
    Answer SendMail(const Form& form);
    Answer SendMailDirector(const Form& form);
    Answer GetUser(const Form& form);

    Answer SaveMarker(const Form& form, bool pay);
    Account RequireAccount(const Form& form);

    const Settings& settings;
    Store& store;
    MediaStore& media;
    Records records;
    std::unordered_map<std::string_view, Handler> handlers;
    std::function<void(const Marker&)> markerStored;
};

}  // namespace kelvo::service
