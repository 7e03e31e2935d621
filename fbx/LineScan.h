#pragma once
// One pass over a document's text: the lines as views into it, the lines that hold a double
// quote, the lines that hold a colon other than the "a:" that opens an array's value line, and
// the lines that hold a closing brace. The text is read sixteen bytes at a time; only line ends,
// quotes, colons and closing braces stop the scan.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Brenn::Quill {

struct ScannedLines {
    enum Flag : std::uint8_t { Quote = 1, Colon = 2, Brace = 4 };
    std::vector<std::string_view> lines;
    std::vector<std::uint8_t> flags;  // per line
    std::vector<int> quoted;          // ascending indices of the lines with Quote
    std::vector<int> colons;          // ... with Colon
};

// `lineFeedOnly`: every line feed ends a line, a carriage return stays on its line, and the text
// after the last feed is a line too. Otherwise CR LF, LF and CR each end a line and a last line
// without an ending still counts.
inline void ScanLines(std::string_view text, bool lineFeedOnly, ScannedLines& out) {
    out.lines.clear();
    out.flags.clear();
    out.quoted.clear();
    out.colons.clear();
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t start = 0;
    std::size_t skipFeed = static_cast<std::size_t>(-1);  // the LF of a CR LF pair
    bool quote = false, colon = false, brace = false;

    auto endLine = [&](std::size_t end) {
        const int index = static_cast<int>(out.lines.size());
        out.lines.emplace_back(data + start, end - start);
        if (quote) out.quoted.push_back(index);
        if (colon) out.colons.push_back(index);
        out.flags.push_back(static_cast<std::uint8_t>((quote ? ScannedLines::Quote : 0) |
                                                      (colon ? ScannedLines::Colon : 0) |
                                                      (brace ? ScannedLines::Brace : 0)));
        quote = colon = brace = false;
    };
    auto hit = [&](std::size_t at) {
        switch (data[at]) {
            case '\n':
                if (at == skipFeed) {
                    start = at + 1;
                    return;
                }
                endLine(at);
                start = at + 1;
                return;
            case '\r':
                if (lineFeedOnly) return;
                endLine(at);
                start = at + 1;
                skipFeed = at + 1;
                return;
            case '"': quote = true; return;
            case '}': brace = true; return;
            default: {  // ':'
                if (colon) return;
                std::size_t first = start;
                while (first < at && (data[first] == ' ' || data[first] == '\t' || data[first] == '\r')) ++first;
                if (!(at == first + 1 && data[first] == 'a')) colon = true;
                return;
            }
        }
    };

    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i feed = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r'), dquote = _mm_set1_epi8('"'),
                  colonChar = _mm_set1_epi8(':'), close = _mm_set1_epi8('}');
    for (; i + 16 <= size; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i found = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, feed), _mm_cmpeq_epi8(v, ret)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, dquote), _mm_cmpeq_epi8(v, colonChar))),
            _mm_cmpeq_epi8(v, close));
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(found)); bits != 0; bits &= bits - 1)
            hit(i + static_cast<std::size_t>(__builtin_ctz(bits)));
    }
#endif
    for (; i < size; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r' || c == '"' || c == ':' || c == '}') hit(i);
    }
    if (lineFeedOnly || start < size) endLine(size);
}

}  // namespace Brenn::Quill
