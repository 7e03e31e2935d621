#include "apps/kelvo-service/Form.h"

namespace kelvo::service {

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

}  // namespace kelvo::service
