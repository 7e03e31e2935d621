/*
 * Passes control between nested coroutines and the frame loop. Awaiting a Routine gives the child
 * its caller's RoutineState and runs it straight away; when the child ends, its final awaiter
 * jumps back into the caller. A timed or conditional wait instead stores its Wait and the
 * innermost handle in that shared state, which World::ResumeRoutines tests and resumes from.
 */
#include "platform/core/Routine.h"

#include <string>

#include "platform/core/Clock.h"
#include "platform/core/Log.h"

namespace kelvo {

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    auto& promise = h.promise();
    // Only the outermost routine has no continuation, so the end of a nested step resumes its
    // caller in the same frame and leaves done unset.
    if (promise.continuation) return promise.continuation;
    if (promise.state) promise.state->done = true;
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    // A routine that throws ends; the engine logs the exception as the frame loop would.
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Write(LogLevel::Exception, std::string("Routine failed: ") + e.what());
    } catch (...) {
        Log::Write(LogLevel::Exception, "Routine failed with an unknown exception");
    }
}

std::coroutine_handle<> Routine::await_suspend(Handle caller) noexcept {
    auto& child = handle.promise();
    child.state = caller.promise().state;
    child.continuation = caller;
    if (child.state) child.state->leaf = handle;
    return handle;
}

void WaitAwaiter::await_suspend(Routine::Handle h) {
    auto& state = h.promise().state;
    if (!state) return;
    if (const Clock* clock = state->clock) {
        wait.suspendedFrame = clock->FrameCount();
        // With Time() at 10 and 2 seconds asked, until becomes 12.
        if (wait.clock == Wait::Clock::Game) wait.until = clock->Time() + wait.seconds;
        if (wait.clock == Wait::Clock::Real) wait.until = clock->RealTime() + wait.seconds;
    } else {
        wait.until = wait.seconds;
    }
    state->leaf = h;
    state->wait = std::move(wait);
}

WaitAwaiter NextFrame() { return WaitAwaiter(Wait{}); }

WaitAwaiter WaitSeconds(double seconds) {
    Wait w;
    w.clock = Wait::Clock::Game;
    // A negative or NaN duration fails the comparison and becomes 0.
    w.seconds = seconds > 0 ? seconds : 0;
    return WaitAwaiter(std::move(w));
}

WaitAwaiter WaitRealSeconds(double seconds) {
    Wait w;
    w.clock = Wait::Clock::Real;
    w.seconds = seconds > 0 ? seconds : 0;
    return WaitAwaiter(std::move(w));
}

WaitUntil::WaitUntil(std::function<bool()> condition) : WaitAwaiter([&] {
    Wait w;
    w.condition = std::move(condition);
    return w;
}()) {}

WaitWhile::WaitWhile(std::function<bool()> condition)
    : WaitUntil([c = std::move(condition)] { return !c(); }) {}

}  // namespace kelvo
