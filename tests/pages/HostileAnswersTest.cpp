// Answers no honest service gives: text that is not UTF-8, balances that are not whole numbers,
// answers far larger than any action needs. The client shows and keeps what it safely can.
#include <string>

#include "tests/pages/PagesFixture.h"

namespace kelvo::test {
namespace {

constexpr const char* sideBalance = "Canvas/LeftMenu/User/Balance";
constexpr const char* replacement = "\xEF\xBF\xBD";  // U+FFFD

class HostileAnswersTest : public PagesFixture {};

TEST_F(HostileAnswersTest, InvalidUtf8IsReplacedInOutlinesAndDumps) {
    ServiceProxy& proxy = UseProxy();
    proxy.Answer("userBalans", "12\xFF\xFE");
    WriteSignedIn(demoLogin);
    const std::string signedIn = AccountFileText();
    StartClient(2);
    ASSERT_TRUE(RunUntil([&] { return TextAt(sideBalance) == "12\xFF\xFE Р"; }));
    ASSERT_TRUE(Line("show Canvas/LeftMenu/User"));
    ASSERT_TRUE(Line("dump Canvas/LeftMenu/User"));
    const std::string shown = std::string("12") + replacement + replacement + " Р";
    EXPECT_NE(Printed().find("Balance: \"" + shown + "\"\n"), std::string::npos) << Printed();
    EXPECT_NE(Printed().find("\"text\": \"" + shown + "\""), std::string::npos) << Printed();
    ASSERT_TRUE(RunUntil([&] {
        return CountLog("userBalans: the balance is not a whole number; the account file keeps the old one",
                        LogLevel::Error) == 1;
    }));
    EXPECT_EQ(AccountFileText(), signedIn);
}

TEST_F(HostileAnswersTest, BalancesThatAreNotWholeNumbersOrTooLargeNeverReachTheAccountFile) {
    const std::string refused = "userBalans: the balance is not a whole number; the account file keeps the old one";
    const std::string tooLarge = "Error on sending the score: The answer is larger than 4194304 bytes";
    const std::string cases[] = {"12abc", "1.5", std::string(5 << 20, '7')};
    ServiceProxy& proxy = UseProxy();
    WriteSignedIn(demoLogin);
    const std::string signedIn = AccountFileText();
    StartClient(2);
    ASSERT_TRUE(RunUntil([&] { return TextAt(sideBalance) == "861 Р"; }));
    for (const std::string& answer : cases) {
        SCOPED_TRACE(answer.substr(0, 16));
        proxy.Answer("userBalans", answer);
        const bool large = answer.size() > 1000;
        ClearLog();
        const int before = proxy.Count("userBalans");
        ASSERT_TRUE(GetEngine().LoadSceneNow(2));
        // Both balance requests of the scene's start have ended, the refresh that writes the file
        // among them. A large answer travels slower than the test clock runs, so periodic
        // refreshes may still be on their way then; they fail the same way.
        ASSERT_TRUE(RunUntil([&] {
            const int sent = proxy.Count("userBalans") - before;
            return large ? sent >= 2 && CountLog(tooLarge, LogLevel::Error) >= 2
                         : CountLog(refused, LogLevel::Error) == 1;
        }));
        EXPECT_EQ(AccountFileText(), signedIn);
        EXPECT_LT(TextAt(sideBalance).size(), 64u);
    }
}

}  // namespace
}  // namespace kelvo::test
