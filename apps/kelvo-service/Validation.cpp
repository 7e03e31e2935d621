/*
 * Checks and parses short texts: mail addresses, UTF-8 lengths and decimal IDs. Bad input comes
 * back as false or as an empty optional, and the list parser builds on the single-ID parser, so
 * both accept the same numbers.
 */
#include "apps/kelvo-service/Validation.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace kelvo::service {

bool IsMailAddress(std::string_view text) {
    if (text.empty() || text.size() > 254) return false;
    const auto at = text.find('@');
    if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos) return false;
    const auto domain = text.substr(at + 1);
    const auto dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == domain.size()) return false;
    if (domain.front() == '-' || domain.find("..") != std::string_view::npos) return false;
    const auto allowedLocal = [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-/=?^_`{|}~.").find(static_cast<char>(c)) !=
                                      std::string_view::npos;
    };
    const auto allowedDomain = [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; };
    const auto local = text.substr(0, at);
    // The local part has at least one character here because an "@" at position 0 was rejected
    // above, so front() and back() are valid.
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos) return false;
    return std::all_of(local.begin(), local.end(), allowedLocal) &&
           std::all_of(domain.begin(), domain.end(), allowedDomain);
}

std::size_t CharacterCount(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte Cyrillic
    // letter counts once.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::optional<std::int64_t> ParseId(std::string_view text) {
    // Eighteen digits always fit in 64 signed bits, so the conversion cannot overflow.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit, hence the test that it reached the
    // end. It would accept a leading minus, so "-5" is refused separately.
    if (error != std::errc() || end != text.data() + text.size() || text.front() == '-' || text.front() == '+')
        return std::nullopt;
    return value;
}

std::optional<std::vector<std::int64_t>> ParseIdList(std::string_view text) {
    std::vector<std::int64_t> ids;
    for (;;) {
        const auto comma = text.find(',');
        // Without a comma the count is npos and substr takes the rest. "7,12" gives 7 and 12,
        // while "7," leaves an empty last part that fails the whole list.
        const auto id = ParseId(text.substr(0, comma));
        if (!id) return std::nullopt;
        ids.push_back(*id);
        if (comma == std::string_view::npos) return ids;
        text.remove_prefix(comma + 1);
    }
}

}  // namespace kelvo::service
