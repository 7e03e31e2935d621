// The on-screen log console.
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "shell/Console.h"

namespace kelvo {
namespace {

// The console output switch belongs to Log, not to the fixture, so TearDown turns it back on for
// tests that run later.
struct ConsoleTest : ::testing::Test {
    // The height is odd on purpose of the half-screen check: 1921 / 2 in whole numbers is the 960
    // expected there.
    Engine engine{{.screenWidth = 1080, .screenHeight = 1921}};
    void SetUp() override { Log::SetConsoleOutput(false); }
    void TearDown() override { Log::SetConsoleOutput(true); }
};

TEST_F(ConsoleTest, ShowsEachMessageWithItsLevelAndOnlyWhileEnabled) {
    Log::Info("before the console");
    // Messages count from here on, so "before the console" is missing from the expected output. No
    // frame runs in this test: a message logged on the frame thread is in `output` as soon as the
    // call returns.
    auto& console = engine.ActiveScene().CreateRoot("Console").AddComponent<Console>();
    Log::Error("Error on sending the score: Couldn't connect to server");
    Log::Write(LogLevel::Exception, "boom", "at Routine()\n");
    console.SetEnabled(false);
    Log::Warning("missed");
    console.SetEnabled(true);
    Log::Write(LogLevel::Assert, "checked");
    EXPECT_EQ(console.output,
              "Error: Error on sending the score: Couldn't connect to server\nException: boom\nAssert: checked\n");
    EXPECT_EQ(console.stack, "at Routine()\n");
}

TEST_F(ConsoleTest, DrawsOverTheTopHalfScrolledToTheNewestLine) {
    auto& console = engine.ActiveScene().CreateRoot("Console").AddComponent<Console>();
    engine.RunFrame();
    // Resets the scroll after the first frame, so a position above zero below must come from the
    // new messages.
    console.scroll = {0, 0};
    for (int i = 0; i < 100; ++i) Log::Info("line " + std::to_string(i));
    engine.RunFrame();
    EXPECT_EQ(engine.GetScreen().sleepTimeout, SleepTimeout::NeverSleep);
    const auto& cmds = engine.GetDrawList().Commands();
    ASSERT_GE(cmds.size(), 6u);
    EXPECT_EQ(cmds[0].kind, DrawCommand::Kind::BeginArea);
    EXPECT_EQ(cmds[0].depth, -10000);
    EXPECT_FLOAT_EQ(cmds[0].rect.y, 5);
    EXPECT_FLOAT_EQ(cmds[0].rect.width, 1080);
    EXPECT_FLOAT_EQ(cmds[0].rect.height, 960);
    ASSERT_EQ(cmds[1].kind, DrawCommand::Kind::BeginScrollView);
    // The view shows its bottom: scrolled by the content's height less the view's.
    EXPECT_GT(cmds[1].scroll.y, 0);
    // Rules out a huge "to the end" value reaching the draw list without being clamped to the
    // content.
    EXPECT_LT(cmds[1].scroll.y, 1e9f);
    // The text still begins with the oldest line; scrolling moves the view and drops nothing.
    EXPECT_EQ(cmds[2].text.substr(0, 11), "Log: line 0");
}

TEST_F(ConsoleTest, ADragScrollsBackUntilTheNextMessageShowsTheNewestLineAgain) {
    auto& console = engine.ActiveScene().CreateRoot("Console").AddComponent<Console>();
    for (int i = 0; i < 100; ++i) Log::Info("line " + std::to_string(i));
    engine.RunFrame();
    auto shown = [&] { return engine.GetDrawList().Commands().at(1).scroll.y; };
    // 101 lines of output and the empty stack in a view 960 high.
    const float bottom = 102 * DrawList::lineHeight - 960;
    // The trailing newline of the 100th message opens the 101st line, and the empty stack takes
    // one more, hence 102 line heights less the view's 960.
    ASSERT_FLOAT_EQ(shown(), bottom);
    // Touch input runs from the bottom left of the screen, 1921 high.
    auto touch = [&](float topY, TouchPhase phase) {
        engine.GetInput().QueueTouch({0, {500, 1921 - topY}, phase});
        engine.RunFrame();
    };
    // A finger moving down from 200 to 500 pulls the content with it, so the scroll falls by 300.
    touch(200, TouchPhase::Began);
    touch(500, TouchPhase::Moved);
    touch(500, TouchPhase::Ended);
    EXPECT_FLOAT_EQ(console.scroll.y, bottom - 300) << "the dragged position is kept";
    engine.RunFrame();
    EXPECT_FLOAT_EQ(shown(), bottom - 300);
    Log::Info("newest");
    engine.RunFrame();
    // One message more makes 103 lines, so the bottom lies one line height lower.
    EXPECT_FLOAT_EQ(shown(), bottom + DrawList::lineHeight);
}

TEST_F(ConsoleTest, MessagesFromWorkerThreadsArriveOnTheFrameThread) {
    auto& console = engine.ActiveScene().CreateRoot("Console").AddComponent<Console>();
    std::thread([] { Log::Info("from a worker"); }).join();
    // The join proves the message was already logged; the empty output shows that it waits for the
    // frame.
    EXPECT_EQ(console.output, "");
    engine.RunFrame();
    EXPECT_EQ(console.output, "Log: from a worker\n");
}

}  // namespace
}  // namespace kelvo
