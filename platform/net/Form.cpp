/*
 * Collects form fields and files as a list of parts and writes the URL-encoded body. The Add
 * methods return the form, so calls can be chained.
 */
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
    // Adds the part with no bytes, which also marks the form as multipart; the path then goes into
    // that part, now the last one.
    AddBinaryData(std::move(name), {}, std::move(fileName), std::move(contentType));
    parts.back().file = std::move(file);
    return *this;
}

std::string Form::UrlEncoded() const {
    std::string body;
    for (const Part& part : parts) {
        // Each part adds at least '=', so the body is empty only before the first: a=1, then
        // a=1&b=2.
        if (!body.empty()) body += '&';
        body += PercentEncode(part.name);
        body += '=';
        body += PercentEncode(part.value);
    }
    return body;
}

}  // namespace kelvo
