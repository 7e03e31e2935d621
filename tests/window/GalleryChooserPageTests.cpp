// The in-app gallery chooser without a display: the files it lists for pictures and for videos
// under the request's title, a click through the interface on a row or on Cancel, what the picker
// then answers, the page blocking what lies under it, and scrolling a long list.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/os/Files.h"
#include "platform/os/GalleryPicker.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Interface.h"
#include "platform/window/GalleryChooserPage.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Each test works in a home folder of its own. Pick opens the page, the helpers find its parts by
// element path under "GalleryChooser", and the picker's reply ends up in answer.
class GalleryChooserPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("kelvo-chooser-" + std::to_string(std::random_device{}()));
        fs::create_directories(home);
        // Kept before they are changed; a variable that was not set is stored as nullopt, so
        // TearDown can unset it again instead of leaving it empty.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        setenv("HOME", home.c_str(), 1);
        // The tests expect Pictures and Videos right under this home, so a configuration folder
        // from the user's session must not point elsewhere.
        unsetenv("XDG_CONFIG_HOME");
        Files::SetDataFolder(home / "data");
        InstallInterface(engine);
        GalleryPicker::SetChooser(InAppChooser());
    }
    void TearDown() override {
        // The chooser is set for the whole process, so it is removed while this fixture's engine
        // still exists.
        GalleryPicker::SetChooser(nullptr);
        for (const auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }

    // Files in the home's Pictures or Videos folder, each `age` seconds older than the one before.
    void Write(const std::vector<std::string>& names, const char* folder = "Pictures") {
        const auto now = fs::file_time_type::clock::now();
        int age = 0;
        for (const auto& name : names) {
            const fs::path path = home / folder / name;
            fs::create_directories(path.parent_path());
            // The file's content is its own name, so comparing bytes shows which file was picked.
            std::ofstream(path) << name;
            // The first name is dated 10 s back, the second 20 s, and so on. Names therefore stand
            // newest first, with no ties from files written in the same instant.
            fs::last_write_time(path, now - std::chrono::seconds(++age * 10));
        }
    }

    void Pick(GalleryRequest::Kind kind) {
        auto store = [this](std::optional<std::string> path) { answer = std::move(path); };
        if (kind == GalleryRequest::Kind::Video) GalleryPicker::PickVideo("Select a video", "video/*", store);
        else GalleryPicker::PickImage("Выберите фото", "image/*", store);
        // Gives the new page a frame before a test reads its texts or taps it.
        engine.RunFrame();
    }
    GalleryChooserPage* Page() {
        Element* root = engine.PersistentScene().Find("GalleryChooser");
        // A closed page's element can still be found while its destruction is pending, so such a
        // page counts as gone.
        return root && !root->IsDestroyPending() ? root->GetComponent<GalleryChooserPage>() : nullptr;
    }
    std::string TextOf(const std::string& path) {
        Element* e = engine.PersistentScene().Find("GalleryChooser/" + path);
        const Text* text = e ? e->GetComponentInChildren<Text>() : nullptr;
        return text ? text->text : "<none>";
    }
    // Labels of the rows now on screen, from the top, not of the whole file list; without a page
    // the result is empty.
    std::vector<std::string> RowLabels() {
        std::vector<std::string> labels;
        for (std::size_t i = 0; Page() && i < Page()->RowCount(); ++i) labels.push_back(TextOf("List/Row" + std::to_string(i)));
        return labels;
    }
    // A tap at the centre of a page element, through the interface's pointer handling.
    void Tap(const std::string& path) {
        Element* e = engine.PersistentScene().Find("GalleryChooser/" + path);
        ASSERT_TRUE(e) << path;
        const ScreenRectangle r = e->ScreenRect();
        // For a rectangle at (100, 40) of 200 by 60, this is (200, 70).
        const Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
        // Press and release go into separate frames, so that the interface handles them one after
        // the other at the same point.
        engine.GetInput().QueueTouch({0, centre, TouchPhase::Began});
        engine.RunFrame();
        engine.GetInput().QueueTouch({0, centre, TouchPhase::Ended});
        engine.RunFrame();
    }

    Engine engine;
    fs::path home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    // The outer optional is empty until the picker calls back; the inner one is empty when the
    // reply holds no path. Cancel thus gives a set answer containing nullopt.
    std::optional<std::optional<std::string>> answer;
};

TEST_F(GalleryChooserPageTest, ListsTheKindsFilesNewestFirstAndCancelAnswersNoPath) {
    // Covers a subfolder and an upper-case extension, which are listed, and a text file, which is
    // not. The rows show paths relative to the kind's folder.
    Write({"new.png", "trip/mid.JPG", "notes.txt", "old.jpeg"});
    Write({"clip.mp4"}, "Videos");
    struct Case {
        GalleryRequest::Kind kind;
        std::string title;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {GalleryRequest::Kind::Image, "Выберите фото", {"new.png", "trip/mid.JPG", "old.jpeg"}},
        {GalleryRequest::Kind::Video, "Select a video", {"clip.mp4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Otherwise the first case's reply would still be there when the second checks that none
        // has come yet.
        answer.reset();
        Pick(c.kind);
        ASSERT_TRUE(Page());
        EXPECT_TRUE(GalleryPicker::IsPicking());
        EXPECT_EQ(TextOf("Title"), c.title);
        EXPECT_EQ(RowLabels(), c.rows);
        EXPECT_EQ(TextOf("Footer/Position"), "");  // everything fits
        EXPECT_FALSE(answer);
        Tap("Footer/Cancel");
        ASSERT_TRUE(answer);
        EXPECT_EQ(*answer, std::nullopt);
        EXPECT_FALSE(Page());
        EXPECT_FALSE(GalleryPicker::IsPicking());
    }
}

// A chosen picture comes back as its private copy, a video as the file itself; a tap on the page
// beside its controls reaches neither the page's rows nor the button beneath it.
TEST_F(GalleryChooserPageTest, ATapOnARowAnswersItsFile) {
    Write({"a.png", "b.png"});
    Write({"one.mp4", "two.mp4"}, "Videos");
    Element& under = engine.ActiveScene().CreateRoot("Canvas").CreateChild("Under");
    // Anchors from 0 to 1 with no extra size stretch the button over its whole parent, so it lies
    // beneath the points tapped below.
    under.rect.anchorMin = {0, 0};
    under.rect.anchorMax = {1, 1};
    under.rect.sizeDelta = {0, 0};
    under.AddComponent<Image>();
    int clicksUnder = 0;
    under.AddComponent<Button>().onClick.AddListener([&] { ++clicksUnder; });

    Pick(GalleryRequest::Kind::Image);
    Tap("Title");
    EXPECT_FALSE(answer);
    EXPECT_EQ(clicksUnder, 0);
    // a.png is the newer file and takes Row0, so Row1 is b.png.
    Tap("List/Row1");
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(fs::path(**answer).parent_path(), home / "data" / "work");
    EXPECT_EQ(Files::ReadBytes(**answer), Files::ReadBytes(home / "Pictures" / "b.png"));

    answer.reset();
    Pick(GalleryRequest::Kind::Video);
    Tap("List/Row0");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (home / "Videos" / "one.mp4").string());
    EXPECT_EQ(clicksUnder, 0);
}

TEST_F(GalleryChooserPageTest, ALongListScrollsWithTheWheelWithinItsEnds) {
    std::vector<std::string> names;
    // Gives p100.jpg to p139.jpg; since Write dates them newest first, names[i] is also entry i of
    // the page's list.
    for (int i = 0; i < 40; ++i) names.push_back("p" + std::to_string(100 + i) + ".jpg");
    Write(names);
    Pick(GalleryRequest::Kind::Image);
    GalleryChooserPage* page = Page();
    ASSERT_TRUE(page);
    const std::size_t rows = page->RowCount();
    // The number of rows depends on the layout, so the test reads it and requires that some of the
    // 40 files stay hidden; otherwise there would be nothing to scroll.
    ASSERT_GT(rows, 1u);
    ASSERT_LT(rows, names.size());
    EXPECT_EQ(TextOf("Footer/Position"), "1–" + std::to_string(rows) + " of 40");

    // The wheel turned towards the user moves down the list.
    engine.GetInput().QueueScroll(-1);
    engine.RunFrame();
    EXPECT_EQ(page->FirstShown(), std::size_t{GalleryChooserPage::rowsPerWheelStep});
    EXPECT_EQ(RowLabels().front(), names[GalleryChooserPage::rowsPerWheelStep]);
    // Far beyond the end, so the list stops with its last file in the last row. With 12 rows the
    // first one shown would be index 28, and the footer would read 29–40.
    page->Scroll(1000);
    EXPECT_EQ(page->FirstShown(), names.size() - rows);
    EXPECT_EQ(RowLabels().back(), names.back());
    EXPECT_EQ(TextOf("Footer/Position"), std::to_string(41 - rows) + "–40 of 40");
    page->Scroll(-1000);
    EXPECT_EQ(page->FirstShown(), 0u);
    // Row0 now shows index 2, p102.jpg: a tap must follow the scrolled position, not the row's
    // number alone.
    page->Scroll(2);
    Tap("List/Row0");
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(Files::ReadBytes(**answer), Files::ReadBytes(home / "Pictures" / names[2]));
}

TEST_F(GalleryChooserPageTest, AnEmptyFolderSaysSoAndStillCancels) {
    // Nothing was written, so the Videos folder does not even exist; the page must still open and
    // name it.
    Pick(GalleryRequest::Kind::Video);
    ASSERT_TRUE(Page());
    EXPECT_EQ(Page()->RowCount(), 0u);
    EXPECT_EQ(TextOf("List/Empty"), "No videos in " + (home / "Videos").string());
    // Scrolling a list without rows must leave the page working, which the Cancel after it shows.
    Page()->Scroll(3);
    Tap("Footer/Cancel");
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, std::nullopt);
}

}  // namespace
}  // namespace kelvo
