#pragma once
// The mail address check of the registration and request forms: the whole text must be one
// address in the RFC 5322 address form, local-part "@" domain, where the local part is a
// dot-atom or a quoted string and the domain is a dot-atom or a domain literal. Nothing may
// surround it: a display name, angle brackets, comments or blanks around the address make the
// text invalid. Blanks are allowed only inside a quoted local part or a domain literal.
#include <string_view>

namespace kelvo {

bool IsMailAddress(std::string_view text);

}  // namespace kelvo
