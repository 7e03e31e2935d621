#pragma once
// One JSON serializer for the service records, with the engine's semantics:
//  - members are matched by exact, case-sensitive name; members missing from the text (or null)
//    keep their empty value ("", 0, false, no entries); members the record lacks are ignored;
//  - only an object is read at the top level; arrays appear only as members;
//  - a member of the wrong JSON type (a number where text is expected, a string where a number
//    is, an array entry that is not an object, a number too big for a 32-bit float) fails the
//    whole read, naming the member, so a changed answer never half-fills a record;
//  - output is one line without blanks, every member in declared order, text as JSON strings,
//    numbers in shortest round-trip form (a value that is not finite is written as 0).
//
// A record is a plain struct with a table of its members:
//   template <> struct RecordTable<RefArPay> {
//       static constexpr std::tuple fields{Field{"date", &RefArPay::date}, ...};
//   };
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "account/Parsed.h"

namespace kelvo::account {

template <class R, class M>
struct Field {
    const char* name;
    M R::*member;
};

template <class R>
struct RecordTable;

template <class R>
concept Record = requires { RecordTable<R>::fields; };

namespace json {

// Parses text into a tree; the error names the position. Nesting deeper than the records can
// use is refused rather than followed.
bool Parse(std::string_view text, nlohmann::json& tree, std::string& error);

bool Read(const nlohmann::json& value, std::string& out, const char* name, std::string& error);
bool Read(const nlohmann::json& value, double& out, const char* name, std::string& error);
bool Read(const nlohmann::json& value, float& out, const char* name, std::string& error);
bool Read(const nlohmann::json& value, bool& out, const char* name, std::string& error);
void Write(std::string& out, const std::string& value);
void Write(std::string& out, double value);
void Write(std::string& out, float value);
void Write(std::string& out, bool value);

template <Record R>
bool ReadObject(const nlohmann::json& object, R& out, std::string& error);

template <Record R>
bool Read(const nlohmann::json& value, std::vector<R>& out, const char* name, std::string& error) {
    if (!value.is_array()) {
        error = std::string("member \"") + name + "\" is not an array";
        return false;
    }
    out.clear();
    out.reserve(value.size());
    for (const auto& entry : value) {
        if (!entry.is_object()) {
            error = std::string("an entry of \"") + name + "\" is not an object";
            return false;
        }
        if (!ReadObject(entry, out.emplace_back(), error)) return false;
    }
    return true;
}

template <class R, class M>
bool ReadField(const nlohmann::json& object, const Field<R, M>& field, R& out, std::string& error) {
    const auto found = object.find(field.name);
    if (found == object.end() || found->is_null()) return true;
    return Read(*found, out.*(field.member), field.name, error);
}

template <Record R>
bool ReadObject(const nlohmann::json& object, R& out, std::string& error) {
    return std::apply([&](const auto&... field) { return (ReadField(object, field, out, error) && ...); },
                      RecordTable<R>::fields);
}

template <Record R>
void WriteObject(std::string& out, const R& record);

template <Record R>
void Write(std::string& out, const std::vector<R>& entries) {
    out += '[';
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ',';
        WriteObject(out, entries[i]);
    }
    out += ']';
}

template <Record R>
void WriteObject(std::string& out, const R& record) {
    out += '{';
    bool first = true;
    const auto writeField = [&](const auto& field) {
        out += first ? "\"" : ",\"";
        first = false;
        out += field.name;
        out += "\":";
        Write(out, record.*(field.member));
    };
    std::apply([&](const auto&... field) { (writeField(field), ...); }, RecordTable<R>::fields);
    out += '}';
}

}  // namespace json

template <Record R>
Parsed<R> FromJson(std::string_view text) {
    nlohmann::json tree;
    std::string error;
    if (!json::Parse(text, tree, error)) return Parsed<R>::Failure(std::move(error));
    if (!tree.is_object()) return Parsed<R>::Failure("the JSON text is not an object");
    R record{};
    if (!json::ReadObject(tree, record, error)) return Parsed<R>::Failure(std::move(error));
    return record;
}

template <Record R>
std::string ToJson(const R& record) {
    std::string out;
    json::WriteObject(out, record);
    return out;
}

}  // namespace kelvo::account
