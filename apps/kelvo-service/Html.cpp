/*
 * Builds complete HTML answers around a title and a body, with a helper that makes plain text fit
 * for markup and quoted attributes.
 */
#include "apps/kelvo-service/Html.h"

namespace kelvo::service {

std::string EscapeHtml(std::string_view text) {
    std::string out;
    // This is only a lower bound, since each replaced character grows: "a&b" takes 7 bytes, not 3.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

Answer HtmlPage(int status, std::string_view title, std::string_view body) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"ru\"><head><meta charset=\"utf-8\"><title>";
    page += EscapeHtml(title);
    page += "</title><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"></head><body><h1>";
    page += EscapeHtml(title);
    page += "</h1>\n";
    // Unlike the title, the body goes in as markup, so callers must pass any plain text in it
    // through EscapeHtml first.
    page += body;
    page += "\n</body></html>\n";
    return {status, std::move(page), "text/html; charset=utf-8"};
}

}  // namespace kelvo::service
