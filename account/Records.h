/*
 * Plain data carriers for the service's JSON, each paired with a RecordTable specialisation that
 * ties JSON names to members by pointer. Data goes both ways: Meta is turned into text by ToJson
 * when a marker is uploaded, while the other records describe what comes back. List answers are
 * wrapped in an object with a single array member, so a wrapper and its element type have separate
 * tables. A new member needs a row in its table as well, since the row is what gives it a JSON
 * name.
 */
#pragma once
// The service's JSON records. Member names are the service's own; the tables give the JSON
// names and the order in which the members are written.
#include <string>
#include <tuple>
#include <vector>

#include "account/Json.h"

namespace kelvo::account {

// The account record: the answer of "userLogin", "userPereLogin" and "getUser", and the content
// of the account file. An empty ID is not a signed-in account.
struct QueryJson {
    // Amounts and flags are text too, so a balance needs converting before arithmetic. A refused
    // sign-in arrives as a record with status 200, and for a blocked account it carries neither an
    // error nor an ID, so test ID and not ERROR_MESSAGE alone.
    std::string ID, LOGIN, NAME, PASSWORD, LAST_NAME, SECOND_NAME, PERSONAL_PHOTO, ACTIVE, EMAIL,
        PERSONAL_PHONE, UF_BALANS, ERROR_MESSAGE;
};

// One marker of the account ("getReal").
struct ArRes {
    std::string id, name, foto_prev, foto_prev_name, video_prev, video_prev_name, date_active_from,
        date_active_to, status, target_term;
};
// For an account without markers "getReal" answers the bare text "[]", which is an array and not
// this object, so that case has to be recognised before parsing.
struct QueryJsonArr {
    std::vector<ArRes> arres;
};

// One balance operation ("listOperation").
struct ArPay {
    std::string number, operation, color, date, summ, comment, ostatok;
};
struct PayArr {
    std::vector<ArPay> arpay;
};

// One referral payment ("refListOperation").
struct RefArPay {
    std::string date, reflogin, summ;
};
struct RefPayArr {
    std::vector<RefArPay> refarpay;
};

// The description of a new marker, sent as "meta" with "addTarget" and "addTargetAndPay".
struct Meta {
    std::string name, user_id;
    // The zero defaults suit the positions but not the scales: the service's SaveMarker accepts a
    // scale only above 0, so a Meta sent with scaleX left at 0 is answered with code "1".
    double scaleX = 0, scaleY = 0, positionX = 0, positionY = 0;
    std::string target_term;
};

// One entry of a recognised target's meta data.
struct MetaJson {
    std::string user_id, name;
    float scaleX = 0, scaleY = 0, positionX = 0, positionY = 0;
    std::string buttonText, buttonLink, url;
    bool transparent = false;
    std::string target_term;
};
struct MetaJsonArray {
    std::vector<MetaJson> t;
};

// A specialisation has to be declared before the first use that would instantiate RecordTable for
// the type, which is why the tables stand beside their records.
template <>
struct RecordTable<QueryJson> {
    using R = QueryJson;
    // A tuple and not an array, because a Field's type depends on the member it points to; tables
    // further down mix strings, numbers and a bool.
    static constexpr std::tuple fields{
        Field{"ID", &R::ID},
        Field{"LOGIN", &R::LOGIN},
        Field{"NAME", &R::NAME},
        Field{"PASSWORD", &R::PASSWORD},
        Field{"LAST_NAME", &R::LAST_NAME},
        Field{"SECOND_NAME", &R::SECOND_NAME},
        Field{"PERSONAL_PHOTO", &R::PERSONAL_PHOTO},
        Field{"ACTIVE", &R::ACTIVE},
        Field{"EMAIL", &R::EMAIL},
        Field{"PERSONAL_PHONE", &R::PERSONAL_PHONE},
        Field{"UF_BALANS", &R::UF_BALANS},
        Field{"ERROR_MESSAGE", &R::ERROR_MESSAGE},
    };
};

template <>
struct RecordTable<ArRes> {
    using R = ArRes;
    static constexpr std::tuple fields{
        Field{"id", &R::id},
        Field{"name", &R::name},
        Field{"foto_prev", &R::foto_prev},
        Field{"foto_prev_name", &R::foto_prev_name},
        Field{"video_prev", &R::video_prev},
        Field{"video_prev_name", &R::video_prev_name},
        Field{"date_active_from", &R::date_active_from},
        Field{"date_active_to", &R::date_active_to},
        Field{"status", &R::status},
        Field{"target_term", &R::target_term},
    };
};

template <>
struct RecordTable<QueryJsonArr> {
    // One row makes the outer object: {"arres": [...]}, with the elements described by the ArRes
    // table.
    static constexpr std::tuple fields{Field{"arres", &QueryJsonArr::arres}};
};

template <>
struct RecordTable<ArPay> {
    using R = ArPay;
    static constexpr std::tuple fields{
        Field{"number", &R::number}, Field{"operation", &R::operation}, Field{"color", &R::color},
        Field{"date", &R::date},     Field{"summ", &R::summ},           Field{"comment", &R::comment},
        Field{"ostatok", &R::ostatok},
    };
};

template <>
struct RecordTable<PayArr> {
    static constexpr std::tuple fields{Field{"arpay", &PayArr::arpay}};
};

template <>
struct RecordTable<RefArPay> {
    using R = RefArPay;
    static constexpr std::tuple fields{Field{"date", &R::date}, Field{"reflogin", &R::reflogin},
                                       Field{"summ", &R::summ}};
};

template <>
struct RecordTable<RefPayArr> {
    static constexpr std::tuple fields{Field{"refarpay", &RefPayArr::refarpay}};
};

template <>
struct RecordTable<Meta> {
    using R = Meta;
    // The order here puts name before user_id, the reverse of MetaJson; the two tables are not
    // interchangeable.
    static constexpr std::tuple fields{
        Field{"name", &R::name},           Field{"user_id", &R::user_id},     Field{"scaleX", &R::scaleX},
        Field{"scaleY", &R::scaleY},       Field{"positionX", &R::positionX}, Field{"positionY", &R::positionY},
        Field{"target_term", &R::target_term},
    };
};

template <>
struct RecordTable<MetaJson> {
    using R = MetaJson;
    static constexpr std::tuple fields{
        Field{"user_id", &R::user_id},
        Field{"name", &R::name},
        Field{"scaleX", &R::scaleX},
        Field{"scaleY", &R::scaleY},
        Field{"positionX", &R::positionX},
        Field{"positionY", &R::positionY},
        Field{"buttonText", &R::buttonText},
        Field{"buttonLink", &R::buttonLink},
        Field{"url", &R::url},
        Field{"transparent", &R::transparent},
        Field{"target_term", &R::target_term},
    };
};

template <>
struct RecordTable<MetaJsonArray> {
    static constexpr std::tuple fields{Field{"t", &MetaJsonArray::t}};
};

}  // namespace kelvo::account
