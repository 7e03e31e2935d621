// The video player on real generated clips: what prepare reports, the frame shown at a known
// time (colours, orientation, frame number), play, pause, seeks, the end and looping, and the
// failures of bad files.
#include <cmath>
#include <fstream>
#include <variant>

#include "platform/media/MediaInput.h"
#include "tests/media/MediaFixture.h"

namespace kelvo::test {
namespace {

using VideoPlayerTest = MediaTest;

// The largest difference in one colour channel, alpha left out: (10, 20, 30) against (12, 15, 30)
// gives 5.
int Distance(Rgba a, Rgba b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// Four bytes to a pixel, rows from the bottom up: in a texture 320 wide, (2, 1) starts at byte (1
// * 320 + 2) * 4 = 1288. The coordinates are not checked, so they must lie inside the texture.
Rgba PixelAt(const Texture& t, int x, int y) {
    const auto* p = &t.pixels[(static_cast<size_t>(y) * static_cast<size_t>(t.width) + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(VideoProperties, FromTheContainerAlone) {
    for (const auto& clip : generatedClips) {
        const auto read = ReadVideoProperties(Clip(clip.name).string());
        // The result holds either the properties or the reason for failing. The reason is fetched
        // in the failure message, which is evaluated when the assertion fails, and so when the
        // string is there.
        ASSERT_TRUE(std::holds_alternative<VideoInfo>(read)) << clip.name << ": " << std::get<std::string>(read);
        const auto& info = std::get<VideoInfo>(read);
        EXPECT_EQ(info.width, clip.options.width) << clip.name;
        EXPECT_EQ(info.height, clip.options.height) << clip.name;
        // Rounding makes a whole number of the product, which floating point may leave just beside
        // it: 2 s at 30 frames a second must count 60.
        EXPECT_EQ(info.frameCount, std::llround(clip.options.seconds * clip.options.frameRate)) << clip.name;
        EXPECT_DOUBLE_EQ(info.frameRate, clip.options.frameRate) << clip.name;
        EXPECT_EQ(info.rotation, clip.options.rotation) << clip.name;
        EXPECT_EQ(info.hasAudio, clip.options.sampleRate > 0) << clip.name;
    }
}

TEST(VideoProperties, EveryQuarterTurnRoundTrips) {
    for (const int rotation : {0, 90, 180, 270}) {
        const auto path = ClipFolder() / ("turn" + std::to_string(rotation) + ".mp4");
        // WriteTestClip gives something that tests true when it fails, hence ASSERT_FALSE. A
        // sample rate of 0 leaves the sound out.
        ASSERT_FALSE(WriteTestClip(path, {.width = 64, .height = 48, .seconds = 0.2, .rotation = rotation,
                                          .sampleRate = 0}));
        const auto read = ReadVideoProperties(path.string());
        ASSERT_TRUE(std::holds_alternative<VideoInfo>(read));
        EXPECT_EQ(std::get<VideoInfo>(read).rotation, rotation);
    }
}

// The switch lies at 45 degrees: 44.9 goes to 0 and 45.1 to 90. Results stay among 0, 90, 180 and
// 270, so 359 rounds up to a full turn and becomes 0, -90 becomes 270, and 450 loses a full turn
// to give 90. Values that are not finite count as no turn.
TEST(VideoProperties, RotationsRoundToTheNearestQuarterTurn) {
    const std::pair<double, int> cases[] = {{0, 0},     {44.9, 0},   {45.1, 90},  {89.6, 90},   {-90, 270},
                                            {180, 180}, {-180, 180}, {270.2, 270}, {359, 0},    {450, 90},
                                            {-1, 0},    {NAN, 0},    {INFINITY, 0}};
    for (const auto& [degrees, expected] : cases) EXPECT_EQ(NearestQuarterTurn(degrees), expected) << degrees;
}

TEST_F(VideoPlayerTest, PrepareReportsTheClip) {
    for (const auto& clip : generatedClips) {
        VideoPlayer& player = NewPlayer(Clip(clip.name).string());
        auto& image = player.GetElement().AddComponent<RawImage>();
        player.targetImage = Ref<RawImage>(&image);
        player.Prepare();
        EXPECT_FALSE(player.IsPrepared());  // the worker opens it; the frame goes on
        ASSERT_TRUE(WaitPrepared(player)) << clip.name;
        // Width and Height are those the clip was written with, whatever its rotation; the turn is
        // told by Rotation alone.
        EXPECT_EQ(player.Width(), clip.options.width);
        EXPECT_EQ(player.Height(), clip.options.height);
        EXPECT_EQ(player.FrameCount(), std::llround(clip.options.seconds * clip.options.frameRate));
        EXPECT_DOUBLE_EQ(player.FrameRate(), clip.options.frameRate);
        EXPECT_NEAR(player.Length(), clip.options.seconds, 1e-9);
        EXPECT_EQ(player.Rotation(), clip.options.rotation);
        EXPECT_FALSE(player.IsPlaying());
        // Without a target the player makes one of the video's size, shown in its raw image,
        // with the first frame in it.
        ASSERT_TRUE(player.targetTexture);
        EXPECT_EQ(image.texture, player.targetTexture);
        EXPECT_EQ(player.targetTexture->width, clip.options.width);
        EXPECT_EQ(ShownIndex(player), 0) << clip.name;
        player.GetElement().Destroy();
    }
    EXPECT_TRUE(errors.empty());
}

// The frame at 1 s of the 30 fps clip is frame 30, its quadrants in their colours, bottom row
// first; a file:// URL plays like the path. A target of another size gets the picture scaled.
TEST_F(VideoPlayerTest, FrameAtAKnownTimeHasTheKnownPicture) {
    struct Case {
        std::string url;
        int targetWidth, targetHeight;
    };
    const std::string path = Clip("landscape.mp4").string();
    const Case cases[] = {{path, 0, 0}, {"file://" + path, 0, 0}, {path, 100, 100}};
    for (const Case& c : cases) {
        VideoPlayer& player = NewPlayer(c.url);
        // A width of 0 leaves the target unset, so the player makes its own. The 100 x 100 target
        // squeezes the 4:3 picture into a square, and the checks below find the quadrants by
        // fractions of the size, so they hold for it too.
        if (c.targetWidth) player.targetTexture = std::make_shared<RenderTexture>(c.targetWidth, c.targetHeight);
        player.Prepare();
        ASSERT_TRUE(WaitPrepared(player)) << c.url;
        // Read once the first frame is in the texture, so a higher revision later can be put down
        // to the seek.
        const auto revision = player.targetTexture->revision;
        player.SetTime(1.0);
        // The clock takes the new position at once, while the picture follows when its frame is
        // decoded; hence the wait after this check.
        EXPECT_DOUBLE_EQ(player.Time(), 1.0);
        ASSERT_TRUE(WaitShown(player, 1.0)) << c.url;
        EXPECT_GT(player.targetTexture->revision, revision);
        const Texture& t = *player.targetTexture;
        EXPECT_EQ(ShownIndex(player), 30);
        const int w = t.width, h = t.height;
        // Each point lies in the middle of its half across and well away from the seams: (80, 30)
        // at the bottom left of 320 x 240, (25, 12) in the square target. The margin of 24 per
        // channel leaves room for lossy coding and scaling.
        EXPECT_LT(Distance(PixelAt(t, w / 4, h / 8), testclip::bottomLeft), 24);
        EXPECT_LT(Distance(PixelAt(t, 3 * w / 4, h / 8), testclip::bottomRight), 24);
        EXPECT_LT(Distance(PixelAt(t, w / 4, 7 * h / 8), testclip::topLeft), 24);
        EXPECT_LT(Distance(PixelAt(t, 3 * w / 4, 7 * h / 8), testclip::topRight), 24);
        EXPECT_EQ(PixelAt(t, w / 2, h / 2).a, 255);
        player.GetElement().Destroy();
    }
}

TEST_F(VideoPlayerTest, PlayPauseAndSeekWhilePaused) {
    VideoPlayer& player = NewPlayer(Clip("landscape.mp4").string());
    player.Play();
    ASSERT_TRUE(WaitPrepared(player));
    EXPECT_TRUE(player.IsPlaying());
    engine.Advance(0.5);
    EXPECT_NEAR(player.Time(), 0.5, 0.02);
    player.Pause();
    EXPECT_TRUE(player.IsPaused());
    EXPECT_FALSE(player.IsPlaying());
    const double pausedAt = player.Time();
    // The start of the frame that covers the pause: 0.51 s is 15.3 frames, so frame 15, at 0.5 s.
    // The added 1e-6 keeps a product such as 14.9999999 from falling back to frame 14.
    ASSERT_TRUE(WaitShown(player, std::floor(pausedAt * 30 + 1e-6) / 30));
    engine.Advance(0.5);
    EXPECT_DOUBLE_EQ(player.Time(), pausedAt);

    // A seek while paused shows the new frame and stays paused.
    player.SetTime(1.5);
    ASSERT_TRUE(WaitShown(player, 1.5));
    EXPECT_EQ(ShownIndex(player), 45);
    EXPECT_TRUE(player.IsPaused());
    EXPECT_DOUBLE_EQ(player.Time(), 1.5);

    // Seeking backwards lands on the frame before the key frame's successor, exactly.
    player.SetTime(0.72);
    // 0.72 s is 21.6 frames into the clip, so the picture is frame 21, which starts at 0.7 s. The
    // player's clock is not pulled back to that start, as the next check shows.
    ASSERT_TRUE(WaitShown(player, 21.0 / 30));
    EXPECT_EQ(ShownIndex(player), 21);

    player.Play();
    engine.Advance(0.2);
    // Play goes on from the sought time, 0.72 + 0.2 = 0.92, and not from the start of the frame
    // shown.
    EXPECT_NEAR(player.Time(), 0.92, 0.02);
    EXPECT_TRUE(player.IsPlaying());
}

// Moving a player to another video and resuming at a position: pause, new URL, seek, play.
TEST_F(VideoPlayerTest, PositionSetAfterANewUrlHoldsOnTheNewVideo) {
    VideoPlayer& player = NewPlayer(Clip("landscape.mp4").string());
    player.Play();
    ASSERT_TRUE(WaitPrepared(player));
    engine.Advance(0.3);
    player.Pause();
    player.url = Clip("silent25.mp4").string();
    // The new video is not open yet at this point, so the position has to be held until it is.
    // Play must neither return to the old video nor start the new one from 0.
    player.SetTime(0.6);
    player.Play();
    ASSERT_TRUE(WaitPrepared(player));
    // Tells the two videos apart: had the wait been met by the old one still prepared, the rate
    // would be 30.
    EXPECT_EQ(player.FrameRate(), 25);
    EXPECT_NEAR(player.Time(), 0.6, 0.02);
    player.Pause();
    ASSERT_TRUE(WaitShown(player, std::floor(player.Time() * 25 + 1e-6) / 25));
    // The same frame arithmetic at 25 frames a second: 0.6 s is frame 15, and a little time played
    // before the pause may move it on.
    EXPECT_EQ(ShownIndex(player), std::llround(std::floor(player.Time() * 25 + 1e-6)));
}

// A player woken from a template before its URL is set (as a list row's is) plays once the URL
// arrives; a new URL while it plays switches to that video, while it is paused waits for Play.
TEST_F(VideoPlayerTest, PlayOnAwakeWaitsForItsUrlAndANewUrlSwitches) {
    Element& element = engine.ActiveScene().CreateRoot("row video");
    // Inactive while it is set up, so that waking comes after playOnAwake and the error handler
    // are in place.
    element.SetActive(false);
    auto& player = element.AddComponent<VideoPlayer>();
    player.playOnAwake = true;
    player.errorReceived = [this](const std::string& reason) { reported.push_back(reason); };
    element.SetActive(true);
    engine.Advance(0.2);
    // An empty URL at waking means waiting, without an error. An explicit Play on an empty URL
    // does report one, as BadInputFailsCleanly checks.
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(reported.empty());

    player.url = Clip("landscape.mp4").string();
    ASSERT_TRUE(WaitPrepared(player));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.Width(), 320);
    engine.Advance(0.3);
    EXPECT_NEAR(player.Time(), 0.3, 0.05);

    // Being prepared does not tell which video is open, because the old one may still be prepared
    // just after the change. The width of 176 belongs to the silent clip.
    const auto isSilentClip = [&] { return player.IsPrepared() && player.Width() == 176; };
    player.url = Clip("silent25.mp4").string();
    ASSERT_TRUE(engine.RunUntilWithin(isSilentClip, 20));
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(player.FrameRate(), 25);
    // The new video starts from its beginning instead of taking over the position of at least
    // about 0.3 s reached in the old one.
    EXPECT_LT(player.Time(), 0.3);

    player.Pause();
    player.url = Clip("portrait.mp4").string();
    // Time passes here so that a switch made by mistake while paused would have a chance to show.
    engine.Advance(0.2);
    EXPECT_TRUE(isSilentClip());
    EXPECT_TRUE(player.IsPaused());
    player.Play();
    ASSERT_TRUE(WaitPrepared(player));
    EXPECT_EQ(player.Width(), 240);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_TRUE(errors.empty());
}

TEST_F(VideoPlayerTest, EndEventAndLooping) {
    for (const bool looping : {false, true}) {
        VideoPlayer& player = NewPlayer(Clip("portrait.mp4").string());
        player.isLooping = looping;
        int ends = 0;
        player.endReached = [&] { ++ends; };
        player.Play();
        ASSERT_TRUE(WaitPrepared(player));
        ASSERT_TRUE(engine.RunUntilWithin([&] { return ends > 0; }, 20)) << looping;
        // One end for one pass. With looping on, the player is playing again by the time the event
        // is seen, with its clock back near 0.
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(player.IsPlaying(), looping);
        if (looping) {
            EXPECT_LT(player.Time(), 0.1);
            engine.Advance(0.3);
            EXPECT_NEAR(player.Time(), 0.3, 0.05);
        } else {
            // Without looping the clock rests exactly on the length, and the last of the 30
            // frames, index 29, stays in the picture. Further frames of the engine must not raise
            // the event again.
            EXPECT_DOUBLE_EQ(player.Time(), player.Length());
            EXPECT_EQ(ShownIndex(player), 29);
            engine.Advance(0.3);
            EXPECT_EQ(ends, 1);
        }
        // The handler refers to this round's counter, so the player has to go before the counter
        // does.
        player.GetElement().Destroy();
    }
}

TEST_F(VideoPlayerTest, SeekBeyondTheEndLandsOnTheEnd) {
    VideoPlayer& player = NewPlayer(Clip("silent25.mp4").string());
    player.Prepare();
    ASSERT_TRUE(WaitPrepared(player));
    player.SetTime(99);
    EXPECT_DOUBLE_EQ(player.Time(), player.Length());
    // The wait is for the frame's number, because the last frame starts before the length: frame
    // 29 at 25 frames a second starts at 1.16 s.
    ASSERT_TRUE(engine.RunUntilWithin([&] { return ShownIndex(player) == 29; }, 20))
        << player.ShownFrameTime() << " " << ShownIndex(player).value_or(-1);
}

// Bad files fail with the error event and one log line each, never prepared, and the frames
// keep running meanwhile.
TEST_F(VideoPlayerTest, BadInputFailsCleanly) {
    const auto folder = ClipFolder();
    // The writing streams are temporaries, closed at the end of their statements, so the files are
    // complete before a player opens them.
    std::ofstream(folder / "notes.mp4") << "these are not the frames you are looking for\n";
    std::ofstream(folder / "empty.mp4");
    {
        std::ifstream whole(Clip("landscape.mp4"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        std::ofstream(folder / "truncated.mp4", std::ios::binary).write(bytes.data(), bytes.size() / 2);
        std::ofstream(folder / "headless.mp4", std::ios::binary).write(bytes.data(), 200);
    }
    const std::pair<std::string, std::string> cases[] = {
        {(folder / "notes.mp4").string(), "Invalid data"},
        {(folder / "empty.mp4").string(), "Invalid data"},
        {(folder / "missing.mp4").string(), "No such file"},
        {(folder / "truncated.mp4").string(), "ends early"},
        {(folder / "headless.mp4").string(), "no video stream"},
        {"ftp://example.com/a.mp4", "unsupported address"},
        {"", "unsupported address"},
    };
    for (const auto& [url, reason] : cases) {
        // Both lists belong to the fixture and are shared by the cases; without clearing, the wait
        // below would be met by the previous failure.
        errors.clear();
        reported.clear();
        VideoPlayer& player = NewPlayer(url);
        player.Play();
        const auto frames = engine.GetClock().FrameCount();
        ASSERT_TRUE(engine.RunUntilWithin([&] { return !reported.empty(); }, 20)) << url;
        // The count was taken after Play, so a higher one shows that the engine ran frames between
        // the request and the failure.
        EXPECT_GT(engine.GetClock().FrameCount(), frames);
        EXPECT_FALSE(player.IsPrepared()) << url;
        EXPECT_FALSE(player.IsPlaying()) << url;
        ASSERT_EQ(errors.size(), 1u) << url;
        EXPECT_NE(errors[0].find("VideoPlayer: cannot play"), std::string::npos) << errors[0];
        // The log line must carry the same reason as the event, so the two cannot tell different
        // stories.
        EXPECT_NE(errors[0].find(reported[0]), std::string::npos) << errors[0];
        EXPECT_NE(reported[0].find(reason), std::string::npos) << reported[0];
        player.GetElement().Destroy();
    }
}

}  // namespace
}  // namespace kelvo::test

namespace kelvo::test {
namespace {

// Camera-shot AVI files from Debian's opencv-doc, in three older codecs: one whose packets carry
// no presentation times (frames timed by decode order), one with dropped frames (fewer packets
// than its header's frame count).
TEST_F(VideoPlayerTest, RealCameraFilesPlayToTheirEnd) {
    struct Case {
        const char* file;
        int width, height;
        std::int64_t frameCount;
    };
    const Case cases[] = {
        {"vtest.avi", 768, 576, 795},
        {"Megamind.avi", 720, 528, 270},
        {"tree.avi", 320, 240, 444},
    };
    for (const Case& c : cases) {
        VideoPlayer& player = NewPlayer(std::string("/usr/share/doc/opencv-doc/examples/data/") + c.file);
        int ends = 0;
        player.endReached = [&] { ++ends; };
        player.Prepare();
        ASSERT_TRUE(WaitPrepared(player)) << c.file << " (opencv-doc installed by scripts/setup?)";
        EXPECT_EQ(player.Width(), c.width) << c.file;
        EXPECT_EQ(player.Height(), c.height) << c.file;
        EXPECT_EQ(player.FrameCount(), c.frameCount) << c.file;
        // Starting a second before the end spares playing whole films, and makes the player seek
        // in these formats as well.
        player.SetTime(player.Length() - 1);
        player.Play();
        // An error ends the wait too, so a failure shows its reason below instead of running into
        // the time limit.
        ASSERT_TRUE(engine.RunUntilWithin([&] { return ends > 0 || !reported.empty(); }, 20)) << c.file;
        EXPECT_EQ(ends, 1) << c.file;
        EXPECT_TRUE(reported.empty()) << c.file << ": " << (reported.empty() ? "" : reported[0]);
        // The end event could come from the clock alone. A frame from the last second shows that
        // pictures were decoded after the seek.
        EXPECT_GT(player.ShownFrameTime(), player.Length() - 1) << c.file;
        player.GetElement().Destroy();
    }
}

}  // namespace
}  // namespace kelvo::test
