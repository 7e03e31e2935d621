#pragma once

#include "apps/kelvo-service/Media.h"

#include <httplib.h>

namespace kelvo::service {

// GET and HEAD of one stored file, with Content-Length and byte ranges.
void ServeMedia(const MediaStore& media, const httplib::Request& request, httplib::Response& response);

}  // namespace kelvo::service
