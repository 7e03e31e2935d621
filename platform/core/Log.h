#pragma once
// The engine's log: five levels, a subscription for on-screen consoles and tests, and a default
// sink to standard error that can be switched off.
#include <functional>
#include <string>
#include <string_view>

namespace kelvo {

enum class LogLevel { Log, Warning, Error, Assert, Exception };

// "Log", "Warning", "Error", "Assert", "Exception".
std::string_view LogLevelName(LogLevel level);

class Log {
public:
    using Listener = std::function<void(const std::string& message, const std::string& stackTrace,
                                        LogLevel level)>;

    static void Write(LogLevel level, std::string_view message, std::string_view stackTrace = {});
    static void Info(std::string_view message) { Write(LogLevel::Log, message); }
    static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
    static void Error(std::string_view message) { Write(LogLevel::Error, message); }

    // Listeners are called on the thread that writes; the frame thread in practice.
    static int Subscribe(Listener listener);
    static void Unsubscribe(int id);

    // Standard-error output; on by default. Tests and headless runs may switch it off.
    static void SetConsoleOutput(bool on);
};

}  // namespace kelvo
