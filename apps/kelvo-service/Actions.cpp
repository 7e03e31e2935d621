/*
 * Answers the service's form posts. Handle picks a handler by the "api" field, resolves the
 * session to an account and runs the handler, which reads its fields, checks ownership and works
 * on the store. Field helpers stop a handler by throwing Refusal, which Handle turns into the
 * answer; outcomes the client must tell apart are mostly sent as text with status 200. Handlers
 * that take uploads stage the files first and keep them only after the store has accepted the
 * change.
 */
#include "apps/kelvo-service/Actions.h"

#include "apps/kelvo-service/Validation.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace kelvo::service {

namespace {
// Three bytes put before some answers. The client keeps them in its text, so code "1" arrives as
// four bytes and not one.
constexpr std::string_view bom = "\xEF\xBB\xBF";

// A request the service turns down before it touches anything.
struct Refusal {
    // Thrown from the field helpers and RequireAccount and caught in Handle, so handlers can read
    // fields without testing each one.
    Answer answer;
};

Answer Text(std::string body) { return {200, std::move(body)}; }
Answer Coded(std::string_view code) { return Text(std::string(bom) + std::string(code)); }

// Only an absent field is refused; an empty value passes and is left to the handler. The result is
// a view, to be used while the form exists; FieldText makes a copy for values that are stored.
std::string_view Field(const Form& form, std::string_view name) {
    if (auto value = form.Text(name)) return *value;
    throw Refusal{{400, "missing field \"" + std::string(name) + "\""}};
}

std::string FieldText(const Form& form, std::string_view name) { return std::string(Field(form, name)); }

// Separates the two faults by message: "missing" comes from Field, "malformed" from a value
// ParseId does not accept.
std::int64_t IdField(const Form& form, std::string_view name) {
    if (auto id = ParseId(Field(form, name))) return *id;
    throw Refusal{{400, "malformed field \"" + std::string(name) + "\""}};
}

// A number in quotes counts as absent. With positive set, 0 is refused along with negatives, as a
// scale needs; positions pass false, so 0 and -1.5 are accepted.
std::optional<double> NumberMember(const nlohmann::json& meta, const char* key, bool positive) {
    const auto found = meta.find(key);
    if (found == meta.end() || !found->is_number()) return std::nullopt;
    const double value = found->get<double>();
    if (!std::isfinite(value) || (positive && value <= 0)) return std::nullopt;
    return value;
}
}  // namespace

Actions::Actions(const Settings& settingsRef, Store& storeRef, MediaStore& mediaRef)
    : settings(settingsRef), store(storeRef), media(mediaRef), records(settingsRef.mediaBase) {
    // The keys are spelled as the client sends them, mixed case included: "GetUID" and
    // "PayTargets" beside "getReal" and "reflink".
    handlers = {
        {"userLogin", &Actions::UserLogin},
        {"userRegistration", &Actions::UserRegistration},
        {"userPereLogin", &Actions::UserPereLogin},
        {"userBalans", &Actions::UserBalans},
        {"userSetBalans", &Actions::UserSetBalans},
        {"editProfile", &Actions::EditProfile},
        {"getReal", &Actions::GetReal},
        {"listOperation", &Actions::ListOperation},
        {"refListOperation", &Actions::RefListOperation},
        {"reflink", &Actions::RefLink},
        {"GetUID", &Actions::GetUid},
        {"PayTargets", &Actions::PayTargets},
        {"DeleteTargets", &Actions::DeleteTargets},
        {"addTarget", &Actions::AddTarget},
        {"addTargetAndPay", &Actions::AddTargetAndPay},
        {"enable", &Actions::Enable},
        {"sendMail", &Actions::SendMail},
        {"sendMailDirector", &Actions::SendMailDirector},
        {"getUser", &Actions::GetUser},
    };
}

Answer Actions::Handle(const Form& form, std::string_view session) {
    const auto api = form.Text("api");
    if (!api) return {400, "missing field \"api\""};
    const auto handler = handlers.find(*api);
    if (handler == handlers.end()) return {400, "unknown action \"" + std::string(*api) + "\""};
    Call call{form, std::nullopt};
    // The caller is read once, before the handler runs. It is a copy, so a change the handler
    // makes through the store does not show in it.
    if (const auto id = store.SessionAccount(session)) {
        call.caller = store.FindAccount(*id);
        if (call.caller && !call.caller->active) call.caller.reset();  // blocked: refused everywhere
    }
    Answer answer;
    // Only Refusal is caught; other exceptions leave Handle and are the caller's to deal with.
    try {
        answer = (this->*handler->second)(call);
    } catch (const Refusal& refusal) {
        answer = refusal.answer;
    }
    // A session in use is renewed: its cookie is sent again with its full lifetime.
    const bool setsCookie = std::any_of(answer.headers.begin(), answer.headers.end(),
                                        [](const auto& header) { return header.first == "Set-Cookie"; });
    // Skipped when the handler has set a cookie. After a sign-in on top of an old session the
    // answer already carries the new token; adding the old one after it would make the browser
    // keep the old. Refused requests from a signed-in caller are renewed as well.
    if (call.caller && !setsCookie) answer.headers.emplace_back("Set-Cookie", SessionCookie(session));
    return answer;
}

std::string Actions::SessionCookie(std::string_view token) const {
    std::string cookie = std::string(sessionCookie) + "=" + std::string(token) +
                         "; Path=/; Max-Age=" + std::to_string(settings.sessionSeconds) + "; HttpOnly; SameSite=Strict";
    // Browsers do not send a Secure cookie over plain http, so the attribute is added only when
    // the service's own address is https.
    if (settings.baseUrl.starts_with("https://")) cookie += "; Secure";
    return cookie;
}

// Gives the account only when the requested ID is the caller's. With caller 7, an ID of 8, an
// unreadable ID or no session all give nullopt.
std::optional<Account> Actions::Own(const Call& call, std::optional<std::int64_t> id) {
    if (!id || !call.caller || call.caller->id != *id) return std::nullopt;
    return call.caller;
}

// An ID that belongs to someone else and one that does not exist get the same 404; a missing or
// malformed "user_id" is a 400 from IdField before that.
Account Actions::RequireAccount(const Call& call) {
    auto own = Own(call, IdField(call.form, "user_id"));
    if (!own) throw Refusal{{404, "unknown account"}};
    return *own;
}

Answer Actions::UserLogin(const Call& call) {
    const Form& form = call.form;
    const auto login = FieldText(form, "login");
    const auto password = FieldText(form, "password");
    const auto account = store.Login(login, password);
    if (!account) return Text(Records::AccountError("1"));
    // A blocked account signs in to nothing: no error, but no ID either.
    if (!account->active) return Text(Records::AccountError("0"));
    Answer answer = Text(records.Account(*account));
    answer.headers.emplace_back("Set-Cookie", SessionCookie(store.CreateSession(account->id)));
    return answer;
}

Answer Actions::UserRegistration(const Call& call) {
    const Form& form = call.form;
    NewAccount account;
    account.name = FieldText(form, "name");
    account.lastName = FieldText(form, "lastName");
    account.login = FieldText(form, "login");
    account.email = FieldText(form, "mail");
    account.password = FieldText(form, "password");
    if (auto ref = form.Text("ref")) account.referrerId = ParseId(*ref);
    if (!IsMailAddress(account.login) || !IsMailAddress(account.email)) return Text("Некорректный E-mail");
    // The limit is exclusive: a count of 6 is refused, 7 is accepted.
    if (CharacterCount(account.password) <= 6) return Text("Пароль должен быть длиннее 6 символов");
    if (store.Register(account) == RegisterResult::Duplicate)
        return Text("Пользователь с таким E-mail уже зарегистрирован");
    Answer answer = Text("OK");
    // Signs the new account in at once by looking up the ID under the login just registered. If
    // the lookup finds nothing the answer is still "OK", only without a cookie.
    if (const auto id = store.FindAccountByLogin(account.login))
        answer.headers.emplace_back("Set-Cookie", SessionCookie(store.CreateSession(*id)));
    return answer;
}

// ParseId is used directly, not IdField, so a malformed ID becomes an account error record, which
// the client can parse, and not a 400.
Answer Actions::UserPereLogin(const Call& call) {
    const Form& form = call.form;
    const auto account = Own(call, ParseId(Field(form, "user_id")));
    if (!account) return Text(Records::AccountError("1"));
    return Text(records.Account(*account));
}

Answer Actions::UserBalans(const Call& call) { return Text(std::to_string(RequireAccount(call).balance)); }

Answer Actions::UserSetBalans(const Call& call) {
    const auto account = RequireAccount(call);
    // The request carries no store receipt, so crediting on it is a setting for test and demo use.
    if (!settings.storeCredit) return Text("store credit is off");
    store.Credit(account.id, settings.storeCreditAmount, ledger::storeCredit, "Пополнение через магазин приложений",
                 "money_149");
    return Text("ok");
}

Answer Actions::EditProfile(const Call& call) {
    const Form& form = call.form;
    const auto id = IdField(form, "user_id");
    ProfileChange change;
    change.lastName = FieldText(form, "fam");
    change.name = FieldText(form, "name");
    change.secondName = FieldText(form, "otch");
    change.phone = FieldText(form, "phone");
    change.email = FieldText(form, "mail");
    if (!change.email.empty() && !IsMailAddress(change.email)) return Text("Некорректный E-mail");
    const auto photo = form.File("file2");
    const bool hasPhoto = photo && !photo->content.empty();
    // The format is judged from the bytes; the content type declared with the part is not
    // consulted.
    const auto kind = hasPhoto ? SniffMedia(photo->content) : MediaKind::Other;
    if (hasPhoto && kind != MediaKind::Jpeg && kind != MediaKind::Png)
        return Text("Фото должно быть в формате JPEG или PNG");
    if (!Own(call, id)) return Text("Пользователь не найден");
    // Keep is reached only after ChangeProfile has succeeded. Returning earlier or throwing leaves
    // the scope without it, so the photograph is not confirmed for a profile that was not changed.
    StagedMedia staged(media);
    if (hasPhoto) change.photo = staged.Save(photo->content, kind);
    if (!store.ChangeProfile(id, change)) return Text("Пользователь не найден");
    staged.Keep();
    return Text("ok");
}

Answer Actions::GetReal(const Call& call) {
    const auto markers = store.Markers(RequireAccount(call).id);
    // No markers: exactly two bytes, the length the client tests for.
    if (markers.empty()) return Text("[]");
    // The mark goes before a real list only. On the empty answer it would make five bytes of two
    // and defeat the client's length test.
    return Text(std::string(bom) + records.MarkerList(markers));
}

Answer Actions::ListOperation(const Call& call) {
    return Text(Records::OperationList(store.Operations(RequireAccount(call).id)));
}

Answer Actions::RefListOperation(const Call& call) {
    return Text(Records::ReferralList(store.ReferralPayments(RequireAccount(call).id)));
}

Answer Actions::RefLink(const Call& call) {
    return Text(settings.baseUrl + "/register?ref=" + std::to_string(RequireAccount(call).id));
}

Answer Actions::GetUid(const Call& call) {
    const Form& form = call.form;
    // Ownership is checked before "tid" is parsed, so a caller without access gets the 404
    // whatever the marker ID looks like.
    const auto account = RequireAccount(call);
    const auto uid = store.MarkerUid(account.id, IdField(form, "tid"));
    if (!uid) return {404, "unknown marker"};
    return Text(*uid);
}

Answer Actions::PayTargets(const Call& call) {
    const Form& form = call.form;
    const auto uid = FieldText(form, "tid");
    const auto account = RequireAccount(call);
    // AlreadyPaid answers like Paid, so a client repeating a request whose answer was lost still
    // reads success. UnknownMarker leaves the switch for the final return, which also gives the
    // compiler a result on every path.
    switch (store.PayMarker(account.id, uid)) {
        case PayResult::Paid:
        case PayResult::AlreadyPaid: return Text("1");
        case PayResult::LowBalance: return Text("insufficient balance");
        case PayResult::UnknownMarker: break;
    }
    return Text("unknown marker");
}

Answer Actions::DeleteTargets(const Call& call) {
    const Form& form = call.form;
    const auto account = RequireAccount(call);
    const auto ids = ParseIdList(Field(form, "tid"));
    // An unreadable list is refused as a whole, before the store is asked to delete anything.
    if (!ids) return {400, "malformed field \"tid\""};
    return Text("deleted " + std::to_string(store.DeleteMarkers(account.id, *ids)));
}

Answer Actions::AddTarget(const Call& call) { return SaveMarker(call, false); }

Answer Actions::AddTargetAndPay(const Call& call) { return SaveMarker(call, true); }

// Works for both upload actions; pay decides whether payment is attempted and which final codes
// are possible. Bad input here is reported as code "1" with status 200, not through Refusal.
Answer Actions::SaveMarker(const Call& call, bool pay) {
    const Form& form = call.form;
    const auto metaText = form.Text("meta");
    const auto photo = form.File("file2");
    const auto video = form.File("file1");
    if (!metaText || !photo || !video || photo->content.empty() || video->content.empty()) return Coded("1");
    // With exceptions turned off, broken JSON gives a discarded value that is not an object, so
    // the next test covers it. "user_id" must be a string, as Meta writes it; a JSON number is
    // refused.
    const auto meta = nlohmann::json::parse(*metaText, nullptr, false);
    if (!meta.is_object() || !meta.contains("user_id") || !meta["user_id"].is_string()) return Coded("1");
    const auto owner = ParseId(meta["user_id"].get<std::string>());
    const auto scaleX = NumberMember(meta, "scaleX", true), scaleY = NumberMember(meta, "scaleY", true);
    const auto positionX = NumberMember(meta, "positionX", false);
    const auto positionY = NumberMember(meta, "positionY", false);
    if (!owner || !scaleX || !scaleY || !positionX || !positionY) return Coded("1");
    // The owner comes from the meta data and not from a "user_id" field, so RequireAccount does
    // not fit and the check is made directly.
    if (!Own(call, owner)) return Coded("1");

    // A photograph or video of another format is kept, but not put up for recognition.
    const auto photoKind = SniffMedia(photo->content);
    const bool photoUsable = photoKind == MediaKind::Jpeg || photoKind == MediaKind::Png;
    const bool videoUsable = SniffMedia(video->content) == MediaKind::Mp4;

    Marker marker;
    marker.accountId = *owner;
    if (const auto name = meta.find("name"); name != meta.end() && name->is_string()) marker.name = *name;
    marker.scaleX = *scaleX;
    marker.scaleY = *scaleY;
    marker.positionX = *positionX;
    marker.positionY = *positionY;
    marker.visible = photoUsable && videoUsable;
    try {
        StagedMedia staged(media);
        marker.photo = staged.Save(photo->content, photoKind);
        marker.video = staged.Save(video->content, SniffMedia(video->content));
        // A marker with unusable media is stored but never charged on upload: with pay set, a PNG
        // photograph and a video that is not MP4, visible is false, payNow is false and the answer
        // is "3".
        const bool payNow = pay && marker.visible;
        // The returned marker replaces the local one, because paid and uid are read from it below.
        marker = store.AddMarker(std::move(marker), payNow);
        staged.Keep();
    } catch (const std::exception& error) {
        std::cerr << "kelvo-service: marker not saved: " << error.what() << "\n";
        return Coded("1");
    }
    // The callback is optional and runs after the files are kept, outside the try block, so a
    // failure in it is not reported as an unsaved marker.
    if (markerStored && marker.visible) markerStored(marker);
    // The photograph is tested first, so "2" is also the answer when both files are unusable. By
    // now the marker is stored, unlike with "1".
    if (!photoUsable) return Coded("2");
    if (!videoUsable) return Coded("3");
    if (!pay) return Coded("ok");
    // With pay set, "0" means stored and paid; otherwise the UID is returned, which the client can
    // pass to PayTargets later.
    return Coded(marker.paid ? "0" : marker.uid);
}

Answer Actions::Enable(const Call&) { return Text(settings.enableSwitch); }

Answer Actions::SendMail(const Call& call) {
    const Form& form = call.form;
    // The letter is filled by position, so the order of Letter's members matters; the two empty
    // strings are the sender's name and address, which this form does not carry.
    Letter letter{"support", FieldText(form, "mailto"), "", "", FieldText(form, "caption"),
                  FieldText(form, "message")};
    if (!IsMailAddress(letter.recipient)) return Text("invalid recipient address");
    if (letter.message.empty()) return Text("empty message");
    store.SaveLetter(letter);
    return Text("sn");
}

Answer Actions::SendMailDirector(const Call& call) {
    const Form& form = call.form;
    Letter letter{"director", "director", FieldText(form, "name"), FieldText(form, "email"), "",
                  FieldText(form, "message")};
    // The recipient is the fixed word "director" and not an address, so the check falls on the
    // sender's address. Both mail actions answer "sn" once SaveLetter has returned.
    if (!IsMailAddress(letter.senderEmail)) return Text("invalid sender address");
    if (letter.message.empty()) return Text("empty message");
    store.SaveLetter(letter);
    return Text("sn");
}

Answer Actions::GetUser(const Call& call) {
    const Form& form = call.form;
    const auto id = ParseId(Field(form, "user_id"));
    const auto account = id ? store.FindAccount(*id) : std::nullopt;
    if (!account) return Text(Records::AccountError("1"));
    // The ID may name an account other than the caller's, so the record is built by PublicAccount
    // and not by Account, which sign-in uses.
    return Text(records.PublicAccount(*account));
}

}  // namespace kelvo::service
