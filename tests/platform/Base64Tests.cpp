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

}  // namespace
}  // namespace kelvo
