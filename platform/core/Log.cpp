/*
 * Sends each message to standard error, when that is on, and then to the subscribed listeners. One
 * process-wide state holds the listeners and the switch, and its mutex is held for the whole
 * delivery, so messages from different threads are delivered one at a time.
 */
#include "platform/core/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace kelvo {
namespace {

struct LogState {
    // Recursive because listeners run with the lock held: one that writes, subscribes or
    // unsubscribes locks it again on the same thread.
    std::recursive_mutex mutex;
    std::vector<std::pair<int, Log::Listener>> listeners;
    int nextId = 1;
    bool console = true;
};

LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Log: return "Log";
        case LogLevel::Warning: return "Warning";
        case LogLevel::Error: return "Error";
        case LogLevel::Assert: return "Assert";
        case LogLevel::Exception: return "Exception";
    }
    return "Log";
}

void Log::Write(LogLevel level, std::string_view message, std::string_view stackTrace) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.console) {
        // A string_view need not end in a null character, so the length is passed as the
        // precision.
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(LogLevelName(level).size()),
                     LogLevelName(level).data(), static_cast<int>(message.size()), message.data());
    }
    if (s.listeners.empty()) return;
    // A listener may subscribe or unsubscribe while it runs: iterate over a copy.
    auto listeners = s.listeners;
    std::string text(message), trace(stackTrace);
    // A listener removed during this loop still gets the current message, as it is in the copy.
    for (auto& [id, listener] : listeners) listener(text, trace, level);
}

int Log::Subscribe(Listener listener) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextId++;
    s.listeners.emplace_back(id, std::move(listener));
    return id;
}

void Log::Unsubscribe(int id) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::erase_if(s.listeners, [id](const auto& entry) { return entry.first == id; });
}

void Log::SetConsoleOutput(bool on) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.console = on;
}

}  // namespace kelvo
