// Base64 both ways: the standard's vectors, text of every length, and texts that are not Base64.
#include <gtest/gtest.h>

#include "platform/core/Base64.h"

namespace kelvo {
namespace {

TEST(Base64, StandardVectorsBothWays) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\xfd", "//79"}};
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeBase64(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
    }
}

TEST(Base64, DecodesStandardTextOnly) {
    for (const char* text : {"", "a", "ab", "abc", "abcd", "Привет, мир", "\xff\xfe"})
        EXPECT_EQ(DecodeBase64(EncodeBase64(text)), text) << text;
    EXPECT_EQ(DecodeBase64("YW\r\nJj"), "abc");
    for (const char* bad : {"YWJ", "Y===", "YQ=", "YQ==YQ==", "YW-j", "YW_j", "YWJj=", "*"})
        EXPECT_FALSE(DecodeBase64(bad)) << bad;
}

// Appending, with the padding optional as FBX writers leave it: a text that is refused leaves the
// bytes already there as they were.
TEST(Base64, AppendsWithOptionalPadding) {
    const struct {
        const char* text;
        bool valid;
        std::vector<std::uint8_t> bytes;
    } cases[] = {{"TWFu", true, {0x4d, 0x61, 0x6e}}, {"TWE=", true, {0x4d, 0x61}}, {"TQ==", true, {0x4d}},
                 {"TWE", true, {0x4d, 0x61}},        {"TW Fu\n", true, {0x4d, 0x61, 0x6e}}, {"", true, {}},
                 {"TWF", true, {0x4d, 0x61}},        {"+/+/", true, {0xfb, 0xff, 0xbf}},
                 {"TQ==TWFu", false, {}},            {"T", false, {}},  {"TW!u", false, {}}, {"TQ=", false, {}}};
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out{1};
        EXPECT_EQ(AppendDecodedBase64(c.text, out, Base64Padding::Optional), c.valid) << c.text;
        std::vector<std::uint8_t> expected{1};
        expected.insert(expected.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(out, expected) << c.text;
    }
    std::vector<std::uint8_t> out;
    EXPECT_FALSE(AppendDecodedBase64("TWE", out));  // padding required by default
}

}  // namespace
}  // namespace kelvo
