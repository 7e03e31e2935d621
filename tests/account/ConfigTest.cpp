/*
 * Checks how configuration text becomes a KelvoConfig: which defaults fill the gaps, which values
 * replace them and which are refused. ParseConfig works on text and LoadConfig on a file; both
 * return either a configuration or an error that can be read. The last test goes straight to the
 * origin rule, which decides which service addresses are accepted.
 */
#include <gtest/gtest.h>

#include "account/Config.h"
#include "platform/ar/CloudDefaults.h"
#include "platform/os/Files.h"
#include "tests/account/TempFolder.h"

namespace kelvo::account {
namespace {

TEST(Config, DefaultsPointAtTheLocalReferenceService) {
    const KelvoConfig defaults;
    // An empty text from CheckConfig means no complaint, so the built-in values must pass the same
    // check as a user's.
    EXPECT_EQ(CheckConfig(defaults), "");
    EXPECT_EQ(defaults.serviceBase, "http://127.0.0.1:8080");
    EXPECT_EQ(defaults.publicKey, "0123456789abcdef0123456789abcdef!!");
    const auto empty = ParseConfig("{}");
    ASSERT_TRUE(empty) << empty.Error();
    EXPECT_EQ(empty->serviceBase, defaults.serviceBase);
}

TEST(Config, CloudRecognitionDefaultsToTheServiceAndTheDemoPair) {
    // Only serviceBase is given, so cloudServer has to take the configured address with port 9123
    // and not the built-in one with port 8080.
    const auto config = ParseConfig(R"({"serviceBase":"http://127.0.0.1:9123"})");
    ASSERT_TRUE(config) << config.Error();
    EXPECT_EQ(config->cloudServer, "http://127.0.0.1:9123");
    EXPECT_EQ(config->cloudKey, demoCloudKey);
    EXPECT_EQ(config->cloudSecret, demoCloudSecret);
    const auto own = ParseConfig(R"({"cloudServer":"https://cloud.kelvo.example","cloudKey":"mine","cloudSecret":"hidden"})");
    ASSERT_TRUE(own) << own.Error();
    EXPECT_EQ(own->cloudServer, "https://cloud.kelvo.example");
    EXPECT_EQ(own->cloudKey, "mine");
}

TEST(Config, FileValuesReplaceDefaults) {
    test::TempFolder folder;
    const auto file = folder.path / "kelvo.json";
    Files::WriteAtomic(file, R"({"serviceBase":"https://kelvo.example:8443","publicKey":"ffffffffffffffffffffffffffffffff!!",
        "supportEmail":"help@kelvo.example","mediaBase":"https://media.kelvo.example/files",
        "cloudServer":"https://cloud.kelvo.example:8444","cloudKey":"k","cloudSecret":"s","camera":"/srv/clips/desk.mp4"})");
    const auto config = LoadConfig(file);
    ASSERT_TRUE(config) << config.Error();
    EXPECT_EQ(config->serviceBase, "https://kelvo.example:8443");
    EXPECT_EQ(config->mediaBase, "https://media.kelvo.example/files");
    EXPECT_EQ(config->cloudServer, "https://cloud.kelvo.example:8444");
    EXPECT_EQ(config->cloudSecret, "s");
    EXPECT_EQ(config->camera, "/srv/clips/desk.mp4");
    // A missing file is an error; it does not fall back to the defaults.
    EXPECT_FALSE(LoadConfig(folder.path / "missing.json"));
}

TEST(Config, BadValuesNameTheirKey) {
    struct Case {
        const char* text;
        const char* key;
    };
    // Each text breaks one rule. A service address is a bare origin, so a path, even a lone slash,
    // or a user name is refused, and port 99999 is above 65535. The host 127.0.0.1.evil.example
    // only begins like a loopback address, so comparing prefixes would wrongly accept it. The
    // publicKey cases fail on capital letters, on the missing "!!" and on "g", which is no hex
    // digit. The key "servicebase" shows that names are case-sensitive and unknown ones are
    // reported, not skipped.
    const Case cases[] = {
        {R"({"serviceBase":"http://kelvo.example"})", "serviceBase"},
        {R"({"serviceBase":"http://127.0.0.1.evil.example"})", "serviceBase"},
        {R"({"serviceBase":"https://kelvo.example/api"})", "serviceBase"},
        {R"({"serviceBase":"https://kelvo.example/"})", "serviceBase"},
        {R"({"serviceBase":"https://user@kelvo.example"})", "serviceBase"},
        {R"({"serviceBase":"https://kelvo.example:99999"})", "serviceBase"},
        {R"({"serviceBase":"ftp://kelvo.example"})", "serviceBase"},
        {R"({"serviceBase":8080})", "serviceBase"},
        {R"({"publicKey":"0123456789ABCDEF0123456789abcdef!!"})", "publicKey"},
        {R"({"publicKey":"0123456789abcdef0123456789abcdef"})", "publicKey"},
        {R"({"publicKey":"0123456789abcdef0123456789abcdeg!!"})", "publicKey"},
        {R"({"supportEmail":"help"})", "supportEmail"},
        {R"({"supportEmail":"help@kelvo.example?subject=x"})", "supportEmail"},
        {R"({"mediaBase":"https://media.example/"})", "mediaBase"},
        {R"({"mediaBase":"http://media.example"})", "mediaBase"},
        {R"({"cloudKey":["k"]})", "cloudKey"},
        {R"({"cloudServer":"cloud.example"})", "cloudServer"},
        {R"({"cloudServer":"http://cloud.example"})", "cloudServer"},
        {R"({"cloudServer":"https://cloud.example/recognize"})", "cloudServer"},
        {R"({"cloudServer":"file:///tmp/frames"})", "cloudServer"},
        {R"({"servicebase":"https://kelvo.example"})", "servicebase"},
        {R"({"maxAnswerMiB":0})", "maxAnswerMiB"},
        {R"({"maxAnswerMiB":-1})", "maxAnswerMiB"},
        {R"({"maxAnswerMiB":"4"})", "maxAnswerMiB"},
    };
    for (const auto& c : cases) {
        const auto config = ParseConfig(c.text);
        // Asserted because Error() is read next and makes sense only for a failed result.
        ASSERT_FALSE(config) << c.text;
        // The key is searched for with its quotation marks, so a longer word that merely contains
        // it does not count.
        EXPECT_NE(config.Error().find(std::string("\"") + c.key + "\""), std::string::npos)
            << c.text << ": " << config.Error();
    }
    // Valid JSON of the wrong kind: the top level must be an object. The next text is an object
    // cut short.
    EXPECT_FALSE(ParseConfig("[]"));
    EXPECT_FALSE(ParseConfig("{"));
}

TEST(Config, PlainHttpOnlyOnLoopback) {
    // Plain http is accepted for addresses starting with 127, for localhost and for ::1, while
    // https takes other hosts too, private addresses included.
    for (const char* ok : {"http://127.0.0.1:8080", "http://127.1.2.3", "http://localhost:1", "http://[::1]:80",
                           "https://kelvo.example", "https://10.0.0.1:443"})
        EXPECT_TRUE(IsServiceOrigin(ok)) << ok;
    for (const char* bad : {"http://10.0.0.1", "http://128.0.0.1", "http://127.0.0.256", "http://127.0.0",
                            "http://localhost.example", "http://[::2]", "https://", "https://:80", "https://a b",
                            "https://kelvo.example?x", "https://kelvo.example#x", "HTTPS://kelvo.example"})
        EXPECT_FALSE(IsServiceOrigin(bad)) << bad;
}

}  // namespace
}  // namespace kelvo::account
