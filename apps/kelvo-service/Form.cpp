/*
 * Looks up form fields and cookies by name and returns views, so the request text must outlive
 * every result.
 */
#include "apps/kelvo-service/Form.h"

namespace kelvo::service {

// An absent field gives no value, while a field sent empty gives an empty view, so callers can
// tell them apart.
std::optional<std::string_view> Form::Text(std::string_view name) const {
    const auto found = text.find(name);
    if (found == text.end()) return std::nullopt;
    return found->second;
}

std::optional<FilePart> Form::File(std::string_view name) const {
    const auto found = files.find(name);
    if (found == files.end()) return std::nullopt;
    return found->second;
}

std::string_view CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const auto end = header.find(';');
        std::string_view pair = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
        while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
        // Splitting at the first equals sign keeps later ones in the value: "t=x=y" gives "x=y"
        // for t. Names must match exactly, and the first match wins.
        const auto equals = pair.find('=');
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
    }
    return {};
}

}  // namespace kelvo::service
