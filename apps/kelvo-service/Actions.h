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

// The name of the session cookie that sign-in and registration set.
inline constexpr std::string_view sessionCookie = "kelvo_session";

// The answers of the form actions posted to "/api/api.php", chosen by the field "api".
//
// The protocol names the caller by "user_id" alone. An action that names an account is served
// only when the request's session cookie belongs to that account and the account is active;
// otherwise it is answered as for an unknown account. "getUser" (public fields) stays public.
class Actions {
public:
    // `settings` must already carry the resolved base and media addresses.
    Actions(const Settings& settings, Store& store, MediaStore& media);

    // `session`: the value of the request's session cookie, empty without one.
    Answer Handle(const Form& form, std::string_view session);
    // Called with every marker stored by "addTarget" or "addTargetAndPay".
    void OnMarkerStored(std::function<void(const Marker&)> listener) { markerStored = std::move(listener); }

private:
    // One request: its fields and the active account its session belongs to.
    struct Call {
        const Form& form;
        std::optional<Account> caller;
    };
    using Handler = Answer (Actions::*)(const Call&);

    Answer UserLogin(const Call& call);
    Answer UserRegistration(const Call& call);
    Answer UserPereLogin(const Call& call);
    Answer UserBalans(const Call& call);
    Answer UserSetBalans(const Call& call);
    Answer EditProfile(const Call& call);
    Answer GetReal(const Call& call);
    Answer ListOperation(const Call& call);
    Answer RefListOperation(const Call& call);
    Answer RefLink(const Call& call);
    Answer GetUid(const Call& call);
    Answer PayTargets(const Call& call);
    Answer DeleteTargets(const Call& call);
    Answer AddTarget(const Call& call);
    Answer AddTargetAndPay(const Call& call);
    Answer Enable(const Call& call);
    Answer SendMail(const Call& call);
    Answer SendMailDirector(const Call& call);
    Answer GetUser(const Call& call);

    Answer SaveMarker(const Call& call, bool pay);
    // The caller when "user_id" names it; otherwise the refusal for an unknown account.
    Account RequireAccount(const Call& call);
    // The caller when the ID is its own; nothing otherwise.
    static std::optional<Account> Own(const Call& call, std::optional<std::int64_t> id);
    // The cookie header of a session of the account.
    std::string SessionCookie(std::string_view token) const;

    const Settings& settings;
    Store& store;
    MediaStore& media;
    Records records;
    std::unordered_map<std::string_view, Handler> handlers;
    std::function<void(const Marker&)> markerStored;
};

}  // namespace kelvo::service
