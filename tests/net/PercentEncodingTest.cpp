// Percent-encoding: unreserved characters stay, every other byte becomes %XX, the caller's extra
// characters stay only when asked for.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/PercentEncoding.h"

namespace kelvo {
namespace {

TEST(PercentEncoding, BytesAndKeptCharacters) {
    const struct {
        std::string text;
        const char* kept;
        const char* encoded;
    } cases[] = {
        {"", "", ""},
        {"AZaz09-._~", "", "AZaz09-._~"},
        {"a b&c=d+e/f?g#h%", "", "a%20b%26c%3Dd%2Be%2Ff%3Fg%23h%25"},
        {"Вася", "", "%D0%92%D0%B0%D1%81%D1%8F"},
        {std::string("\0\x7f\xff", 3), "", "%00%7F%FF"},
        {"key!!", "", "key%21%21"},
        {"key!!", "!", "key!!"},
        {"a!b c", "!", "a!b%20c"},
    };
    for (const auto& c : cases) EXPECT_EQ(PercentEncode(c.text, c.kept), c.encoded) << c.text << " keeping " << c.kept;
}

}  // namespace
}  // namespace kelvo
