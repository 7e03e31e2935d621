#pragma once

#include "apps/kelvo-service/Form.h"

#include <string>
#include <string_view>

namespace kelvo::service {

std::string EscapeHtml(std::string_view text);
// A whole page: `body` is HTML already escaped by the caller.
Answer HtmlPage(int status, std::string_view title, std::string_view body);

}  // namespace kelvo::service
