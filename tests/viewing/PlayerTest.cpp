// The primary entry's marker player once the tracker has loaded the marker: its template, texture
// and placement, its video source (the cache file or the stream while it downloads), the content
// buttons that switch it, and how players of several markers and the full-screen panel meet.
#include <gtest/gtest.h>

#include "platform/ar/Pose.h"
#include "platform/media/VideoPlayer.h"
#include "platform/os/Files.h"
#include "platform/ui/Graphic.h"
#include "shell/LayoutHelpers.h"
#include "tests/viewing/TestClips.h"
#include "tests/viewing/VideoServer.h"
#include "tests/viewing/ViewingFixture.h"
#include "viewing/DataTargetInput.h"
#include "viewing/PlayPause.h"
#include "viewing/VideoCache.h"

namespace kelvo::test {
namespace {

// The result is one JSON object, and extra is pasted in raw after a comma. It must therefore hold
// at least one complete member, with no braces and no comma at either end.
std::string VideoEntry(const std::string& url, const std::string& extra = R"("scaleX":1,"scaleY":0.5625)") {
    return R"({"user_id":"3","url":")" + url + "\"," + extra + "}";
}

class ViewingPlayer : public ViewingFixture {
protected:
    // The player is taken to be the target's first child. Gives null while the marker has no
    // target or the target has no child yet.
    Element* PlayerOf(const std::string& uid) {
        Element* target = TargetObject(uid);
        return target && target->ChildCount() > 0 ? target->Child(0) : nullptr;
    }
    // Each step down to the component passes null on, so a wait can poll this before the player
    // exists.
    VideoPlayer* VideoOf(const std::string& uid) {
        Element* player = PlayerOf(uid);
        Element* video = player ? player->Find("Canvas/Video") : nullptr;
        return video ? video->GetComponent<VideoPlayer>() : nullptr;
    }
    // A real clip, for a loopback media server to serve.
    static std::string Clip() { return Files::ReadText(ClipPath("wide.mp4")).value_or(""); }
};

// Which template a primary video gets, the texture it draws into and its scale on the marker.
struct SetUpCase {
    // Becomes the suffix of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    // JSON members as VideoEntry takes them; the test appends the position members after a comma
    // of its own.
    std::string scales;
    const char* templateName;
    int textureWidth, textureHeight;
    Vec3 scale;
};
class SetUpTable : public ViewingPlayer, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(SetUpTable, PlayerTextureAndScale) {
    const auto& c = GetParam();
    StartViewing();
    // The position goes in with the scales. 0.25 and -0.5 are exact in binary, so the checks below
    // can compare them with plain equality.
    Recognize("m1", VideoEntry("http://127.0.0.1:1/v/a.mp4", c.scales + R"(,"positionX":0.25,"positionY":-0.5)"));
    Element* player = PlayerOf("m1");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->name, c.templateName);
    auto* picture = player->Find("Canvas/Video")->GetComponent<RawImage>();
    ASSERT_TRUE(picture && picture->texture);
    EXPECT_EQ(picture->texture->width, c.textureWidth);
    EXPECT_EQ(picture->texture->height, c.textureHeight);
    ASSERT_TRUE(VideoOf("m1"));
    // Compares the texture itself, not its size: the video must draw into the very texture the
    // picture shows.
    EXPECT_EQ(VideoOf("m1")->targetTexture, picture->texture);
    EXPECT_NEAR(player->localScale.x, c.scale.x, 1e-4f);
    EXPECT_NEAR(player->localScale.y, c.scale.y, 1e-4f);
    EXPECT_EQ(player->localScale.z, 0);
    EXPECT_EQ(player->localPosition.x, 0.25f);
    EXPECT_EQ(player->localPosition.y, -0.5f);
}

// The textures fit 600 pixels per unit of scale with the fraction dropped: 0.5625 gives 337 (from
// 337.5) and 0.8 gives 480. Zero and negative scales end at 1 pixel, while the player keeps them
// as they are. Portrait alone is rescaled to width 1, so its height becomes 1 / 0.5625 = 1.77778.
// Equal scales take the horizontal template.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SetUpTable,
    ::testing::Values(SetUpCase{"Landscape", R"("scaleX":1,"scaleY":0.5625)", "PlayerKelvoHor", 600, 337, {1, 0.5625f, 0}},
                      SetUpCase{"Portrait", R"("scaleX":0.5625,"scaleY":1)", "PlayerKelvoVert", 337, 600, {1, 1.77778f, 0}},
                      SetUpCase{"Square", R"("scaleX":0.8,"scaleY":0.8)", "PlayerKelvoHor", 480, 480, {0.8f, 0.8f, 0}},
                      SetUpCase{"Degenerate", R"("scaleX":0,"scaleY":-3)", "PlayerKelvoHor", 1, 1, {0, -3, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewingPlayer, TheLinkButtonShowsOnlyWithLinkAndText) {
    StartViewing();
    Recognize("m1", VideoEntry("http://127.0.0.1:1/v/a.mp4", R"("scaleX":1,"scaleY":0.5,"buttonLink":"https://kelvo.test/x","buttonText":"Купить")"));
    // The second marker has the text but no link, so its button must stay hidden.
    Recognize("m2", VideoEntry("http://127.0.0.1:1/v/b.mp4", R"("scaleX":1,"scaleY":0.5,"buttonText":"Купить")"));
    Element* link = PlayerOf("m1")->Find("Canvas2/Button");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->ActiveSelf());
    EXPECT_EQ(link->GetComponent<ButtonLink>()->link, "https://kelvo.test/x");
    EXPECT_EQ(link->Child(0)->GetComponent<Text>()->text, "Купить");
    EXPECT_FALSE(PlayerOf("m2")->Find("Canvas2/Button")->ActiveSelf());
}

// Where the loaded marker's video comes from, by what the cache holds.
struct SourceCase {
    const char* name;
    bool cached;
    std::size_t shortBy;  // bytes the cache file lacks
    // Picks the half of the test that applies: playing from the file with no download, or
    // streaming while the file is fetched.
    bool fromCache;
};
class SourceTable : public ViewingPlayer, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(SourceTable, CacheFileOrStreamWhileDownloading) {
    const auto& c = GetParam();
    VideoServer server(Clip());
    const auto cacheFile = DataFolder() / "a.mp4";
    if (c.cached) {
        // The file has to be in place before the marker is recognised. With shortBy 0 this writes
        // the whole body, with 1 all but its last byte.
        ASSERT_TRUE(Files::WriteAtomic(cacheFile, server.Body().substr(0, server.Body().size() - c.shortBy)));
    }
    StartViewing();
    Recognize("m1", VideoEntry(server.Url("a.mp4")));
    // The address stays empty until a source is chosen, which can take some frames.
    ASSERT_TRUE(RunUntil([&] { return VideoOf("m1") && !VideoOf("m1")->url.empty(); }));
    if (c.fromCache) {
        EXPECT_EQ(VideoOf("m1")->url, cacheFile.string());
        EXPECT_FALSE(PlayerOf("m1")->Find("Canvas/Logo")->ActiveSelf());
        EXPECT_FALSE(PlayerOf("m1")->Find("Canvas/Download")->ActiveSelf());
        // Extra frames give an unwanted download time to reach the server before the requests are
        // counted.
        GetEngine().RunFrames(30);
        EXPECT_EQ(server.Count("GET"), 0);
        return;
    }
    EXPECT_EQ(VideoOf("m1")->url, server.Url("a.mp4"));
    // dUrl is filled once the download is complete, so the file can be compared with the served
    // body right after. In the OneByteShort case this also shows that the short file was replaced.
    ASSERT_TRUE(RunUntil([&] { return !Controller("m1")->dUrl.empty(); })) << LogText();
    EXPECT_EQ(Controller("m1")->dUrl, cacheFile.string());
    EXPECT_EQ(Files::ReadText(cacheFile).value_or(""), server.Body());
    EXPECT_FALSE(PlayerOf("m1")->Find("Canvas/Download")->ActiveSelf());
}

// OneByteShort has a file and still streams: a cache file counts only when its size matches the
// server's.
INSTANTIATE_TEST_SUITE_P(Cache, SourceTable,
                         ::testing::Values(SourceCase{"Complete", true, 0, true}, SourceCase{"OneByteShort", true, 1, false},
                                           SourceCase{"Absent", false, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ViewingPlayer, AFurtherEntrySwitchesThePrimarysPlayer) {
    StartViewing();
    Recognize("m1", R"({"t":[)" + VideoEntry("http://127.0.0.1:1/v/a.mp4") + "," + VideoEntry("http://127.0.0.1:1/v/b.mp4") + "]}");
    EXPECT_EQ(PanelOutline("m1"), "user_3: a.mp4 b.mp4");
    Element* group = UsersPanel("m1")->Find("user_3");
    // Three children are the author's caption and two buttons, so index 2 is the button of b.mp4.
    ASSERT_TRUE(group && group->ChildCount() == 3);
    auto* further = group->Child(2)->GetComponent<DataTargetInput>();
    ASSERT_TRUE(further);
    EXPECT_EQ(further->quad.Get(), PlayerOf("m1"));
    EXPECT_EQ(further->nameTh, "b.mp4");
    EXPECT_EQ(further->url, "http://127.0.0.1:1/v/b.mp4");
    further->PlayThisVideo();
    // The new address may arrive some frames after the press, hence the wait.
    ASSERT_TRUE(RunUntil([&] { return VideoOf("m1")->url == "http://127.0.0.1:1/v/b.mp4"; }, 200));
    EXPECT_EQ(TargetObject("m1")->ChildCount(), 1u) << "a further entry never gets a player of its own";
}

TEST_F(ViewingPlayer, FindingASecondMarkerPausesTheFirst) {
    VideoServer server(Clip());
    StartViewing();
    Recognize("m1", VideoEntry(server.Url("a.mp4")));
    Recognize("m2", VideoEntry(server.Url("b.mp4")));
    kit->Track("m1", PoseFrom({0, 0, 1}, {0, 0, 0}));
    // The first video must be seen playing before the second marker is found, or the later check
    // that it stopped would prove nothing.
    ASSERT_TRUE(RunUntil([&] { return VideoOf("m1")->IsPlaying(); })) << LogText();
    kit->Track("m2", PoseFrom({0.5f, 0, 1}, {0, 0, 0}));
    ASSERT_TRUE(RunUntil([&] { return VideoOf("m2")->IsPlaying(); })) << LogText();
    // Nothing ended the tracking of m1, so its pause comes from the finding of m2 and not from a
    // loss.
    EXPECT_FALSE(VideoOf("m1")->IsPlaying());
    EXPECT_TRUE(UsersPanel("m2")->ActiveSelf());
}

// The size query of a cache file answers after the marker came into view: the video, left paused
// by the switch to the file, plays then, not only at the marker's next finding.
TEST_F(ViewingPlayer, AVideoWhoseSourceIsChosenWhileItsMarkerIsInViewPlays) {
    VideoServer server(Clip());
    const auto cacheFile = VideoCacheFile("a.mp4");
    ASSERT_TRUE(cacheFile && Files::WriteAtomic(*cacheFile, server.Body()));
    // Set before the client starts, so that the very first size query is already held back.
    server.SetMode(VideoServer::Mode::HoldHeads);
    StartViewing();
    Recognize("m1", VideoEntry(server.Url("a.mp4")));
    kit->Track("m1", PoseFrom({0, 0, 1}, {0, 0, 0}));
    // Waiting for both fixes the order under test: the marker is in view and the size has been
    // asked for, but not answered.
    ASSERT_TRUE(RunUntil([&] { return Controller("m1")->Tracked && server.Count("HEAD") == 1; })) << LogText();
    GetEngine().RunFrames(3);
    EXPECT_NE(VideoOf("m1")->url, cacheFile->string());  // no source chosen while the size is unknown
    server.Release();
    ASSERT_TRUE(RunUntil([&] { return VideoOf("m1")->url == cacheFile->string() && VideoOf("m1")->IsPlaying(); }))
        << LogText();
    // The cached file has the full size, so the answer to the size query is enough and nothing is
    // downloaded.
    EXPECT_EQ(server.Count("GET"), 0);
}

TEST_F(ViewingPlayer, AMarkerNotInViewHidesItsUsersPanelToo) {
    StartViewing();
    Recognize("m1", VideoEntry("http://127.0.0.1:1/v/a.mp4"));
    EXPECT_TRUE(UsersPanel("m1")->ActiveSelf());
    // The kit never tracks m1, so the panel that was active right after recognition must go within
    // these frames, along with the target.
    GetEngine().RunFrames(4);
    EXPECT_FALSE(TargetObject("m1")->ActiveSelf());
    EXPECT_FALSE(UsersPanel("m1")->ActiveSelf());
}

TEST_F(ViewingPlayer, WhileTheFullScreenPanelIsOpenFoundMarkersStayHidden) {
    WriteAccount("42", "500");
    StartViewing();
    // Term 1 marks an unpaid entry, which is shown only to its own author. The account written
    // above has the same id, 42; otherwise the entry would be skipped.
    Recognize("m1", R"({"user_id":"42","target_term":"1","url":"http://127.0.0.1:1/v/a.mp4","scaleX":1,"scaleY":0.5625})");
    GetEngine().RunFrames(4);
    // The full-screen panel is found by its place as the canvas's third child, so reordering those
    // children breaks this test.
    Element* panel = GetEngine().ActiveScene().FindWithTag("MainCanvas")->Child(2);
    ASSERT_TRUE(panel);
    // Opened before the marker is tracked, because the test is about a marker found while the
    // panel is already open.
    panel->SetActive(true);
    kit->Track("m1", PoseFrom({0, 0, 1}, {0, 0, 0}));
    GetEngine().RunFrames(2);
    EXPECT_FALSE(TargetObject("m1")->ActiveSelf());
    EXPECT_FALSE(UsersPanel("m1")->ActiveSelf());
    EXPECT_FALSE(ActiveAt("Canvas/SlaveCanvas/Hint"));
    EXPECT_TRUE(ActiveAt("Canvas/Pay/Button"));
}

}  // namespace
}  // namespace kelvo::test
