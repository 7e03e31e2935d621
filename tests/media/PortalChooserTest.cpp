// The desktop chooser through the XDG desktop portal, against a stand-in portal on a private
// session bus: what it is asked, the chosen file, a cancel, an answer that is no file, the
// portal leaving the bus mid-request; and the fallback to zenity when the bus has no portal.
#include <cstdlib>
#include <fstream>

#include "platform/os/Files.h"
#include "platform/os/GalleryPicker.h"
#include "tests/media/FakePortal.h"
#include "tests/media/MediaFixture.h"

namespace kelvo::test {
namespace {

namespace fs = std::filesystem;

// Points the session bus at a private one for the test.
class PortalChooserTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedAddress = old;
        if (privateBus.Address().empty()) GTEST_SKIP() << "no dbus-daemon to start";
        setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.Address().c_str(), 1);
        Files::SetDataFolder(ClipFolder() / "portal-data");
    }
    void TearDown() override {
        if (savedAddress) setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress->c_str(), 1);
        else unsetenv("DBUS_SESSION_BUS_ADDRESS");
        GalleryPicker::SetChooser(nullptr);
        MediaTest::TearDown();
    }
    std::optional<std::string> Pick(bool video) {
        return video ? Picked(GalleryRequest::Kind::Video, "Select a video", "video/*")
                     : Picked(GalleryRequest::Kind::Image, "Выберите фото \"в PNG\"", "image/*");
    }

    PrivateBus privateBus;
    std::optional<std::string> savedAddress;
};

TEST_F(PortalChooserTest, AnswersTheFileTheUserChoseInThePortal) {
    FakePortal portal(privateBus.Address());
    ASSERT_TRUE(portal.Running());
    const auto chooser = GalleryPicker::PortalChooser();
    ASSERT_TRUE(chooser);
    GalleryPicker::SetChooser(GalleryPicker::OnWorker(chooser));
    const fs::path chosen = ClipFolder() / "Мой клип #1.mp4";
    std::ofstream(chosen) << "video";
    struct Case {
        FakePortal::Reply reply;
        std::string uri;
        std::optional<std::string> answer;
        size_t errorLines;
    };
    const Case cases[] = {
        {FakePortal::Reply::Chosen, "file://" + ClipFolder().string() + "/%D0%9C%D0%BE%D0%B9%20%D0%BA%D0%BB%D0%B8%D0%BF%20%231.mp4",
         chosen.string(), 0},
        {FakePortal::Reply::Cancelled, "", std::nullopt, 0},
        {FakePortal::Reply::Chosen, "https://example.com/clip.mp4", std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        errors.clear();
        portal.Prepare(c.reply, c.uri);
        EXPECT_EQ(Pick(true), c.answer);
        EXPECT_EQ(errors.size(), c.errorLines);
    }
    const auto asked = portal.Requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].title, "Select a video");
    EXPECT_EQ(asked[0].filterName, "Videos");
    EXPECT_TRUE(asked[0].modal);

    // A picture: its own title and filter, and a private copy handed back.
    const fs::path photo = ClipFolder() / "photo.png";
    std::ofstream(photo) << "png bytes";
    portal.Prepare(FakePortal::Reply::Chosen, "file://" + photo.string());
    const auto picture = Pick(false);
    ASSERT_TRUE(picture);
    EXPECT_NE(*picture, photo.string());
    EXPECT_EQ(Files::ReadBytes(*picture), Files::ReadBytes(photo));
    EXPECT_EQ(portal.Requests().back().title, "Выберите фото \"в PNG\"");
    EXPECT_EQ(portal.Requests().back().filterName, "Pictures");
    EXPECT_EQ(portal.Requests().back().patterns,
              (std::vector<std::string>{"*.png", "*.jpg", "*.jpeg", "*.PNG", "*.JPG", "*.JPEG"}));
}

TEST_F(PortalChooserTest, PortalLeavingTheBusMidRequestIsACancel) {
    FakePortal portal(privateBus.Address());
    ASSERT_TRUE(portal.Running());
    GalleryPicker::SetChooser(GalleryPicker::OnWorker(GalleryPicker::PortalChooser()));
    portal.Prepare(FakePortal::Reply::LeaveTheBus);
    EXPECT_EQ(Pick(true), std::nullopt);
}

// Without a portal on the bus (or without a bus) there is no portal chooser, and the desktop
// chooser is zenity's.
TEST_F(PortalChooserTest, WithoutAPortalTheDesktopChooserIsZenity) {
    EXPECT_FALSE(GalleryPicker::PortalChooser());
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    EXPECT_FALSE(GalleryPicker::PortalChooser());
    setenv("DBUS_SESSION_BUS_ADDRESS", privateBus.Address().c_str(), 1);

    const fs::path bin = ClipFolder() / "portal-bin";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\necho /from/zenity.mp4\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const std::string path = std::getenv("PATH");
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    GalleryPicker::SetChooser(GalleryPicker::DesktopChooser());
    const auto answer = Pick(true);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(answer, "/from/zenity.mp4");
}

}  // namespace
}  // namespace kelvo::test
