/*
 * Builds the JSON texts that the service sends for accounts, markers, operations and referral
 * payments. Each method copies records into ordered JSON objects and passes them through Dump, so
 * encoding rules are set in one place. Ids and amounts are written as strings, and media names
 * become addresses through MediaUrl. MarkerMeta goes one step further and wraps its JSON in
 * Base64.
 */
#include "apps/kelvo-service/Records.h"

#include <nlohmann/json.hpp>

#include "platform/core/Base64.h"

namespace kelvo::service {

namespace {
using Json = nlohmann::ordered_json;

// The ordered JSON type keeps insertion order, so the order of these assignments is the order in
// the text. Sharing this function gives full, public and error records the same members.
Json AccountJson(const std::string& id, const std::string& login, const std::string& name,
                 const std::string& lastName, const std::string& secondName, const std::string& photoUrl,
                 const std::string& active, const std::string& email, const std::string& phone,
                 const std::string& balance, std::string_view errorMessage) {
    Json json;
    json["ID"] = id;
    json["LOGIN"] = login;
    json["NAME"] = name;
    json["PASSWORD"] = "";
    json["LAST_NAME"] = lastName;
    json["SECOND_NAME"] = secondName;
    json["PERSONAL_PHOTO"] = photoUrl;
    json["ACTIVE"] = active;
    json["EMAIL"] = email;
    json["PERSONAL_PHONE"] = phone;
    json["UF_BALANS"] = balance;
    json["ERROR_MESSAGE"] = std::string(errorMessage);
    return json;
}

// Compact output, with non-ASCII text left as UTF-8. Invalid UTF-8 is replaced by the substitution
// character; the library's default would throw and lose the whole answer over one bad string.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }
}  // namespace

// A record without a file keeps an empty address instead of one that ends in "/media/". With a
// base of "B", the name "a.jpg" gives "B/media/a.jpg".
std::string Records::MediaUrl(const std::string& name) const {
    return name.empty() ? std::string() : mediaBase + "/media/" + name;
}

std::string Records::Account(const kelvo::service::Account& a) const {
    return Dump(AccountJson(std::to_string(a.id), a.login, a.name, a.lastName, a.secondName, MediaUrl(a.photo),
                            a.active ? "Y" : "N", a.email, a.phone, std::to_string(a.balance), "0"));
}

// Email, phone and balance are sent empty rather than left out, so the record keeps its shape. The
// active flag is still filled in.
std::string Records::PublicAccount(const kelvo::service::Account& a) const {
    return Dump(AccountJson(std::to_string(a.id), a.login, a.name, a.lastName, a.secondName, MediaUrl(a.photo),
                            a.active ? "Y" : "N", "", "", "", "0"));
}

// Needs no media base, which is why it can be static; even the id is empty here, not "0".
std::string Records::AccountError(std::string_view errorMessage) {
    return Dump(AccountJson("", "", "", "", "", "", "", "", "", "", errorMessage));
}

std::string Records::MarkerList(const std::vector<Marker>& markers) const {
    // Created as an array explicitly, so that no markers give "[]"; a default JSON value would
    // print "null".
    Json list = Json::array();
    for (const auto& m : markers) {
        Json json;
        json["id"] = std::to_string(m.id);
        json["name"] = m.name;
        // Photo and video each go out twice, as an address and as the bare stored name; both are
        // empty when there is no file.
        json["foto_prev"] = MediaUrl(m.photo);
        json["foto_prev_name"] = m.photo;
        json["video_prev"] = MediaUrl(m.video);
        json["video_prev_name"] = m.video;
        json["date_active_from"] = m.activeFrom;
        json["date_active_to"] = m.activeTo;
        json["status"] = m.visible ? "visible" : "hidden";
        // Empty for a paid marker and "1" for an unpaid one; MarkerMeta applies the same rule, so
        // change both together.
        json["target_term"] = m.paid ? "" : "1";
        list.push_back(std::move(json));
    }
    return Dump(list);
}

std::string Records::OperationList(const std::vector<Operation>& operations) {
    Json list = Json::array();
    for (const auto& o : operations) {
        Json json;
        json["number"] = std::to_string(o.number);
        json["operation"] = o.description;
        // Filled from the operation's code, although the member is called color.
        json["color"] = o.code;
        json["date"] = o.date;
        json["summ"] = std::to_string(o.amount);
        json["comment"] = o.comment;
        // The balance stored with the operation is sent as it is; nothing is summed up here.
        json["ostatok"] = std::to_string(o.balanceAfter);
        list.push_back(std::move(json));
    }
    return Dump(list);
}

// An empty list gives "[]", and the payments keep the order they are passed in.
std::string Records::ReferralList(const std::vector<ReferralPayment>& payments) {
    Json list = Json::array();
    for (const auto& p : payments) {
        Json json;
        json["date"] = p.date;
        json["reflogin"] = p.login;
        json["summ"] = std::to_string(p.amount);
        list.push_back(std::move(json));
    }
    return Dump(list);
}

std::string Records::MarkerMeta(const std::vector<Marker>& markers) const {
    Json entries = Json::array();
    for (const Marker& m : markers) {
        Json entry;
        // This is the owning account's id; the marker's own id is not part of the entry.
        entry["user_id"] = std::to_string(m.accountId);
        entry["name"] = m.name;
        entry["scaleX"] = m.scaleX;
        entry["scaleY"] = m.scaleY;
        entry["positionX"] = m.positionX;
        entry["positionY"] = m.positionY;
        entry["buttonText"] = "";
        entry["buttonLink"] = "";
        entry["url"] = MediaUrl(m.video);
        // A JSON boolean, unlike the flags above that are sent as text.
        entry["transparent"] = false;
        entry["target_term"] = m.paid ? "" : "1";
        entries.push_back(std::move(entry));
    }
    Json meta;
    // The entries sit in an object under "t" even when there is just one, so a single marker and a
    // shared target are read the same way.
    meta["t"] = std::move(entries);
    // The JSON is dumped first and the finished text encoded, so the result is plain ASCII and can
    // be placed in another document without escaping.
    return EncodeBase64(Dump(meta));
}

}  // namespace kelvo::service
