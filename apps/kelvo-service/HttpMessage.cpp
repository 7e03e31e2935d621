/*
 * Looks up request headers by exact comparison, first match first, copying nothing.
 */
#include "apps/kelvo-service/HttpMessage.h"

namespace kelvo::service {

// The view points into this request's headers, so it must not outlive them.
std::string_view Request::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

}  // namespace kelvo::service
