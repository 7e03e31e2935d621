#pragma once
// Small text helpers the stages share: substring tests, trimming, field splitting and number
// parsing without allocation (arrays spread over lines: ArrayNumbers.h).
#include <charconv>
#include <cmath>
#include <cstddef>
#include <string_view>

#include <fast_float/fast_float.h>

#include "platform/core/Math.h"

namespace Brenn::Quill::Text {

inline bool Contains(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

inline std::string_view TrimLeft(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    return text.substr(i);
}

inline std::string_view TrimRight(std::string_view text) {
    std::size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1])) --n;
    return text.substr(0, n);
}

inline std::string_view Trim(std::string_view text) { return TrimRight(TrimLeft(text)); }

// The line's text (after its indentation) begins with `word`.
inline bool StartsWithText(std::string_view line, std::string_view word) {
    return TrimLeft(line).starts_with(word);
}

// Field `index` of `text` split on `separator`, or empty when there are fewer fields.
inline std::string_view Field(std::string_view text, char separator, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < index; ++k) {
        std::size_t next = text.find(separator, start);
        if (next == std::string_view::npos) return {};
        start = next + 1;
    }
    std::size_t end = text.find(separator, start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The text after the line's last comma (the whole line when it has none).
inline std::string_view LastField(std::string_view line) {
    std::size_t comma = line.rfind(',');
    return comma == std::string_view::npos ? line : line.substr(comma + 1);
}

// Element `index` of an object header split on any of colon, comma and double quote.
inline std::string_view HeaderElement(std::string_view line, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < index; ++k) {
        std::size_t next = line.find_first_of(":,\"", start);
        if (next == std::string_view::npos) return {};
        start = next + 1;
    }
    std::size_t end = line.find_first_of(":,\"", start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// The object name of a header: the whole text after the first "::" up to the closing quote, so
// names with colons (Maya namespaces) stay whole.
inline std::string_view HeaderName(std::string_view line) {
    std::size_t colons = line.find("::");
    if (colons == std::string_view::npos) return {};
    std::size_t quote = line.find('"', colons + 2);
    return line.substr(colons + 2, quote == std::string_view::npos ? std::string_view::npos : quote - colons - 2);
}

// A decimal number, surrounding blanks allowed; `fallback` when the text is not one or names no
// finite float ("inf", "nan", 1e39): nothing downstream of the reader is made to carry those.
inline float ParseFloat(std::string_view token, float fallback = 0) {
    token = Trim(token);
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    float value = 0;
    auto result = fast_float::from_chars(token.data(), token.data() + token.size(), value);
    if (result.ec != std::errc() || token.empty() || !std::isfinite(value)) return fallback;
    return value;
}

// An integer; a decimal number is truncated; `fallback` when the text is neither.
inline int ParseInt(std::string_view token, int fallback = 0) {
    token = Trim(token);
    int value = 0;
    auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    if (result.ec == std::errc() && result.ptr == token.data() + token.size()) return value;
    float number = ParseFloat(token, static_cast<float>(fallback));
    if (!(number > -2147483520.0f && number < 2147483520.0f)) return fallback;
    return static_cast<int>(number);
}

// The last three comma-separated fields of a property line as x, y, z.
inline kelvo::Vec3 LastThree(std::string_view line) {
    float values[3] = {0, 0, 0};
    std::string_view rest = line;
    for (int k = 2; k >= 0; --k) {
        std::size_t comma = rest.rfind(',');
        std::string_view field = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
        values[k] = ParseFloat(field);
        if (comma == std::string_view::npos) break;
        rest = rest.substr(0, comma);
    }
    return {values[0], values[1], values[2]};
}

}  // namespace Brenn::Quill::Text
