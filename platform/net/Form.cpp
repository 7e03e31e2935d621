#include "platform/net/Form.h"

namespace kelvo {

Form::Form(std::initializer_list<std::pair<std::string, std::string>> fields) {
    for (const auto& [name, value] : fields) AddField(name, value);
}

Form& Form::AddField(std::string name, std::string value) {
    Part part;
    part.name = std::move(name);
    part.value = std::move(value);
    parts.push_back(std::move(part));
    return *this;
}

Form& Form::AddBinaryData(std::string name, std::vector<uint8_t> bytes, std::string fileName,
                          std::string contentType) {
    Part part;
    part.name = std::move(name);
    part.bytes = std::move(bytes);
    part.fileName = std::move(fileName);
    part.contentType = std::move(contentType);
    part.isFile = true;
    parts.push_back(std::move(part));
    hasFile = true;
    return *this;
}

Form& Form::AddFile(std::string name, std::filesystem::path file, std::string fileName, std::string contentType) {
    AddBinaryData(std::move(name), {}, std::move(fileName), std::move(contentType));
    parts.back().file = std::move(file);
    return *this;
}

std::string Form::UrlEncoded() const {
    std::string body;
    for (const Part& part : parts) {
        if (!body.empty()) body += '&';
        body += PercentEncode(part.name);
        body += '=';
        body += PercentEncode(part.value);
    }
    return body;
}

std::string PercentEncode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                                byte == '_' || byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace kelvo
