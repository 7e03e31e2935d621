#pragma once

#include <string_view>

#include "apps/kelvo-service/HttpMessage.h"
#include "apps/kelvo-service/Media.h"

namespace kelvo::service {

// GET and HEAD of one stored file by name, with Content-Length and a byte range ("Range: bytes=").
// Several ranges are answered with the whole file.
Response ServeMedia(const MediaStore& media, const Request& request, std::string_view name);

}  // namespace kelvo::service
