#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding to a multiple of four).
#include <optional>
#include <string>
#include <string_view>

namespace kelvo {

// One line, padded.
std::string EncodeBase64(std::string_view bytes);
// nullopt when the text is not Base64. Blanks and line breaks between the characters are skipped.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace kelvo
