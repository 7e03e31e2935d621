/*
 * Supplies the non-template half of the JSON serializer: parsing text into a tree, reading single
 * values with a type check, and writing them back. The record templates in the header walk a
 * member table and pick the matching Read or Write overload by the member's type. A failing step
 * returns false and leaves its reason in the caller's error string, which stops the walk at that
 * member.
 */
#include "account/Json.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kelvo::account::json {
namespace {

// The records nest three levels (object, array, object); anything much deeper is not an answer.
constexpr int maxDepth = 16;

// Derives from a standard exception so that the one handler in Parse turns it into an error text,
// just like the library's own parse errors.
struct TooDeep : std::runtime_error {
    TooDeep() : std::runtime_error("the JSON text is nested too deeply") {}
};

// Returns false in every case, so that a reader can set the error and fail in one statement.
bool TypeError(const char* name, const char* expected, std::string& error) {
    error = std::string("member \"") + name + "\" is not " + expected;
    return false;
}

template <class T>
void WriteNumber(std::string& out, T value) {
    // JSON has no form for infinity or NaN, and to_chars would write them as words that no JSON
    // parser accepts.
    if (!std::isfinite(value)) {
        out += '0';
        return;
    }
    // The shortest form of a double needs at most 24 characters, as in -1.7976931348623157e+308,
    // so the conversion cannot run out of room and its error code is not looked at.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

}  // namespace

bool Parse(std::string_view text, nlohmann::json& tree, std::string& error) {
    try {
        tree = nlohmann::json::parse(text.begin(), text.end(),
                                     [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
                                         // Throwing ends the parse at once; returning false would
                                         // merely discard the value and read on.
                                         if (depth > maxDepth) throw TooDeep();
                                         return true;
                                     });
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool Read(const nlohmann::json& value, std::string& out, const char* name, std::string& error) {
    if (!value.is_string()) return TypeError(name, "a string", error);
    out = value.get_ref<const std::string&>();
    return true;
}

bool Read(const nlohmann::json& value, double& out, const char* name, std::string& error) {
    if (!value.is_number()) return TypeError(name, "a number", error);
    out = value.get<double>();
    return true;
}

bool Read(const nlohmann::json& value, float& out, const char* name, std::string& error) {
    if (!value.is_number()) return TypeError(name, "a number", error);
    const double wide = value.get<double>();
    // Tested before the cast, because converting a double outside the float range is undefined.
    // 1e39 is refused, as the largest float is about 3.4e38.
    if (std::fabs(wide) > std::numeric_limits<float>::max()) return TypeError(name, "a 32-bit float", error);
    out = static_cast<float>(wide);
    return true;
}

bool Read(const nlohmann::json& value, bool& out, const char* name, std::string& error) {
    if (!value.is_boolean()) return TypeError(name, "true or false", error);
    out = value.get<bool>();
    return true;
}

void Write(std::string& out, const std::string& value) {
    // With the replace handler, bytes that are not valid UTF-8 become the replacement character;
    // the default handler would throw. The false leaves non-ASCII letters as they are instead of
    // escaping them.
    out += nlohmann::json(value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Write(std::string& out, double value) { WriteNumber(out, value); }
void Write(std::string& out, float value) { WriteNumber(out, value); }
void Write(std::string& out, bool value) { out += value ? "true" : "false"; }

}  // namespace kelvo::account::json
