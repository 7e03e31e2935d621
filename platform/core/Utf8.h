#pragma once
// UTF-8 text as the screens count it and as JSON and outlines need it: a well-formed sequence is one
// character (a Cyrillic letter is one character of two bytes); each byte of a malformed sequence
// counts as one character, the replacement character U+FFFD it decodes to.
#include <cstddef>
#include <string>
#include <string_view>

namespace kelvo {

std::size_t CharacterCount(std::string_view text);
// Bytes taken by the first character; 0 for empty text.
std::size_t FirstCharacterSize(std::string_view text);
// The text with every byte of a malformed sequence replaced by U+FFFD; well-formed text comes back
// unchanged. For text from outside that must reach JSON or a terminal.
std::string ToValidUtf8(std::string_view text);

}  // namespace kelvo
