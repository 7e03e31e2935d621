#pragma once
// Waiting routines as C++20 coroutines. A routine is started by a component (or the engine),
// runs at once up to its first wait, and is then resumed by the frame loop when its wait is over.
// It ends with its component, and when the component's element is deactivated.
//
//   Routine Blink::Run() {
//       text->color = red;
//       co_await WaitSeconds(2);
//       text->color = white;
//   }
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace kelvo {

class Clock;
class Component;
struct RoutineState;

// What a suspended routine waits for. It resumes on a frame after the one it suspended in, once
// its game or real time is reached and its condition (if any) holds.
struct Wait {
    enum class Clock { None, Game, Real };
    Clock clock = Clock::None;
    double seconds = 0;  // on that clock, from the suspension on
    double until = 0;    // set when the routine suspends
    std::function<bool()> condition;
    std::int64_t suspendedFrame = 0;
};

class [[nodiscard]] Routine {
public:
    struct promise_type {
        std::shared_ptr<RoutineState> state;
        std::coroutine_handle<> continuation;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle(h) {}
    Routine(Routine&& o) noexcept : handle(std::exchange(o.handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            Reset();
            handle = std::exchange(o.handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { Reset(); }

    explicit operator bool() const { return static_cast<bool>(handle); }
    Handle GetHandle() const { return handle; }

    // Awaiting a routine runs it as a nested step: the caller continues when it ends.
    bool await_ready() const noexcept { return !handle || handle.done(); }
    std::coroutine_handle<> await_suspend(Handle caller) noexcept;
    void await_resume() const noexcept {}

private:
    void Reset() {
        if (handle) handle.destroy();
        handle = {};
    }
    Handle handle;
};

// The bookkeeping of one started routine.
struct RoutineState {
    Routine top;
    std::coroutine_handle<> leaf;  // the innermost suspended coroutine
    Wait wait;
    Component* owner = nullptr;
    const kelvo::Clock* clock = nullptr;  // of the world that resumes it; null when none does
    bool running = false;
    bool done = false;
    bool cancelled = false;
};

// Base of every wait: suspends the routine with a Wait the scheduler checks each frame.
class WaitAwaiter {
public:
    explicit WaitAwaiter(Wait w) : wait(std::move(w)) {}
    bool await_ready() const { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const {}

protected:
    Wait wait;
};

// Resume in the next frame (never the same one).
WaitAwaiter NextFrame();
// Resume on the first frame at or after `seconds` of game time from now; zero means next frame.
WaitAwaiter WaitSeconds(double seconds);
// As WaitSeconds, on the real (wall or test) clock, unaffected by the game time scale.
WaitAwaiter WaitRealSeconds(double seconds);

// Continue at once when the condition already holds; otherwise resume on the first later frame
// on which it holds.
class WaitUntil : public WaitAwaiter {
public:
    explicit WaitUntil(std::function<bool()> condition);
    bool await_ready() const { return wait.condition(); }
};

// "Wait a frame while X": tests X before waiting, and waits frame by frame while it holds.
class WaitWhile : public WaitUntil {
public:
    explicit WaitWhile(std::function<bool()> condition);
};

// Waits for anything with IsDone(), such as a network request.
template <class T>
WaitUntil WaitFor(std::shared_ptr<T> operation) {
    return WaitUntil([op = std::move(operation)] { return !op || op->IsDone(); });
}

}  // namespace kelvo
