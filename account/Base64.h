#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding to a multiple of four). Blanks and line breaks
// between the characters are skipped.
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::account {

// nullopt when the text is not Base64.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace kelvo::account
