#pragma once
// The process-wide HTTP client. On first use while an engine exists (and again when a new engine
// has become current), its Poll is registered as a frame pump of the current engine.
#include "platform/net/Form.h"
#include "platform/net/HttpClient.h"
#include "platform/net/HttpRequest.h"

namespace kelvo {

HttpClient& Http();

}  // namespace kelvo
