/*
 * Keeps a first-in, first-out queue of prepared answers for each kind of request, all behind one
 * mutex, so each answer is handed out once.
 */
#include "platform/os/ScriptedAnswers.h"

#include <deque>
#include <map>
#include <mutex>

namespace kelvo {
namespace {

struct Queues {
    std::mutex mutex;
    std::map<std::string, std::deque<std::string>, std::less<>> byKind;
};

Queues& GetQueues() {
    static Queues q;
    return q;
}

}  // namespace

void ScriptedAnswers::Push(const std::string& kind, std::string value) {
    auto& q = GetQueues();
    std::lock_guard lock(q.mutex);
    q.byKind[kind].push_back(std::move(value));
}

std::optional<std::string> ScriptedAnswers::Take(const std::string& kind) {
    auto& q = GetQueues();
    std::lock_guard lock(q.mutex);
    auto it = q.byKind.find(kind);
    // A queue that Take has drained stays in the map, so a known kind can still have no answer.
    if (it == q.byKind.end() || it->second.empty()) return std::nullopt;
    std::string value = std::move(it->second.front());
    it->second.pop_front();
    return value;
}

void ScriptedAnswers::Clear() {
    auto& q = GetQueues();
    std::lock_guard lock(q.mutex);
    q.byKind.clear();
}

}  // namespace kelvo
