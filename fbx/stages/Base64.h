#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) decoding.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Brenn::Quill {

// Appends the bytes of `text` to `out`. Blanks are skipped; padding may be left out. False (and
// `out` as it was) for any other character outside the alphabet, padding in the middle, or a
// lone trailing character.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out);

}  // namespace Brenn::Quill
