#include "platform/core/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo {
namespace {

const std::string replacement = "\xEF\xBF\xBD";

// Each malformed byte counts as one character and becomes one U+FFFD, so the count and the
// repaired text always agree.
TEST(Utf8, CharactersAndRepairAgree) {
    struct Case {
        std::string text;
        std::size_t characters;
        std::string valid;
    };
    const Case cases[] = {
        {"", 0, ""},
        {"пароль7", 7, "пароль7"},
        {"a\xF0\x9F\x98\x80", 2, "a\xF0\x9F\x98\x80"},             // an emoji is one character
        {"\xD0", 1, replacement},                                  // a cut sequence
        {"\xC0\xAF", 2, replacement + replacement},                // an overlong form is two
        {"\xED\xA0\x80", 3, replacement + replacement + replacement},  // a surrogate is not a character
        {"12\xFF\xFE", 4, "12" + replacement + replacement},
        {"\xEF\xBB\xBFok", 3, "\xEF\xBB\xBFok"},                   // the byte-order mark is a character
        {"Box\xFB" "01", 6, "Box" + replacement + "01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharacterCount(c.text), c.characters) << c.text;
        EXPECT_EQ(ToValidUtf8(c.text), c.valid) << c.text;
        EXPECT_EQ(CharacterCount(ToValidUtf8(c.text)), c.characters) << c.text;
    }
    EXPECT_EQ(FirstCharacterSize("\xEF\xBB\xBFx"), 3u);
    EXPECT_EQ(FirstCharacterSize(""), 0u);
}

}  // namespace
}  // namespace kelvo
