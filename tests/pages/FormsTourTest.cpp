// The main job's tour of the contact forms, the profile and the balance page, run line by line
// against the reference service (store credit on, as the demo service has it), so the tour keeps
// working as the pages change.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os/Files.h"
#include "tests/pages/FormPagesFixture.h"

namespace kelvo::test {
namespace {

class FormsTourTest : public FormPagesFixture {};

TEST_F(FormsTourTest, RunsFromTheContactsPageToTheStorePurchase) {
    const auto tour = std::filesystem::path(KELVO_SOURCE_DIR) / "apps/kelvo/scripts/forms-tour.kelvo";
    std::ifstream in(tour);
    ASSERT_TRUE(in) << tour;
    StartClient(0);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) ASSERT_TRUE(Line(line)) << "forms-tour.kelvo:" << number;
    EXPECT_EQ(Balance(demoLogin), 861 + 149);
    EXPECT_TRUE(Files::ReadText(DataFolder() / LocalStore::PendingFileName()) == "[]\n");
    EXPECT_FALSE(AccountFileExists());
}

}  // namespace
}  // namespace kelvo::test
