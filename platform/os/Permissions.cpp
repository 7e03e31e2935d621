/*
 * Answers permission requests from the scripted queue and keeps two records under one mutex: the
 * full order of requests, repeats included, and the latest decision for each permission. Reset
 * empties both.
 */
#include "platform/os/Permissions.h"

#include <map>
#include <mutex>

#include "platform/os/ScriptedAnswers.h"

namespace kelvo {
namespace {

struct PermissionState {
    std::mutex mutex;
    std::vector<Permission> requested;
    std::map<Permission, bool> granted;
};

PermissionState& State() {
    static PermissionState s;
    return s;
}

}  // namespace

std::string PermissionName(Permission permission) {
    switch (permission) {
        case Permission::GalleryRead: return "gallery-read";
        case Permission::GalleryWrite: return "gallery-write";
        case Permission::Camera: return "camera";
    }
    return "unknown";
}

bool Permissions::Request(Permission permission) {
    // Only the exact answer "denied" refuses. An empty queue gives "granted", and an unknown word
    // such as "no" grants too.
    bool grant = ScriptedAnswers::Take("permission").value_or("granted") != "denied";
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.requested.push_back(permission);
    s.granted[permission] = grant;
    return grant;
}

bool Permissions::IsGranted(Permission permission) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    auto it = s.granted.find(permission);
    // A permission that was not requested since the last Reset has no entry and counts as not
    // granted.
    return it != s.granted.end() && it->second;
}

const std::vector<Permission>& Permissions::Requested() { return State().requested; }

void Permissions::Reset() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.requested.clear();
    s.granted.clear();
}

}  // namespace kelvo
