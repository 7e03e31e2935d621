// The mail address check: the whole text must be one RFC 5322 address (local part "@" domain).
#include <gtest/gtest.h>

#include <string>

#include "pages/MailAddress.h"

namespace kelvo {
namespace {

// Runs a table of texts through IsMailAddress and compares the verdicts. The valid entries come
// first, among them quoted local parts and bracketed address literals, and the rest differ from a
// valid address by a small fault such as a stray blank, a doubled dot or an unclosed quote.
struct Case {
    std::string text;
    bool valid;
};

TEST(MailAddressTest, WholeTextIsOneAddress) {
    // The entry with a null character passes its length, 17 (4 + 1 + 12), because a plain literal
    // would end at the null and leave "user", which is refused merely for having no "@".
    const Case cases[] = {
        {"demo@kelvo.test", true},
        {"a@b", true},
        {"first.last+tag@sub.example.org", true},
        {"!#$%&'*+-/=?^_`{|}~@example.com", true},
        {"\"john doe\"@example.com", true},     // a quoted local part may hold blanks
        {"\"a\\\"b\\\\c\"@example.com", true},  // quoted pairs
        {"\"a@b\"@example.com", true},
        {"\"\"@example.com", true},
        {"user@[192.168.0.1]", true},
        {"user@[IPv6:2001:db8::1]", true},
        {"", false},
        {"plain", false},
        {"@example.com", false},
        {"user@", false},
        {"user@@example.com", false},
        {"a@b@c", false},
        {".user@example.com", false},
        {"user.@example.com", false},
        {"us..er@example.com", false},
        {"user@example..com", false},
        {"user@.example.com", false},
        {"user@example.com.", false},
        {" user@example.com", false},   // surrounding blanks
        {"user@example.com ", false},
        {"user@example.com\n", false},
        {"us er@example.com", false},
        {"Иван <ivan@example.com>", false},  // display name and angle brackets
        {"<ivan@example.com>", false},
        {"ivan@example.com (Иван)", false},  // a comment
        {"\"unclosed@example.com", false},
        {"\"bad\\\"@example.com", false},
        {"\"line\nbreak\"@example.com", false},
        {"user@[1.2.3.4", false},
        {"user@[a[b]", false},
        {"user@exam ple.com", false},
        {"иван@example.com", false},
        {"user@пример.рф", false},
        {"user,x@example.com", false},
        {std::string("user\0@example.com", 17), false},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the quotes around the text make
    // blanks at its ends visible.
    for (const auto& c : cases) EXPECT_EQ(IsMailAddress(c.text), c.valid) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kelvo
