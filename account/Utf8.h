#pragma once
// Characters of UTF-8 text as the screens count them: a well-formed sequence is one character
// (a Cyrillic letter is one character of two bytes); each byte of a malformed sequence counts as
// one character, as the replacement character it decodes to.
#include <cstddef>
#include <string_view>

namespace kelvo::account {

std::size_t CharacterCount(std::string_view text);
// Bytes taken by the first character; 0 for empty text.
std::size_t FirstCharacterSize(std::string_view text);

}  // namespace kelvo::account
