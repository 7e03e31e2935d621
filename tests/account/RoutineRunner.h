#pragma once
// Runs service calls the way pages do: inside routines on a fixed-step engine, collecting the
// log lines they write.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "account/Service.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"

namespace kelvo::account::test {

class RoutineRunner {
public:
    RoutineRunner() {
        Log::SetConsoleOutput(false);
        listener = Log::Subscribe([this](const std::string& message, const std::string&, LogLevel level) {
            lines.push_back({level, message});
        });
    }
    ~RoutineRunner() { Log::Unsubscribe(listener); }

    // Runs frames until the condition holds; false after 20 s of wall time.
    bool RunUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        return engine.RunUntil(
            [&] {
                if (condition()) return true;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                return std::chrono::steady_clock::now() > deadline;
            },
            100000000) &&
               condition();
    }

    // Awaits the call in a routine and hands back its answer.
    Answer Await(Call call) {
        std::optional<Answer> answer;
        engine.StartRoutine([](Call c, std::optional<Answer>& out) -> Routine {
            out.emplace(co_await std::move(c));
        }(std::move(call), answer));
        EXPECT_TRUE(RunUntil([&] { return answer.has_value(); }));
        if (!answer) throw std::runtime_error("the call never ended");
        return *answer;
    }

    std::vector<std::string> ErrorLines() const {
        std::vector<std::string> errors;
        for (const auto& line : lines)
            if (line.level == LogLevel::Error) errors.push_back(line.message);
        return errors;
    }

    struct Line {
        LogLevel level;
        std::string message;
    };
    Engine engine;
    std::vector<Line> lines;

private:
    int listener = 0;
};

}  // namespace kelvo::account::test
