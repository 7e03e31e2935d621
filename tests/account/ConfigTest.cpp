#include <gtest/gtest.h>

#include "account/Config.h"
#include "platform/os/Files.h"
#include "tests/account/TempFolder.h"

namespace kelvo::account {
namespace {

TEST(Config, DefaultsPointAtTheLocalReferenceService) {
    const KelvoConfig defaults;
    EXPECT_EQ(CheckConfig(defaults), "");
    EXPECT_EQ(defaults.serviceBase, "http://127.0.0.1:8080");
    EXPECT_EQ(defaults.publicKey, "0123456789abcdef0123456789abcdef!!");
    const auto empty = ParseConfig("{}");
    ASSERT_TRUE(empty) << empty.Error();
    EXPECT_EQ(empty->serviceBase, defaults.serviceBase);
}

TEST(Config, FileValuesReplaceDefaults) {
    test::TempFolder folder;
    const auto file = folder.path / "kelvo.json";
    Files::WriteAtomic(file, R"({"serviceBase":"https://kelvo.example:8443","publicKey":"ffffffffffffffffffffffffffffffff!!",
        "supportEmail":"help@kelvo.example","mediaBase":"https://media.kelvo.example/files",
        "cloudServer":"cloud.example","cloudKey":"k","cloudSecret":"s","camera":"/srv/clips/desk.mp4"})");
    const auto config = LoadConfig(file);
    ASSERT_TRUE(config) << config.Error();
    EXPECT_EQ(config->serviceBase, "https://kelvo.example:8443");
    EXPECT_EQ(config->mediaBase, "https://media.kelvo.example/files");
    EXPECT_EQ(config->cloudSecret, "s");
    EXPECT_EQ(config->camera, "/srv/clips/desk.mp4");
    EXPECT_FALSE(LoadConfig(folder.path / "missing.json"));
}

TEST(Config, BadValuesNameTheirKey) {
    struct Case {
        const char* text;
        const char* key;
    };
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
        {R"({"servicebase":"https://kelvo.example"})", "servicebase"},
    };
    for (const auto& c : cases) {
        const auto config = ParseConfig(c.text);
        ASSERT_FALSE(config) << c.text;
        EXPECT_NE(config.Error().find(std::string("\"") + c.key + "\""), std::string::npos)
            << c.text << ": " << config.Error();
    }
    EXPECT_FALSE(ParseConfig("[]"));
    EXPECT_FALSE(ParseConfig("{"));
}

TEST(Config, PlainHttpOnlyOnLoopback) {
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
