/*
 * Keeps the process's kit in a function-local static behind a mutex.
 */
#include "platform/ar/ArKit.h"

#include <mutex>

#include "platform/core/Engine.h"

namespace kelvo {
namespace {

std::mutex& KitMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ArKit>& InstalledKit() {
    static std::shared_ptr<ArKit> kit;
    return kit;
}

}  // namespace

void CallbackScheduler::Post(std::function<void()> work) { engine.Post(std::move(work)); }

std::shared_ptr<ArKit> ArKit::Install(std::shared_ptr<ArKit> kit) {
    // After the swap the parameter holds the old kit, so it is handed out rather than destroyed
    // under the lock.
    std::lock_guard lock(KitMutex());
    std::swap(InstalledKit(), kit);
    return kit;
}

// The raw pointer does not keep the kit alive across a later Install.
ArKit* ArKit::Current() {
    std::lock_guard lock(KitMutex());
    return InstalledKit().get();
}

}  // namespace kelvo
