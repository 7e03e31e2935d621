#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvo::service {

// A plain address "local@domain.tld": no display name, brackets or blanks.
bool IsMailAddress(std::string_view text);
// Characters (UTF-8 code points) in the text.
std::size_t CharacterCount(std::string_view text);
// A decimal number of 1 to 18 digits, nothing around it.
std::optional<std::int64_t> ParseId(std::string_view text);
// IDs joined by "," without blanks; nothing when any part is not an ID.
std::optional<std::vector<std::int64_t>> ParseIdList(std::string_view text);

}  // namespace kelvo::service
