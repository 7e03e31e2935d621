#pragma once
// Permission requests. On the desktop nothing needs asking; a request is recorded and granted
// unless a scripted answer ("permission" kind, "granted" or "denied") says otherwise.
#include <string>
#include <vector>

namespace kelvo {

enum class Permission { GalleryRead, GalleryWrite, Camera };

class Permissions {
public:
    static bool Request(Permission permission);
    static bool IsGranted(Permission permission);
    static const std::vector<Permission>& Requested();
    static void Reset();
};

std::string PermissionName(Permission permission);

}  // namespace kelvo
