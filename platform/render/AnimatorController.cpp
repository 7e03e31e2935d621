/*
 * Keeps a process-wide table of shared controllers, created on first use; its transparent
 * comparison lets lookups take a string view directly.
 */
#include "platform/render/AnimatorController.h"

#include <map>

namespace kelvo {
namespace {

std::map<std::string, AnimatorControllerPtr, std::less<>>& Table() {
    static std::map<std::string, AnimatorControllerPtr, std::less<>> table;
    return table;
}

}  // namespace

void AnimatorController::Register(std::shared_ptr<AnimatorController> controller) {
    if (!controller) return;
    // Copied before the pointer is moved. Renaming a controller later does not move its entry.
    const std::string key = controller->name;
    Table()[key] = std::move(controller);
}

std::shared_ptr<AnimatorController> AnimatorController::Find(std::string_view controllerName) {
    auto it = Table().find(controllerName);
    return it == Table().end() ? nullptr : it->second;
}

void AnimatorController::Unregister(std::string_view controllerName) {
    if (auto it = Table().find(controllerName); it != Table().end()) Table().erase(it);
}

}  // namespace kelvo
