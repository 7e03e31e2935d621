#pragma once
// The numbers of a comma-separated array spread over lines, read straight from the text: the
// segments are joined without separator, split on ",", every element trimmed and parsed as
// Text::ParseFloat or Text::ParseInt would with the reader's fallback (empty elements are skipped). Plain elements ("1.5",
// "-7") are parsed in place without finding their ends first; anything else takes the general
// parse, and only an element that a line break cuts in two is copied.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "fbx/reader/TextScan.h"

namespace Brenn::Quill::Text {

template <class Number>
class ArrayNumbers {
public:
    // `fallback` stands for an element that is no number (or no finite float).
    explicit ArrayNumbers(Number noNumber = 0) : fallback(noNumber) {}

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
            if (const char* after = ParseShortDecimal(p, end, value)) return after;
            auto result = fast_float::from_chars(p, end, value);
            return result.ec == std::errc() && std::isfinite(value) ? result.ptr : nullptr;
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

    // A decimal of at most 19 digits without exponent ("-0.0593127227497189"), rounded to the
    // nearest float as fast_float rounds it, or null for anything else. The digits make an exact
    // integer w below 2^53, and w / 10^k (k <= 19) is the double nearest to the decimal. Rounding
    // that double to float gives the float nearest to the decimal unless the double lies halfway
    // between two floats (no such halfway point, being a double itself, can lie strictly between
    // the decimal and its nearest double); that case goes to fast_float.
    static const char* ParseShortDecimal(const char* p, const char* end, float& value) {
        static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                            1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
        const char* q = p;
        const bool negative = q < end && *q == '-';
        if (negative) ++q;
        std::uint64_t w = 0;
        int digits = 0, fraction = 0;
        const char* start = q;
        while (q < end && static_cast<unsigned>(*q - '0') < 10) w = w * 10 + static_cast<unsigned>(*q++ - '0');
        digits = static_cast<int>(q - start);
        if (digits == 0) return nullptr;
        if (q < end && *q == '.') {
            const char* first = ++q;
            while (q < end && static_cast<unsigned>(*q - '0') < 10) w = w * 10 + static_cast<unsigned>(*q++ - '0');
            fraction = static_cast<int>(q - first);
            if (fraction == 0) return nullptr;
            digits += fraction;
        }
        if (digits > 19 || w >= (std::uint64_t{1} << 53)) return nullptr;
        if (q < end && (*q == 'e' || *q == 'E' || *q == '.')) return nullptr;
        double exact = static_cast<double>(w) / Powers[fraction];
        const auto bits = std::bit_cast<std::uint64_t>(exact);
        if ((bits & ((std::uint64_t{1} << 29) - 1)) == (std::uint64_t{1} << 28)) return nullptr;  // halfway
        const float rounded = static_cast<float>(exact);
        value = negative ? -rounded : rounded;
        return q;
    }

    template <class Sink>
    void Emit(std::string_view token, Sink& sink) const {
        token = Trim(token);
        if (token.empty()) return;
        if constexpr (std::is_same_v<Number, float>)
            sink(ParseFloat(token, fallback));
        else
            sink(ParseInt(token, fallback));
    }

    Number fallback;
    std::string carry;
};

}  // namespace Brenn::Quill::Text
