// The scripted tour of the account pages that the main job prints, run line by line against
// the reference service, so the tour keeps working as the pages change.
#include <string>

#include "tests/pages/PagesFixture.h"

namespace kelvo::test {
namespace {

class PagesTourTest : public PagesFixture {};

TEST_F(PagesTourTest, RunsFromSignInToSignOut) {
    StartClient(0);
    ASSERT_TRUE(RunScript("pages-tour.kelvo"));
    const std::string printed = Printed();
    for (const char* shown : {"  Balance: \"861 Р\"\n", "      Buy [button]\n        Label: \"Оплатить 123 руб с баланса\"\n",
                              "        Text: \"Реферальное начисление\"\n", "        Text: \"friend@kelvo.test\"\n",
                              "  Kelvo: \"15\"\n"})
        EXPECT_NE(printed.find(shown), std::string::npos) << shown << "\n" << printed;
    EXPECT_FALSE(AccountFileExists());
}

}  // namespace
}  // namespace kelvo::test
