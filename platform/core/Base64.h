#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding to a multiple of four).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

// One line, padded.
std::string EncodeBase64(std::string_view bytes);
// nullopt when the text is not Base64. Blanks and line breaks between the characters are skipped.
std::optional<std::string> DecodeBase64(std::string_view text);

// Whether the last quantum must be padded with "=" to four characters. Some writers leave the
// padding out (FBX files' embedded contents among them).
enum class Base64Padding { Required, Optional };
// Appends the bytes of `text` to `out`, blanks skipped. False, and `out` as it was, when the text
// is not Base64 under the padding rule (a lone trailing character is never).
bool AppendDecodedBase64(std::string_view text, std::vector<std::uint8_t>& out,
                         Base64Padding padding = Base64Padding::Required);

}  // namespace kelvo
