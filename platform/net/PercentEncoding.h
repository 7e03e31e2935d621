#pragma once
// Percent-encoding of URL query values and form fields.
#include <string>
#include <string_view>

namespace kelvo {

// Every byte of text becomes %XX (upper-case hex digits) except letters, digits, "-._~" and the
// characters of `alsoKept`.
std::string PercentEncode(std::string_view text, std::string_view alsoKept = {});

}  // namespace kelvo
