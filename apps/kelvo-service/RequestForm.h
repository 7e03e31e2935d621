#pragma once
// The fields of a request as a Form: the query, then the body when it is URL-encoded or
// multipart/form-data. Text of multipart parts and files are views into the request's body;
// decoded URL-encoded text lives in the RequestForm.
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "apps/kelvo-service/Form.h"
#include "apps/kelvo-service/HttpMessage.h"

namespace kelvo::service {

// "%XX" and "+" decoded; malformed escapes stay as they are.
std::string DecodeUrlComponent(std::string_view text);

class RequestForm {
public:
    RequestForm() = default;
    RequestForm(const RequestForm&) = delete;
    RequestForm& operator=(const RequestForm&) = delete;

    // Nothing when the request reads; otherwise the refusal: 413 when the URL-encoded body or a
    // multipart text field is longer than maxTextBytes, 400 for a multipart body that is cut off.
    std::optional<Answer> Read(const Request& request, std::size_t maxTextBytes);
    const Form& Fields() const { return form; }

private:
    void ReadUrlEncoded(std::string_view text);
    bool ReadMultipart(std::string_view body, std::string_view boundary, std::size_t maxTextBytes, bool& tooLong);

    std::deque<std::string> decoded;
    Form form;
};

// The refusal of a request beyond a limit, naming it.
Answer TooLarge(std::size_t limit);

}  // namespace kelvo::service
