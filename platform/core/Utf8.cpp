/*
 * Splits text into characters by one rule, FirstCharacterSize, which both counting and repair step
 * by. Their results therefore agree on malformed input. The bytes 41 E2 82, a letter and a cut-off
 * sequence, count as 3 characters and repair to "A" plus two U+FFFD, 7 bytes in all.
 */
#include "platform/core/Utf8.h"

namespace kelvo {

std::size_t FirstCharacterSize(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t size;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) return 1;
    // C0 and C1 could only start overlong forms, so they fall to the last branch with stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 1;
    }
    // The length test comes first, so byte(1) is not read past the end.
    if (text.size() < size || byte(1) < low || byte(1) > high) return 1;
    for (std::size_t i = 2; i < size; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 1;
    return size;
}

namespace {

// Size of a well-formed sequence at the start of the text, 0 when it is malformed.
std::size_t WellFormedSize(std::string_view text) {
    const std::size_t size = FirstCharacterSize(text);
    // A size of 1 means either ASCII or a malformed byte, and the first byte tells them apart. The
    // text must not be empty.
    return size > 1 || static_cast<unsigned char>(text[0]) < 0x80 ? size : 0;
}

}  // namespace

std::string ToValidUtf8(std::string_view text) {
    std::string valid;
    valid.reserve(text.size());
    while (!text.empty()) {
        if (const std::size_t size = WellFormedSize(text)) {
            valid.append(text.substr(0, size));
            text.remove_prefix(size);
        } else {
            valid.append("\xEF\xBF\xBD");
            text.remove_prefix(1);
        }
    }
    return valid;
}

std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    while (!text.empty()) {
        text.remove_prefix(FirstCharacterSize(text));
        ++count;
    }
    return count;
}

}  // namespace kelvo
