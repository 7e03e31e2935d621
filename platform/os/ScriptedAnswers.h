#pragma once
// Answers that a test or the automation driver prepares for the platform's interactive requests
// (pickers, permission prompts, store purchases): the next request of a kind takes the oldest
// answer of that kind.
#include <optional>
#include <string>

namespace kelvo {

class ScriptedAnswers {
public:
    static void Push(const std::string& kind, std::string value);
    static std::optional<std::string> Take(const std::string& kind);
    static void Clear();
};

}  // namespace kelvo
