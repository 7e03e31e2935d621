/*
 * Gathers log messages into two growing strings and draws them in a scrolling area. While the
 * component is enabled, its subscription passes messages to Receive, which appends them, and OnGUI
 * shows the result. Messages from other threads are posted first, so the strings are changed
 * without a lock.
 */
#include "shell/Console.h"

#include "platform/core/Engine.h"

namespace kelvo {

void Console::Start() { Engine::Current()->GetScreen().sleepTimeout = SleepTimeout::NeverSleep; }

void Console::OnEnable() {
    Ref<Console> self(this);
    subscription = Log::Subscribe([self](const std::string& message, const std::string& trace, LogLevel level) {
        Engine* engine = Engine::Current();
        // Messages from worker threads reach the console on the frame thread.
        if (engine && !engine->IsFrameThread()) {
            // The values are captured by copy because the posted call runs after the log call and
            // its reference parameters are gone.
            engine->Post([self, message, trace, level] {
                if (self) self->Receive(message, trace, level);
            });
            return;
        }
        if (self) self->Receive(message, trace, level);
    });
}

void Console::OnDisable() {
    Log::Unsubscribe(subscription);
    subscription = 0;
}

void Console::Receive(const std::string& message, const std::string& stackTrace, LogLevel level) {
    output += std::string(LogLevelName(level)) + ": " + message + "\n";
    stack += stackTrace;
    // An offset far beyond the text asks for the bottom; the next BeginScrollView replaces it with
    // its own result.
    scroll.y = 1e10f;
}

void Console::OnGUI() {
    Engine& engine = *Engine::Current();
    DrawList& draw = engine.GetDrawList();
    const Screen& screen = engine.GetScreen();
    draw.SetDepth(-10000);
    draw.BeginArea(0, 5, static_cast<float>(screen.width), static_cast<float>(screen.height / 2));
    scroll = draw.BeginScrollView(scroll);
    draw.Label(output);
    draw.Label(stack);
    draw.EndScrollView();
    draw.EndArea();
}

}  // namespace kelvo
