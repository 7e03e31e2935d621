#include "apps/kelvo-service/Actions.h"

#include "apps/kelvo-service/Validation.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <iostream>

namespace kelvo::service {

namespace {
constexpr std::string_view bom = "\xEF\xBB\xBF";

// A request the service turns down before it touches anything.
struct Refusal {
    Answer answer;
};

Answer Text(std::string body) { return {200, std::move(body)}; }
Answer Coded(std::string_view code) { return Text(std::string(bom) + std::string(code)); }

std::string_view Field(const Form& form, std::string_view name) {
    if (auto value = form.Text(name)) return *value;
    throw Refusal{{400, "missing field \"" + std::string(name) + "\""}};
}

std::string FieldText(const Form& form, std::string_view name) { return std::string(Field(form, name)); }

std::int64_t IdField(const Form& form, std::string_view name) {
    if (auto id = ParseId(Field(form, name))) return *id;
    throw Refusal{{400, "malformed field \"" + std::string(name) + "\""}};
}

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

Answer Actions::Handle(const Form& form) {
    const auto api = form.Text("api");
    if (!api) return {400, "missing field \"api\""};
    const auto handler = handlers.find(*api);
    if (handler == handlers.end()) return {400, "unknown action \"" + std::string(*api) + "\""};
    try {
        return (this->*handler->second)(form);
    } catch (const Refusal& refusal) {
        return refusal.answer;
    }
}

// Accounts are found by the ID in "user_id" alone: the protocol carries no credential.
Account Actions::RequireAccount(const Form& form) {
    auto found = store.FindAccount(IdField(form, "user_id"));
    if (!found) throw Refusal{{404, "unknown account"}};
    return *found;
}

Answer Actions::UserLogin(const Form& form) {
    const auto login = FieldText(form, "login");
    const auto password = FieldText(form, "password");
    const auto account = store.Login(login, password);
    if (!account) return Text(Records::AccountError("1"));
    // A blocked account signs in to nothing: no error, but no ID either.
    if (!account->active) return Text(Records::AccountError("0"));
    return Text(records.Account(*account));
}

Answer Actions::UserRegistration(const Form& form) {
    NewAccount account;
    account.name = FieldText(form, "name");
    account.lastName = FieldText(form, "lastName");
    account.login = FieldText(form, "login");
    account.email = FieldText(form, "mail");
    account.password = FieldText(form, "password");
    if (auto ref = form.Text("ref")) account.referrerId = ParseId(*ref);
    if (!IsMailAddress(account.login) || !IsMailAddress(account.email)) return Text("Некорректный E-mail");
    if (CharacterCount(account.password) <= 6) return Text("Пароль должен быть длиннее 6 символов");
    if (store.Register(account) == RegisterResult::Duplicate)
        return Text("Пользователь с таким E-mail уже зарегистрирован");
    return Text("OK");
}

Answer Actions::UserPereLogin(const Form& form) {
    const auto id = ParseId(Field(form, "user_id"));
    const auto account = id ? store.FindAccount(*id) : std::nullopt;
    if (!account || !account->active) return Text(Records::AccountError("1"));
    return Text(records.Account(*account));
}

Answer Actions::UserBalans(const Form& form) { return Text(std::to_string(RequireAccount(form).balance)); }

Answer Actions::UserSetBalans(const Form& form) {
    const auto account = RequireAccount(form);
    // The request carries no store receipt, so crediting on it is a setting for test and demo use.
    if (!settings.storeCredit) return Text("store credit is off");
    store.Credit(account.id, settings.storeCreditAmount, ledger::storeCredit, "Пополнение через магазин приложений",
                 "money_149");
    return Text("ok");
}

Answer Actions::EditProfile(const Form& form) {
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
    const auto kind = hasPhoto ? SniffMedia(photo->content) : MediaKind::Other;
    if (hasPhoto && kind != MediaKind::Jpeg && kind != MediaKind::Png)
        return Text("Фото должно быть в формате JPEG или PNG");
    if (!store.FindAccount(id)) return Text("Пользователь не найден");
    StagedMedia staged(media);
    if (hasPhoto) change.photo = staged.Save(photo->content, kind);
    if (!store.ChangeProfile(id, change)) return Text("Пользователь не найден");
    staged.Keep();
    return Text("ok");
}

Answer Actions::GetReal(const Form& form) {
    const auto markers = store.Markers(RequireAccount(form).id);
    // No markers: exactly two bytes, the length the client tests for.
    if (markers.empty()) return Text("[]");
    return Text(std::string(bom) + records.MarkerList(markers));
}

Answer Actions::ListOperation(const Form& form) {
    return Text(Records::OperationList(store.Operations(RequireAccount(form).id)));
}

Answer Actions::RefListOperation(const Form& form) {
    return Text(Records::ReferralList(store.ReferralPayments(RequireAccount(form).id)));
}

Answer Actions::RefLink(const Form& form) {
    return Text(settings.baseUrl + "/register?ref=" + std::to_string(RequireAccount(form).id));
}

Answer Actions::GetUid(const Form& form) {
    const auto account = RequireAccount(form);
    const auto uid = store.MarkerUid(account.id, IdField(form, "tid"));
    if (!uid) return {404, "unknown marker"};
    return Text(*uid);
}

Answer Actions::PayTargets(const Form& form) {
    const auto uid = FieldText(form, "tid");
    const auto account = RequireAccount(form);
    switch (store.PayMarker(account.id, uid)) {
        case PayResult::Paid:
        case PayResult::AlreadyPaid: return Text("1");
        case PayResult::LowBalance: return Text("insufficient balance");
        case PayResult::UnknownMarker: break;
    }
    return Text("unknown marker");
}

Answer Actions::DeleteTargets(const Form& form) {
    const auto account = RequireAccount(form);
    const auto ids = ParseIdList(Field(form, "tid"));
    if (!ids) return {400, "malformed field \"tid\""};
    return Text("deleted " + std::to_string(store.DeleteMarkers(account.id, *ids)));
}

Answer Actions::AddTarget(const Form& form) { return SaveMarker(form, false); }

Answer Actions::AddTargetAndPay(const Form& form) { return SaveMarker(form, true); }

Answer Actions::SaveMarker(const Form& form, bool pay) {
    const auto metaText = form.Text("meta");
    const auto photo = form.File("file2");
    const auto video = form.File("file1");
    if (!metaText || !photo || !video || photo->content.empty() || video->content.empty()) return Coded("1");
    const auto meta = nlohmann::json::parse(*metaText, nullptr, false);
    if (!meta.is_object() || !meta.contains("user_id") || !meta["user_id"].is_string()) return Coded("1");
    const auto owner = ParseId(meta["user_id"].get<std::string>());
    const auto scaleX = NumberMember(meta, "scaleX", true), scaleY = NumberMember(meta, "scaleY", true);
    const auto positionX = NumberMember(meta, "positionX", false);
    const auto positionY = NumberMember(meta, "positionY", false);
    if (!owner || !scaleX || !scaleY || !positionX || !positionY) return Coded("1");
    if (!store.FindAccount(*owner)) return Coded("1");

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
        const bool payNow = pay && marker.visible;
        marker = store.AddMarker(std::move(marker), payNow);
        staged.Keep();
    } catch (const std::exception& error) {
        std::cerr << "kelvo-service: marker not saved: " << error.what() << "\n";
        return Coded("1");
    }
    if (markerStored && marker.visible) markerStored(marker);
    if (!photoUsable) return Coded("2");
    if (!videoUsable) return Coded("3");
    if (!pay) return Coded("ok");
    return Coded(marker.paid ? "0" : marker.uid);
}

Answer Actions::Enable(const Form&) { return Text(settings.enableSwitch); }

Answer Actions::SendMail(const Form& form) {
    Letter letter{"support", FieldText(form, "mailto"), "", "", FieldText(form, "caption"),
                  FieldText(form, "message")};
    if (!IsMailAddress(letter.recipient)) return Text("invalid recipient address");
    if (letter.message.empty()) return Text("empty message");
    store.SaveLetter(letter);
    return Text("sn");
}

Answer Actions::SendMailDirector(const Form& form) {
    Letter letter{"director", "director", FieldText(form, "name"), FieldText(form, "email"), "",
                  FieldText(form, "message")};
    if (!IsMailAddress(letter.senderEmail)) return Text("invalid sender address");
    if (letter.message.empty()) return Text("empty message");
    store.SaveLetter(letter);
    return Text("sn");
}

Answer Actions::GetUser(const Form& form) {
    const auto id = ParseId(Field(form, "user_id"));
    const auto account = id ? store.FindAccount(*id) : std::nullopt;
    if (!account) return Text(Records::AccountError("1"));
    return Text(records.PublicAccount(*account));
}

}  // namespace kelvo::service
