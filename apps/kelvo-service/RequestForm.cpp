/*
 * Gathers a request's query and body into one Form. Read adds the query first, then picks a parser
 * from the content type; a body of another type is ignored and the query fields stand alone.
 * URL-encoded pairs are decoded into strings kept by the object, while multipart names, texts and
 * files are cut out of the body as views. A refusal can come after some fields were added, so the
 * fields count only when Read returns nothing.
 */
#include "apps/kelvo-service/RequestForm.h"

#include <cctype>

namespace kelvo::service {

namespace {
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only text is lowered, so word must be given in lowercase. It tests a prefix, so parameters after
// a media type do not matter.
bool StartsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return true;
}

// The value of `key=` in a header such as `form-data; name="x"; filename="y"`; quotes removed.
std::optional<std::string_view> Parameter(std::string_view header, std::string_view key) {
    std::size_t at = 0;
    while ((at = header.find(key, at)) != std::string_view::npos) {
        // A match counts only at the start or after ';' or a space; this keeps a search for name
        // from stopping inside filename.
        const bool starts = at == 0 || header[at - 1] == ';' || header[at - 1] == ' ';
        at += key.size();
        if (!starts || at >= header.size() || header[at] != '=') continue;
        std::string_view value = header.substr(at + 1);
        if (value.starts_with('"')) {
            const auto close = value.find('"', 1);
            // For a quoted x the closing quote is at index 2, so one character is taken. Without a
            // closing quote the rest of the header is the value.
            return value.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        }
        return value.substr(0, value.find(';'));
    }
    return std::nullopt;
}
}  // namespace

Answer TooLarge(std::size_t limit) { return {413, "request too large: at most " + std::to_string(limit) + " bytes"}; }

std::string DecodeUrlComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            // "%2F" gives 2 * 16 + 15 = 47, the slash. Both digits are then skipped, so decoded
            // text is not decoded again.
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<Answer> RequestForm::Read(const Request& request, std::size_t maxTextBytes) {
    for (const auto& [name, value] : request.query) form.AddText(name, value);
    const std::string_view type = request.Header("content-type");
    if (StartsWithWord(type, "application/x-www-form-urlencoded")) {
        if (request.body.size() > maxTextBytes) return TooLarge(maxTextBytes);
        ReadUrlEncoded(request.body);
    } else if (StartsWithWord(type, "multipart/form-data")) {
        const auto boundary = Parameter(type, "boundary");
        bool tooLong = false;
        // A missing or empty boundary fails before the parser runs, so tooLong is still false and
        // the answer is 400.
        if (!boundary || boundary->empty() || !ReadMultipart(request.body, *boundary, maxTextBytes, tooLong))
            return tooLong ? TooLarge(maxTextBytes) : Answer{400, "malformed multipart body"};
    }
    return std::nullopt;
}

void RequestForm::ReadUrlEncoded(std::string_view text) {
    while (!text.empty()) {
        const auto amp = text.find('&');
        const std::string_view pair = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        // Doubled, leading or trailing '&' give empty pairs, which add no field.
        if (pair.empty()) continue;
        const auto equals = pair.find('=');
        // A deque keeps references valid while it grows at the end, so name survives the second
        // emplace_back; a vector could move it.
        const std::string& name = decoded.emplace_back(DecodeUrlComponent(pair.substr(0, equals)));
        // "a" and "a=" both give field a with an empty value.
        const std::string& value =
            decoded.emplace_back(equals == std::string_view::npos ? std::string() : DecodeUrlComponent(pair.substr(equals + 1)));
        form.AddText(name, value);
    }
}

bool RequestForm::ReadMultipart(std::string_view body, std::string_view boundary, std::size_t maxTextBytes,
                                bool& tooLong) {
    const std::string delimiter = "--" + std::string(boundary);
    // The line break before a delimiter belongs to the delimiter, not to the content. With
    // boundary X the separator is the 5 bytes CR LF - - X.
    const std::string separator = "\r\n" + delimiter;
    std::size_t at = body.find(delimiter);
    if (at == std::string_view::npos) return false;
    at += delimiter.size();
    for (;;) {
        if (body.substr(at, 2) == "--") return true;  // the closing delimiter
        if (body.substr(at, 2) != "\r\n") return false;
        at += 2;
        const auto headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos) return false;
        const std::string_view headers = body.substr(at, headersEnd - at);
        const std::size_t contentStart = headersEnd + 4;
        const auto contentEnd = body.find(separator, contentStart);
        if (contentEnd == std::string_view::npos) return false;
        const std::string_view content = body.substr(contentStart, contentEnd - contentStart);
        // Lands just past the delimiter, where the next round expects "--" or a line break.
        at = contentEnd + separator.size();

        std::string_view disposition, contentType;
        for (std::string_view rest = headers; !rest.empty();) {
            const auto lineEnd = rest.find("\r\n");
            const std::string_view line = rest.substr(0, lineEnd);
            rest = lineEnd == std::string_view::npos ? std::string_view{} : rest.substr(lineEnd + 2);
            const auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view value = line.substr(colon + 1);
            while (value.starts_with(' ')) value.remove_prefix(1);
            // The name is matched with its colon and in any case; if a header repeats, the last
            // one wins.
            if (StartsWithWord(line, "content-disposition:")) disposition = value;
            if (StartsWithWord(line, "content-type:")) contentType = value;
        }
        const auto name = Parameter(disposition, "name");
        // A part without a name is dropped and parsing goes on with the next one.
        if (!name) continue;
        const auto fileName = Parameter(disposition, "filename");
        // A file name that is present but empty makes the part a text field. Real files are not
        // held to maxTextBytes.
        if (fileName && !fileName->empty()) {
            form.AddFile(*name, {*fileName, contentType, content});
            continue;
        }
        if (content.size() > maxTextBytes) {
            // Set before failing, so that Read answers 413 instead of 400.
            tooLong = true;
            return false;
        }
        form.AddText(*name, content);
    }
}

}  // namespace kelvo::service
