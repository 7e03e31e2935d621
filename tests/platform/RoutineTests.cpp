// The frame semantics every component relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace kelvo {
namespace {

// Checks when coroutines started on a component resume, by recording steps, frame numbers or clock
// times. The fixture supplies an engine with one element and one Recorder, which the tests use to
// start routines and to read the current engine's frame count. A routine's body runs inside
// StartRoutine up to the first wait that really suspends it, and the rest runs while the test
// drives frames. Cases that need another frame time or a fresh tree build their own engine.
class Recorder : public Component {
public:
    std::vector<std::string> events;
    std::int64_t Frame() const { return Engine::Current()->GetClock().FrameCount(); }
};

struct RoutineTest : ::testing::Test {
    Engine engine;
    // Members initialise in declaration order: the engine must come before the element, and the
    // element before its component.
    Element& element = engine.ActiveScene().CreateRoot("Holder");
    Recorder& rec = element.AddComponent<Recorder>();
};

TEST_F(RoutineTest, RunsAtOnceUpToItsFirstWait) {
    bool before = false, after = false;
    auto r = [&]() -> Routine {
        before = true;
        co_await NextFrame();
        after = true;
    };
    rec.StartRoutine(r());
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    engine.RunFrame();
    EXPECT_TRUE(after);
}

TEST_F(RoutineTest, FrameAndZeroWaitsResumeInTheNextFrameNeverTheSame) {
    // Brings the frame count to 1, so the part that runs at once records 1 and the two waits
    // record 2 and 3.
    engine.RunFrame();
    std::vector<std::int64_t> frames;
    auto r = [&]() -> Routine {
        frames.push_back(rec.Frame());
        co_await NextFrame();
        frames.push_back(rec.Frame());
        // A wait of zero seconds still gives up the rest of the frame.
        co_await WaitSeconds(0);
        frames.push_back(rec.Frame());
    };
    // Started between frames 1 and 2.
    rec.StartRoutine(r());
    engine.RunFrames(3);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{1, 2, 3}));
}

// A routine started from Start or Update runs to its first wait at once; its one-frame wait then
// ends in the next frame, never later in the frame that started it.
class StartsFromCallbacks : public Component {
public:
    std::vector<std::pair<std::string, std::int64_t>> events;
    bool startedFromUpdate = false;

    void Start() override { StartRoutine(Waiter("start")); }
    void Update() override {
        if (startedFromUpdate) return;
        // Set before starting, so the updates of frames 2 and 3 do not start more routines.
        startedFromUpdate = true;
        StartRoutine(Waiter("update"));
    }

private:
    std::int64_t Frame() const { return Engine::Current()->GetClock().FrameCount(); }
    // The text is taken by value: a coroutine copies its parameters into its frame, so it is still
    // valid after the wait, when the caller's temporary is gone.
    Routine Waiter(std::string from) {
        events.emplace_back(from + " began", Frame());
        co_await NextFrame();
        events.emplace_back(from + " resumed", Frame());
    }
};

TEST_F(RoutineTest, RoutinesStartedInStartOrUpdateResumeInTheNextFrame) {
    auto& component = element.AddComponent<StartsFromCallbacks>();
    engine.RunFrames(3);
    using Event = std::pair<std::string, std::int64_t>;
    // Start and Update both run in frame 1, so a resume within the same frame would show up here
    // as a 1.
    const std::vector<Event> expected{{"start began", 1}, {"update began", 1}, {"start resumed", 2},
                                      {"update resumed", 2}};
    EXPECT_EQ(component.events, expected);
}

TEST_F(RoutineTest, TimedWaitEndsOnTheFirstFrameAtOrAfterItsTime) {
    struct Case {
        double frameTime, wait;
    };
    // With frames of 0.3 s a wait of 2 s ends after seven frames, at 2.1 s, since six reach only
    // 1.8 s. With 0.5 s it ends exactly on the fourth, and a wait shorter than a frame takes one
    // frame.
    for (Case c : {Case{1.0 / 60, 2.0}, Case{0.3, 2.0}, Case{0.5, 2.0}, Case{1.0 / 30, 0.01}}) {
        Engine e({.frameTime = c.frameTime});
        auto& holder = e.ActiveScene().CreateRoot("H").AddComponent<Recorder>();
        e.RunFrame();
        // The value -1 means not resumed yet; RunUntil below stops once it turns non-negative.
        double start = e.GetClock().Time(), resumedAt = -1;
        auto r = [&]() -> Routine {
            co_await WaitSeconds(c.wait);
            resumedAt = e.GetClock().Time();
        };
        holder.StartRoutine(r());
        e.RunUntil([&] { return resumedAt >= 0; }, 1000);
        EXPECT_GE(resumedAt - start, c.wait - 1e-9) << c.frameTime;
        // Takes one frame off the elapsed time: the wait must not have been over a frame earlier.
        // For 0.3 s frames, 2.1 - 0.3 = 1.8 passes, while resuming at 2.4 s would give 2.1 and
        // fail. The small tolerance absorbs rounding in summed frame times.
        EXPECT_LT(resumedAt - start - c.frameTime, c.wait - 1e-9) << "resumed a frame late at " << c.frameTime;
    }
}

TEST_F(RoutineTest, WaitWhileTestsBeforeWaiting) {
    int phase = 0;
    bool busy = false;
    auto r = [&]() -> Routine {
        co_await WaitWhile([&] { return busy; });  // false: no wait at all
        phase = 1;
        busy = true;
        co_await WaitWhile([&] { return busy; });
        phase = 2;
    };
    rec.StartRoutine(r());
    // No frame has run: the first wait let the routine straight through, and the second holds it
    // because busy was set in between.
    EXPECT_EQ(phase, 1);
    engine.RunFrames(3);
    EXPECT_EQ(phase, 1);
    busy = false;
    engine.RunFrame();
    EXPECT_EQ(phase, 2);
}

TEST_F(RoutineTest, NestedRoutinesContinueTheCallerWhenTheyEnd) {
    std::vector<std::string> steps;
    auto inner = [&]() -> Routine {
        steps.push_back("inner start");
        co_await NextFrame();
        steps.push_back("inner end");
    };
    auto outer = [&]() -> Routine {
        steps.push_back("outer start");
        co_await inner();
        steps.push_back("outer end");
    };
    rec.StartRoutine(outer());
    // Awaiting the inner routine starts it at once, so both start steps are logged before any
    // frame.
    EXPECT_EQ(steps.size(), 2u);
    engine.RunFrame();
    // One frame ends the inner routine and also continues the outer one; the hand-over costs no
    // extra frame.
    EXPECT_EQ(steps, (std::vector<std::string>{"outer start", "inner start", "inner end", "outer end"}));
}

TEST_F(RoutineTest, ManyRoutinesFinishInAnyOrder) {
    std::vector<int> finished;
    // The closure must outlive its routines: they read its captures.
    auto r = [&finished](int index) -> Routine {
        co_await WaitSeconds(0.1 * (5 - index));
        finished.push_back(index);
    };
    // Each routine keeps its own copy of the index. The waits are 0.5, 0.4, 0.3, 0.2 and 0.1 s for
    // indexes 0 to 4, so they finish in reverse order of starting.
    for (int i = 0; i < 5; ++i) rec.StartRoutine(r(i));
    engine.Advance(1.0);
    EXPECT_EQ(finished, (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(engine.RoutineCount(), 0u);
}

TEST_F(RoutineTest, RoutinesEndWithTheirElement) {
    // A destroy takes effect at the end of the next frame, so that frame still runs the routine.
    struct Case {
        const char* how;
        void (*end)(Element&);
        int ticks;
    };
    for (Case c : {Case{"destroyed", [](Element& e) { e.Destroy(); }, 4},
                   Case{"deactivated", [](Element& e) { e.SetActive(false); }, 3},
                   Case{"parent deactivated", [](Element& e) { e.Parent()->SetActive(false); }, 3}}) {
        Engine e;
        Element& parent = e.ActiveScene().CreateRoot("Parent");
        Element& child = parent.CreateChild("Child");
        auto& owner = child.AddComponent<Recorder>();
        int ticks = 0;
        bool destroyedLocal = false;
        // Lives in the coroutine's frame. The loop below never ends, so the destructor can run
        // only when that frame is destroyed, which is how the test sees its release.
        struct Flag {
            bool* f;
            ~Flag() { *f = true; }
        };
        auto r = [&]() -> Routine {
            Flag flag{&destroyedLocal};
            for (;;) {
                ++ticks;
                co_await NextFrame();
            }
        };
        owner.StartRoutine(r());
        // One tick comes from starting and two from these frames, making three. Deactivation stops
        // there, while a destroyed element gets a fourth.
        e.RunFrames(2);
        c.end(child);
        e.RunFrames(3);
        EXPECT_EQ(ticks, c.ticks) << c.how;
        EXPECT_TRUE(destroyedLocal) << c.how << ": the routine's frame was not released";
        EXPECT_EQ(e.RoutineCount(), 0u) << c.how;
    }
}

TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnElementStopsThere) {
    int after = 0;
    auto r = [&]() -> Routine {
        co_await NextFrame();
        // Control returns to the body after this call, so the wait that follows is where the
        // routine stops for good.
        element.SetActive(false);
        co_await NextFrame();
        ++after;
    };
    rec.StartRoutine(r());
    engine.RunFrames(4);
    EXPECT_EQ(after, 0);
}

TEST_F(RoutineTest, WaitForEndsWhenTheOperationIsDone) {
    struct Operation {
        bool done = false;
        bool IsDone() const { return done; }
    };
    auto op = std::make_shared<Operation>();
    bool resumed = false;
    auto r = [&]() -> Routine {
        co_await WaitFor(op);
        resumed = true;
    };
    rec.StartRoutine(r());
    engine.RunFrames(2);
    EXPECT_FALSE(resumed);
    // Setting the flag does not resume the routine by itself; that takes the next frame.
    op->done = true;
    engine.RunFrame();
    EXPECT_TRUE(resumed);
}

TEST_F(RoutineTest, ExceptionEndsTheRoutineAndIsLogged) {
    std::vector<std::string> logged;
    Log::SetConsoleOutput(false);
    // The log is shared by the whole process and this callback refers to a local vector, so it
    // must be unsubscribed before the test returns.
    int id = Log::Subscribe([&](const std::string& m, const std::string&, LogLevel level) {
        if (level == LogLevel::Exception) logged.push_back(m);
    });
    auto r = [&]() -> Routine {
        co_await NextFrame();
        // Thrown after a wait, so it arises while a frame runs; RunFrames must still return
        // normally.
        throw std::runtime_error("boom");
    };
    rec.StartRoutine(r());
    engine.RunFrames(2);
    Log::Unsubscribe(id);
    Log::SetConsoleOutput(true);
    // Comes after the log is restored, because a failed ASSERT leaves the test at once.
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("boom"), std::string::npos);
    EXPECT_EQ(engine.RoutineCount(), 0u);
}

}  // namespace
}  // namespace kelvo
