#pragma once

#include <string_view>

#include "apps/kelvo-service/HttpMessage.h"
#include "apps/kelvo-service/Media.h"

namespace kelvo::service {

// GET and HEAD of one stored file by name, with Content-Length and a byte range ("Range: bytes=").
// Several ranges are answered with the whole file.
Response ServeMedia(const MediaStore& media, const Request& request, std::string_view name);

// Where model bundles are served: the client asks for prefix + the bundle's stored name before
// its first "." + "_android", as its address rule for 3D models has it.
inline constexpr std::string_view modelBundlePrefix = "/kelvo3/uploads/";
// GET and HEAD of the stored ".zip" bundle such an address names.
Response ServeModelBundle(const MediaStore& media, const Request& request, std::string_view name);

}  // namespace kelvo::service
