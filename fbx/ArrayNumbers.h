#pragma once
// The numbers of a comma-separated array spread over lines, read straight from the text: the
// segments are joined without separator, split on ",", every element trimmed and parsed as
// Text::ParseFloat or Text::ParseInt would (empty elements are skipped). Plain elements ("1.5",
// "-7") are parsed in place without finding their ends first; anything else takes the general
// parse, and only an element that a line break cuts in two is copied.
#include <charconv>
#include <string>
#include <string_view>
#include <type_traits>

#include "fbx/TextScan.h"

namespace Brenn::Quill::Text {

template <class Number>
class ArrayNumbers {
public:
    template <class Sink>
    void Feed(std::string_view segment, Sink& sink) {
        const char* p = segment.data();
        const char* end = p + segment.size();
        if (!carry.empty()) {
            const char* comma = NextComma(p, end);
            carry.append(p, static_cast<std::size_t>(comma - p));
            if (comma == end) return;
            Emit(carry, sink);
            carry.clear();
            p = comma + 1;
        }
        while (p < end) {
            const char* start = p;
            Number value{};
            if (const char* after = ParseFast(p, end, value)) {
                while (after < end && IsBlank(*after)) ++after;
                if (after < end && *after == ',') {
                    sink(value);
                    p = after + 1;
                    continue;
                }
            }
            const char* comma = NextComma(start, end);
            if (comma == end) {
                carry.assign(start, static_cast<std::size_t>(end - start));
                return;
            }
            Emit(std::string_view(start, static_cast<std::size_t>(comma - start)), sink);
            p = comma + 1;
        }
    }

    template <class Sink>
    void Finish(Sink& sink) {
        if (!carry.empty()) Emit(carry, sink);
        carry.clear();
    }

private:
    static const char* NextComma(const char* from, const char* end) {
        while (from < end && *from != ',') ++from;
        return from;
    }

    // A plain number after optional blanks: the end of its text, or null when the element needs
    // the general parse.
    static const char* ParseFast(const char* p, const char* end, Number& value) {
        while (p < end && IsBlank(*p)) ++p;
        if constexpr (std::is_same_v<Number, float>) {
            auto result = fast_float::from_chars(p, end, value);
            return result.ec == std::errc() ? result.ptr : nullptr;
        } else {
            const char* q = p;
            const bool negative = q < end && *q == '-';
            if (negative) ++q;
            const char* digits = q;
            int magnitude = 0;
            // Nine digits cannot overflow; longer numbers take the general parse.
            while (q < end && q - digits < 9 && static_cast<unsigned>(*q - '0') < 10) magnitude = magnitude * 10 + (*q++ - '0');
            if (q == digits || (q < end && static_cast<unsigned>(*q - '0') < 10)) return nullptr;
            value = negative ? -magnitude : magnitude;
            return q;
        }
    }

    template <class Sink>
    static void Emit(std::string_view token, Sink& sink) {
        token = Trim(token);
        if (token.empty()) return;
        if constexpr (std::is_same_v<Number, float>)
            sink(ParseFloat(token));
        else
            sink(ParseInt(token));
    }

    std::string carry;
};

}  // namespace Brenn::Quill::Text
