#pragma once
// An HTML form to post: text fields and file parts, kept in the order they were added.
// A form without file parts goes out as application/x-www-form-urlencoded (UTF-8, percent-encoded);
// a form with at least one file part goes out as multipart/form-data.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/net/PercentEncoding.h"

namespace kelvo {

class Form {
public:
    struct Part {
        std::string name;
        std::string value;           // a text field's value
        std::vector<uint8_t> bytes;  // a file part's content
        std::filesystem::path file;  // or, when set, the file it is read from while sending
        std::string fileName;        // empty for a text field
        std::string contentType;     // empty for a text field
        bool isFile = false;
    };

    Form() = default;
    // Text fields in the order given: Form{{"user_id", id}, {"api", "userBalans"}}.
    Form(std::initializer_list<std::pair<std::string, std::string>> fields);

    Form& AddField(std::string name, std::string value);
    Form& AddBinaryData(std::string name, std::vector<uint8_t> bytes, std::string fileName,
                        std::string contentType = "application/octet-stream");
    // A file part read from disk while the form is sent, so a large file is never held whole;
    // on the wire it is the same as AddBinaryData with the file's bytes.
    Form& AddFile(std::string name, std::filesystem::path file, std::string fileName,
                  std::string contentType = "application/octet-stream");

    const std::vector<Part>& Parts() const { return parts; }
    bool IsMultipart() const { return hasFile; }

    // The urlencoded body: name=value pairs joined by '&'. Letters, digits and "-._~" stay as they
    // are; every other byte (space included) becomes %XX with upper-case hex digits.
    std::string UrlEncoded() const;

private:
    std::vector<Part> parts;
    bool hasFile = false;
};

}  // namespace kelvo
