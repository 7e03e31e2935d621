// The main job's tour of the contact forms, the profile and the balance page, run line by line
// against the reference service (store credit on, as the demo service has it), so the tour keeps
// working as the pages change.
#include "platform/os/Files.h"
#include "tests/pages/FormPagesFixture.h"

namespace kelvo::test {
namespace {

class FormsTourTest : public FormPagesFixture {};

TEST_F(FormsTourTest, RunsFromTheContactsPageToTheStorePurchase) {
    StartClient(0);
    ASSERT_TRUE(RunScript("forms-tour.kelvo"));
    EXPECT_EQ(Balance(demoLogin), 861 + 149);
    EXPECT_TRUE(Files::ReadText(DataFolder() / LocalStore::PendingFileName()) == "[]\n");
    EXPECT_FALSE(AccountFileExists());
}

}  // namespace
}  // namespace kelvo::test
