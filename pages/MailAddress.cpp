/*
 * Checks a mail address with a small hand-written parser that walks the text once from left to
 * right. IsMailAddress asks a Reader for a local part, the "@" and a domain, and accepts the text
 * only if the cursor then stands at its end. A Reader method that fails puts the cursor back,
 * which lets the next alternative start from the same place.
 */
#include "pages/MailAddress.h"

#include <cstddef>

namespace kelvo {

namespace {

bool IsAtext(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}
bool IsWsp(char c) { return c == ' ' || c == '\t'; }
// The range leaves out the blank, control characters and every byte of a non-ASCII letter, whether
// char is signed or not.
bool IsVchar(char c) { return c >= 33 && c <= 126; }
// Printable characters except "\" and the double quote.
bool IsQtext(char c) { return IsVchar(c) && c != '\\' && c != '"'; }
// Printable characters except "[", "]" and "\".
bool IsDtext(char c) { return IsVchar(c) && c != '[' && c != ']' && c != '\\'; }

// A cursor over the text; each Read* consumes one production or leaves the position unchanged.
class Reader {
public:
    explicit Reader(std::string_view text) : text(text) {}
    bool AtEnd() const { return pos == text.size(); }
    bool Take(char c) {
        if (AtEnd() || text[pos] != c) return false;
        ++pos;
        return true;
    }

    // dot-atom-text = 1*atext *("." 1*atext)
    bool ReadDotAtom() {
        const std::size_t start = pos;
        // Each dot must be followed by another atom, so "a.b" passes while ".a", "a." and "a..b"
        // fail.
        do {
            if (!ReadAtoms()) {
                pos = start;
                return false;
            }
        } while (Take('.'));
        return true;
    }

    // quoted-string = DQUOTE *([WSP] qcontent) [WSP] DQUOTE, qcontent = qtext / quoted-pair
    bool ReadQuotedString() {
        const std::size_t start = pos;
        if (!Take('"')) return false;
        while (!AtEnd()) {
            const char c = text[pos];
            if (c == '"') {
                ++pos;
                return true;
            }
            if (c == '\\') {
                // A backslash needs a printable character or blank after it; the pair is skipped
                // as one, so an escaped quote does not close the string.
                if (pos + 1 == text.size() || !(IsVchar(text[pos + 1]) || IsWsp(text[pos + 1]))) break;
                pos += 2;
            } else if (IsQtext(c) || IsWsp(c)) {
                ++pos;
            } else {
                break;
            }
        }
        pos = start;
        return false;
    }

    // domain-literal = "[" *([WSP] dtext) [WSP] "]"
    bool ReadDomainLiteral() {
        const std::size_t start = pos;
        if (!Take('[')) return false;
        while (!AtEnd() && (IsDtext(text[pos]) || IsWsp(text[pos]))) ++pos;
        if (Take(']')) return true;
        pos = start;
        return false;
    }

private:
    bool ReadAtoms() {
        const std::size_t start = pos;
        while (!AtEnd() && IsAtext(text[pos])) ++pos;
        return pos > start;
    }

    std::string_view text;
    std::size_t pos = 0;
};

}  // namespace

bool IsMailAddress(std::string_view text) {
    Reader reader(text);
    if (!reader.ReadDotAtom() && !reader.ReadQuotedString()) return false;
    if (!reader.Take('@')) return false;
    if (!reader.ReadDotAtom() && !reader.ReadDomainLiteral()) return false;
    return reader.AtEnd();
}

}  // namespace kelvo
