// The content buttons and the marker player templates in the viewing scene, with the client's
// component types: a press lays the player out, plays from a complete cache file or streams from
// the loopback media server while the download fills the cache; the player template's taps,
// seek slider and full-screen panel work through their bindings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/kelvo/ClientSetup.h"
#include "platform/ar/ScriptedKit.h"
#include "platform/core/Log.h"
#include "platform/net/Http.h"
#include "platform/os/Files.h"
#include "platform/ui/Controls.h"
#include "shell/LayoutHelpers.h"
#include "tests/viewing/TestClips.h"
#include "tests/viewing/VideoServer.h"
#include "viewing/DataTargetInput.h"
#include "viewing/PlayPause.h"
#include "viewing/TapCounter.h"
#include "viewing/Player.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::VideoServer;
using Mode = VideoServer::Mode;

// Limit that RunUntil gives each wait. The waits end early once their condition holds, so it
// matters when a video or download never arrives.
constexpr double wallLimit = 20;

// Runs a whole client per test on a data folder of its own, with a loopback server offering one
// clip. Tests build players under a shared target, press buttons or click elements, then run
// frames until the player's URL or the server's counts show the result.
class ContentButtonTest : public ::testing::Test {
protected:
    ContentButtonTest() {
        // Process ID and test name keep test processes running side by side out of each other's
        // folder; the removal clears what an earlier run with the same ID may have left.
        folder = fs::temp_directory_path() / ("kelvo-content-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        // The players are what is tested: a kit told what is seen, so no camera runs.
        ArKit::Install(std::make_shared<ScriptedKit>());
        std::string error;
        ClientOptions options;
        options.scene = 1;
        options.dataFolder = folder;
        options.assetsFolder = KELVO_ASSETS_DIR;
        options.quiet = true;
        client = StartClient(options, error);
        // Fatal assertions cannot be used in a constructor, so a failed start is recorded this
        // way.
        if (!client) ADD_FAILURE() << error;
        // Collects whatever is logged above the plain level from here on; messages of the start
        // itself are not included. Tests compare the list with an empty one at their end, which
        // also prints the offending messages.
        listener = Log::Subscribe([this](const std::string& message, const std::string&, LogLevel level) {
            if (level != LogLevel::Log) problems.push_back(message);
        });
    }
    ~ContentButtonTest() override {
        // The callback holds `this`, so it has to go before `problems` is destroyed.
        Log::Unsubscribe(listener);
        std::error_code ignored;
        // The overload with an error code does not throw, which a destructor must not do.
        fs::remove_all(folder, ignored);
    }

    Engine& engine() { return client->Engine(); }
    Element& Target() {
        // Created on first use and then shared by the players of a test. Whoever destroys it must
        // also reset `target`, or the next call returns a dead element.
        if (!target) target = &engine().ActiveScene().CreateRoot("target-uid");
        return *target;
    }
    Element& NewPlayer(const char* templateName = "PlayerKelvoHor") {
        // The player hangs under the target, so hiding or destroying the target takes the player
        // along.
        Element* player = engine().Instantiate(templateName, &Target());
        EXPECT_TRUE(player);
        engine().RunFrame();
        return *player;
    }
    // A content button as the side menu holds it: its picture tagged for the selection.
    DataTargetInput& NewButton(Element& player, const std::string& name) {
        Element& button = engine().ActiveScene().CreateRoot("Button-" + name);
        Element& picture = button.CreateChild("Video");
        picture.tag = "VideoButtonRightPanel";
        auto& input = button.AddComponent<DataTargetInput>();
        input.rawImage = &picture.AddComponent<RawImage>();
        input.quad = &player;
        // The URL is what gets streamed, while `nameTh` names the cache file in the data folder.
        // They agree here, but a test may change one without the other.
        input.url = server.Url(name);
        input.nameTh = name;
        input.scaleX = 1;
        // 0.5625 is 9 / 16, the height of a wide picture of width 1.
        input.scaleY = 0.5625f;
        input.positionX = 0.1f;
        input.positionY = -0.2f;
        input.buttonLink = "https://kelvo.example/shop";
        input.buttonText = "В магазин";
        engine().RunFrame();
        return input;
    }
    static std::string VideoUrl(Element& player) {
        // Tells the source in use: the server's address while streaming, the path in the data
        // folder once the cache file plays.
        return player.Find("Canvas/Video")->GetComponent<VideoPlayer>()->url;
    }
    // Reads the element's own flag, so an inactive parent does not make a part count as hidden.
    static bool Shown(Element& player, const char* path) { return player.Find(path)->ActiveSelf(); }
    bool RunUntil(const std::function<bool()>& condition) { return engine().RunUntilWithin(condition, wallLimit); }

    fs::path folder;
    // Declared before `client`, so it is destroyed after it and the client never outlives the
    // server it streams from.
    VideoServer server{*Files::ReadText(test::ClipPath("wide.mp4"))};
    std::unique_ptr<Client> client;
    Element* target = nullptr;
    int listener = 0;
    std::vector<std::string> problems;
};

TEST_F(ContentButtonTest, ThePlayerTemplatesHaveThePartsTheLoadingStepsUse) {
    for (const char* name : {"PlayerKelvoHor", "PlayerKelvoVert"}) {
        SCOPED_TRACE(name);
        Element& player = NewPlayer(name);
        for (const char* part : {"Canvas/Video", "Canvas/Logo", "Canvas/Download", "Canvas2/Button"})
            EXPECT_TRUE(player.Find(part)) << part;
        auto* controls = player.Find("Canvas/Video")->GetComponent<PlayPause2>();
        // Fatal, because the checks below go through this pointer.
        ASSERT_TRUE(controls);
        EXPECT_TRUE(controls->videoPlayer);
        EXPECT_TRUE(controls->playIcon && controls->clickPanel && controls->BarPanel && controls->FullScreenPanel);
        EXPECT_TRUE(controls->timeVideoFullGo && controls->timeVideoUpdGo && controls->sl && controls->sliderChange);
        EXPECT_TRUE(player.Find("Canvas/Download")->GetComponent<Slider>());
        EXPECT_TRUE(player.Find("Canvas2/Button")->GetComponent<ButtonLink>());
        // The caption is found by position, as the button's first child; the press tests read it
        // the same way.
        EXPECT_TRUE(player.Find("Canvas2/Button")->Child(0)->GetComponent<Text>());
    }
    Element* canvas = engine().ActiveScene().FindWithTag("MainCanvas");
    // The full-screen panel is also found by position, as the third child, so a reordered canvas
    // fails here first.
    ASSERT_TRUE(canvas && canvas->ChildCount() > 2);
    EXPECT_TRUE(canvas->Child(2)->GetComponent<Player>());
    EXPECT_FALSE(canvas->Child(2)->ActiveSelf());
    EXPECT_EQ(problems, std::vector<std::string>{});
}

// A tap shows the panels for a while, a second tap soon after opens the full screen, whose
// minimise button closes it; the seek slider seeks through its binding.
TEST_F(ContentButtonTest, ThePlayersTapsSeekAndFullScreenWorkThroughTheirBindings) {
    Element& player = NewPlayer();
    Element& video = *player.Find("Canvas/Video");
    auto& controls = *video.GetComponent<PlayPause2>();
    controls.videoPlayer->url = test::ClipPath("wide.mp4");
    // Prepares without playing; the clip's length is needed before a slider position can be turned
    // into a time.
    controls.videoPlayer->Prepare();
    ASSERT_TRUE(RunUntil([&] { return controls.videoPlayer->IsPrepared(); }));

    video.GetComponent<Button>()->Click();
    // A click is not acted on at once, since a second one may follow; half a second lets it be
    // taken for a single tap.
    engine().Advance(0.5);
    EXPECT_TRUE(controls.BarPanel->ActiveSelf());
    player.Find("Canvas/ClickPanel/PlayPause")->GetComponent<Button>()->Click();
    engine().Advance(0.5);
    EXPECT_TRUE(controls.isPaused);

    // The slider runs from 0 to 1 over a clip of 3 seconds, so 0.5 is 1.5 seconds. The video is
    // paused, so the time stays exact enough to compare.
    player.Find("Canvas/BarPanel/Seek")->GetComponent<Slider>()->SetValue(0.5f);
    EXPECT_NEAR(controls.videoPlayer->Time(), 1.5, 1e-6);
    EXPECT_FALSE(controls.videoPlayer->IsPlaying());

    video.GetComponent<Button>()->Click();
    // Two frames between the clicks keep them close enough to count as a double tap.
    engine().RunFrames(2);
    video.GetComponent<Button>()->Click();
    engine().Advance(0.5);
    Element& panel = *engine().ActiveScene().FindWithTag("MainCanvas")->Child(2);
    ASSERT_TRUE(panel.ActiveSelf());
    auto& fullScreen = *panel.GetComponent<Player>();
    ASSERT_TRUE(fullScreen.vp);
    EXPECT_EQ(fullScreen.vp->url, controls.videoPlayer->url);
    // The full screen takes over the position as well as the URL: it opens at the 1.5 seconds set
    // by the slider.
    EXPECT_NEAR(fullScreen.vp->Time(), 1.5, 1e-6);
    // 800 by 450 keeps the clip's 16:9 shape.
    EXPECT_EQ(fullScreen.video->RectWidth(), 800);
    EXPECT_EQ(fullScreen.video->RectHeight(), 450);

    panel.Find("Video")->GetComponent<Button>()->Click();
    // No time is advanced here: in full screen a click shows the panel at once, unlike on the
    // marker's player.
    EXPECT_TRUE(panel.Find("ClickPanel")->ActiveSelf());
    panel.Find("ClickPanel/Minimize")->GetComponent<Button>()->Click();
    EXPECT_FALSE(panel.ActiveSelf());
    EXPECT_EQ(problems, std::vector<std::string>{});
}

// The control panels stay off the video until it is tapped, show for the controls' time (game
// time) after the tap is told from a double tap, and are not brought back by the marker being
// lost and found while they showed; the play symbol shows only while the user has paused.
TEST_F(ContentButtonTest, ThePlayersPanelsShowOnlyForTheirTimeAfterATap) {
    for (const char* name : {"PlayerKelvoHor", "PlayerKelvoVert"}) {
        SCOPED_TRACE(name);
        Element& player = NewPlayer(name);
        Element& video = *player.Find("Canvas/Video");
        auto& controls = *video.GetComponent<PlayPause2>();
        controls.videoPlayer->url = test::ClipPath("wide.mp4");
        controls.Play();
        ASSERT_TRUE(RunUntil([&] { return controls.videoPlayer->IsPlaying(); }));
        const char* panels[] = {"Canvas/ClickPanel", "Canvas/BarPanel", "Canvas/FullScreenPanel"};
        auto panelsShown = [&] {
            int shown = 0;
            // Adds a bool per panel, so the result runs from 0 to 3 and a partly shown set fails
            // both comparisons.
            for (const char* panel : panels) shown += Shown(player, panel);
            return shown;
        };
        engine().Advance(1);
        EXPECT_EQ(panelsShown(), 0) << "shown while nobody tapped";
        EXPECT_FALSE(Shown(player, "Canvas/PlayIcon"));

        // The time the tap counter waits for a second tap. Advancing by it plus 0.1 puts the test
        // just past the moment the panels appear.
        const float single = video.GetComponent<TapCounter>()->seconds;
        video.GetComponent<Button>()->Click();
        engine().Advance(single + 0.1);
        EXPECT_EQ(panelsShown(), 3);
        // The panels have been up for about 0.1, so this brings them to `time` - 0.1, still shown;
        // the next 0.2 brings them to `time` + 0.1, past their end.
        engine().Advance(controls.time - 0.2);
        EXPECT_EQ(panelsShown(), 3) << "hidden before their time";
        engine().Advance(0.2);
        EXPECT_EQ(panelsShown(), 0) << "still shown after their time";

        video.GetComponent<Button>()->Click();
        engine().Advance(single + 0.1);
        ASSERT_EQ(panelsShown(), 3);
        Target().SetActive(false);
        // A frame passes with the target off, so losing and finding the marker are two separate
        // events for the components.
        engine().RunFrame();
        Target().SetActive(true);
        engine().Advance(controls.time);
        EXPECT_EQ(panelsShown(), 0) << "a marker found again shows the panels with nobody tapping";

        video.GetComponent<Button>()->Click();
        engine().Advance(single + 0.1);
        player.Find("Canvas/ClickPanel/PlayPause")->GetComponent<Button>()->Click();
        engine().Advance(single + 0.1);
        EXPECT_TRUE(controls.isPaused);
        // Unlike the panels, the play symbol depends on the pause and not on the tap's timer.
        EXPECT_TRUE(Shown(player, "Canvas/PlayIcon"));
        player.Find("Canvas/ClickPanel/PlayPause")->GetComponent<Button>()->Click();
        engine().Advance(single + 0.1);
        EXPECT_FALSE(controls.isPaused);
        EXPECT_FALSE(Shown(player, "Canvas/PlayIcon"));
        target->Destroy();
        // Makes Target() create a new element for the next template instead of returning the
        // destroyed one.
        target = nullptr;
        engine().RunFrame();
    }
    EXPECT_EQ(problems, std::vector<std::string>{});
}

// One press per case on a fresh player; the cache file is v.mp4 in the data folder.
TEST_F(ContentButtonTest, APressPlaysTheCacheFileOrStreamsAndDownloads) {
    const std::string& video = server.Body();
    // `cached` is what lies in the cache file before the press, nullopt for no file. A file counts
    // as complete by its length against the server's: one byte short is fetched again, and so is a
    // whole file when the server gives no length to compare with.
    const struct {
        const char* what;
        std::optional<std::string> cached;
        Mode mode;
        bool fromCache;
    } cases[] = {
        {"complete cache file", video, Mode::Normal, true},
        {"nothing cached", std::nullopt, Mode::Normal, false},
        {"cache one byte short", video.substr(0, video.size() - 1), Mode::Normal, false},
        {"server without Content-Length", video, Mode::NoLength, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetMode(c.mode);
        // The case before leaves a whole v.mp4 behind, which would turn "nothing cached" into a
        // cache hit.
        Files::Delete(folder / "v.mp4");
        if (c.cached) {
            ASSERT_TRUE(Files::WriteAtomic(folder / "v.mp4", *c.cached));
        }
        Element& player = NewPlayer();
        DataTargetInput& button = NewButton(player, "v.mp4");
        // The server and its counters live through all the cases, so a case compares with the
        // count at its own start.
        const int getsBefore = server.Count("GET");

        button.PlayThisVideo();
        // The layout is checked with no frame in between: the press itself places the player and
        // fills the link button. The values are those set in NewButton.
        EXPECT_EQ(player.localPosition, (Vec3{0.1f, -0.2f, 0}));
        EXPECT_EQ(player.localScale, (Vec3{1, 0.5625f, 0}));
        EXPECT_TRUE(Shown(player, "Canvas2/Button"));
        EXPECT_EQ(player.Find("Canvas2/Button")->GetComponent<ButtonLink>()->link, "https://kelvo.example/shop");
        EXPECT_EQ(player.Find("Canvas2/Button")->Child(0)->GetComponent<Text>()->text, "В магазин");
        // The pressed button's picture carries its own texture, which marks it as selected.
        EXPECT_EQ(button.rawImage->texture, button.texture);

        const std::string cacheFile = (folder / "v.mp4").string();
        // Without a usable cache file the player must pass through the server's address first and
        // move to the file after the download.
        const std::string first = c.fromCache ? cacheFile : button.url;
        ASSERT_TRUE(RunUntil([&] { return VideoUrl(player) == first; }));
        if (c.fromCache) {
            EXPECT_FALSE(Shown(player, "Canvas/Logo"));
            // Gives a download that should not happen time to reach the server before the count is
            // compared.
            engine().Advance(1);
            EXPECT_EQ(server.Count("GET"), getsBefore);
        } else {
            ASSERT_TRUE(RunUntil([&] { return VideoUrl(player) == cacheFile; }));
            EXPECT_EQ(Files::ReadText(folder / "v.mp4"), video);
            EXPECT_FALSE(Shown(player, "Canvas/Logo"));
            EXPECT_FALSE(Shown(player, "Canvas/Download"));
            // Progress ends full even in the case where the server never told the length.
            EXPECT_EQ(player.Find("Canvas/Download")->GetComponent<Slider>()->Value(), 1.0f);
        }
        // The case's player goes with it: left playing, it would open the next case's cache file
        // again when its video loops, perhaps just as that case deletes it.
        button.GetElement().Destroy();
        player.Destroy();
        engine().RunFrame();
    }
    EXPECT_EQ(problems, std::vector<std::string>{});
}

// Two presses in a row on an entry not cached yet: both download, each through a temporary file
// of its own, and the file in place at the end is whole.
TEST_F(ContentButtonTest, TwoPressesInARowLeaveOneWholeCacheFile) {
    Element& player = NewPlayer();
    DataTargetInput& button = NewButton(player, "v.mp4");
    button.PlayThisVideo();
    // No frame runs between the presses, so the second comes before the first download can have
    // put its file in place.
    button.PlayThisVideo();
    // The count alone could be reached with bodies still on their way, so the wait also asks for
    // no request in flight.
    ASSERT_TRUE(RunUntil([&] { return server.Count("GET") == 2 && Http().InFlight() == 0; }));
    ASSERT_TRUE(RunUntil([&] { return VideoUrl(player) == (folder / "v.mp4").string(); }));
    engine().RunFrames(2);
    EXPECT_EQ(Files::ReadText(folder / "v.mp4"), server.Body());
    std::vector<std::string> names;
    // Matches by prefix, so a temporary file left beside the cache file under a longer name would
    // show up in the list.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("v.mp4")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"v.mp4"});
    EXPECT_EQ(problems, std::vector<std::string>{});
}

TEST_F(ContentButtonTest, APressLaysOutTheLinkButtonUnlessTransparent) {
    // A button needs both link and caption: with either missing it is hidden and both fields are
    // emptied, even the one that was given. A transparent entry leaves link, caption and position
    // as the earlier press set them.
    const struct {
        const char* what;
        bool transparent;
        std::string link, text;
        bool shown;
        std::string shownLink, shownText;
    } cases[] = {
        {"link without caption", false, "https://kelvo.example", "", false, "", ""},
        {"caption without link", false, "", "Купить", false, "", ""},
        {"transparent keeps the earlier state", true, "https://other.example", "Другое", true,
         "https://kelvo.example/shop", "В магазин"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Element& player = NewPlayer();
        DataTargetInput& earlier = NewButton(player, "a.mp4");
        // Gives the player a visible link button first, so that hiding it, or leaving it alone,
        // can be told apart from a fresh template.
        earlier.PlayThisVideo();
        DataTargetInput& button = NewButton(player, "b.mp4");
        button.transparent = c.transparent;
        button.buttonLink = c.link;
        button.buttonText = c.text;
        // Differs from the 0.1 of the earlier button, so the final position tells whose layout is
        // in force.
        button.positionX = 0.7f;
        button.PlayThisVideo();
        Element& link = *player.Find("Canvas2/Button");
        EXPECT_EQ(link.ActiveSelf(), c.shown);
        EXPECT_EQ(link.GetComponent<ButtonLink>()->link, c.shownLink);
        EXPECT_EQ(link.Child(0)->GetComponent<Text>()->text, c.shownText);
        EXPECT_EQ(player.localPosition.x, c.transparent ? 0.1f : 0.7f);
        // Only the pressed button shows as selected.
        EXPECT_FALSE(earlier.rawImage->texture);
        // The selection moves to the pressed button even when it is transparent and changes
        // nothing in the layout.
        EXPECT_TRUE(button.rawImage->texture);
        earlier.GetElement().Destroy();
        button.GetElement().Destroy();
        engine().RunFrame();
    }
}

// A name that gets no cache file streams the video, downloads nothing and writes nothing.
TEST_F(ContentButtonTest, AHostileNameStreamsWithoutACacheFile) {
    // Joined to the data folder, ".." is its parent and the other two are the folder itself, so
    // none of them can name a file inside it.
    for (const char* name : {"..", ".", ""}) {
        SCOPED_TRACE(name);
        Element& player = NewPlayer();
        DataTargetInput& button = NewButton(player, name);
        // NewButton built the address from the odd name; this one leads to the real clip, so
        // streaming can work.
        button.url = server.Url("v.mp4");
        button.PlayThisVideo();
        ASSERT_TRUE(RunUntil([&] { return VideoUrl(player) == button.url; }));
        // Streaming shows up as range requests and a cache download as a plain GET, which is how
        // the two are told apart here.
        ASSERT_TRUE(RunUntil([&] { return server.Count("RANGE") > 0; }));
        // Leaves time for an unwanted download to start or a file to appear before both are ruled
        // out.
        engine().Advance(1);
        EXPECT_EQ(server.Count("GET"), 0);
        EXPECT_TRUE(fs::is_empty(folder)) << fs::directory_iterator(folder)->path();
        button.GetElement().Destroy();
        engine().RunFrame();
    }
}

}  // namespace
}  // namespace kelvo
