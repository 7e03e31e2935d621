#pragma once
// One pass over a document's text: the lines as views into it, the lines that hold a double
// quote, the lines that hold a colon other than the "a:" that opens an array's value line, and
// the lines that hold a closing brace. The text is read sixteen bytes at a time; only line ends,
// quotes, colons and closing braces stop the scan.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Brenn::Quill {

// Two bits of 64 for a short text: the seven characters after a double quote, or the four
// before a colon with the one after it. A line records the bits of all its quotes and colons; a
// needle whose bits a line lacks does not lie on that line, which is then not read.
struct TextKey {
    static constexpr std::size_t AfterQuote = 7, BeforeColon = 4;
    static std::uint64_t Bit(std::string_view first, std::string_view second = {}) {
        std::uint64_t hash = 14695981039346656037ULL;
        for (std::string_view part : {first, second})
            for (char c : part) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        return std::uint64_t{1} << (hash >> 58) | std::uint64_t{1} << (hash >> 52 & 63);
    }
    // The bits a line with `needle` must have among its quote keys (0: none to demand).
    static std::uint64_t OfQuote(std::string_view needle) {
        std::size_t q = needle.find('"');
        if (q == std::string_view::npos || needle.size() - q - 1 < AfterQuote) return 0;
        return Bit(needle.substr(q + 1, AfterQuote));
    }
    // ... among its colon keys, for a needle with a colon not preceded by "a".
    static std::uint64_t OfColon(std::string_view needle) {
        for (std::size_t c = needle.find(':'); c != std::string_view::npos; c = needle.find(':', c + 1))
            if (c >= BeforeColon && needle[c - 1] != 'a' && c + 1 < needle.size())
                return Bit(needle.substr(c - BeforeColon, BeforeColon), needle.substr(c + 1, 1));
        return 0;
    }
};

// Line feeds, and unless `lineFeedOnly` carriage returns too, in `text` (an upper bound of the
// line count), sixteen bytes at a time.
inline std::size_t CountLineEnds(std::string_view text, bool lineFeedOnly) {
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t ends = 0, i = 0;
#ifdef __SSE2__
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i ret = lineFeedOnly ? feed : _mm_set1_epi8('\r');
    while (i + 16 <= size) {
        // Byte counters take at most 255 steps before they are summed.
        __m128i counts = _mm_setzero_si128();
        for (int step = 0; step < 255 && i + 16 <= size; ++step, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            counts = _mm_sub_epi8(counts, _mm_or_si128(_mm_cmpeq_epi8(v, feed), _mm_cmpeq_epi8(v, ret)));
        }
        const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
        ends += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < size; ++i) ends += data[i] == '\n' || (!lineFeedOnly && data[i] == '\r');
    return ends;
}

struct ScannedLines;
inline void ScanLines(std::string_view text, bool lineFeedOnly, ScannedLines& out);

// The lines of a text, kept as the offsets where they start (eight bytes a line).
class LineList {
public:
    std::size_t size() const { return starts.empty() ? 0 : starts.size() - 1; }
    bool empty() const { return size() == 0; }
    std::string_view front() const { return (*this)[0]; }
    std::string_view operator[](std::size_t k) const {
        const std::size_t from = starts[k];
        std::size_t to = starts[k + 1];
        // Take the line end off: LF, or (read from a file) CR or CR LF; the last line may have none.
        if (to > from && text[to - 1] == '\n')
            to -= !lineFeedOnly && to - 1 > from && text[to - 2] == '\r' ? 2 : 1;
        else if (to > from && !lineFeedOnly && text[to - 1] == '\r')
            --to;
        return text.substr(from, to - from);
    }
    // The line that holds text offset `at`, among lines [from, to).
    std::size_t LineOf(std::size_t at, std::size_t from, std::size_t to) const {
        return static_cast<std::size_t>(std::upper_bound(starts.begin() + static_cast<std::ptrdiff_t>(from),
                                                         starts.begin() + static_cast<std::ptrdiff_t>(to), at) -
                                        starts.begin()) - 1;
    }
    void clear() {
        starts.clear();
        text = {};
    }
    void shrink_to_fit() { starts.shrink_to_fit(); }

private:
    friend void ScanLines(std::string_view text, bool lineFeedOnly, ScannedLines& out);
    std::string_view text;
    std::vector<std::uint64_t> starts;  // one per line, then the end of the text
    bool lineFeedOnly = false;
};

struct ScannedLines {
    enum Flag : std::uint8_t { Quote = 1, Colon = 2, Brace = 4 };
    LineList lines;
    std::vector<std::uint8_t> flags;  // per line
    std::vector<int> quoted;          // ascending indices of the lines with Quote
    std::vector<std::uint64_t> quoteKeys;  // their TextKey bits
    std::vector<int> colons;          // ... with Colon
    std::vector<std::uint64_t> colonKeys;
};

// `lineFeedOnly`: every line feed ends a line, a carriage return stays on its line, and the text
// after the last feed is a line too. Otherwise CR LF, LF and CR each end a line and a last line
// without an ending still counts.
inline void ScanLines(std::string_view text, bool lineFeedOnly, ScannedLines& out) {
    out.lines.clear();
    out.flags.clear();
    out.quoted.clear();
    out.quoteKeys.clear();
    out.colons.clear();
    out.colonKeys.clear();
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t start = 0;
    std::size_t skipFeed = static_cast<std::size_t>(-1);  // the LF of a CR LF pair
    bool quote = false, colon = false, brace = false, anyColon = false;
    std::uint64_t quoteKey = 0, colonKey = 0;
    // Characters from `at` on that still belong to the line, at most `most`.
    auto inLine = [&](std::size_t at, std::size_t most) {
        std::size_t n = 0;
        while (n < most && at + n < size && data[at + n] != '\n' && (lineFeedOnly || data[at + n] != '\r')) ++n;
        return n;
    };

    out.lines.text = text;
    out.lines.lineFeedOnly = lineFeedOnly;
    auto endLine = [&](std::size_t) {
        const int index = static_cast<int>(out.flags.size());
        out.lines.starts.push_back(start);
        if (quote) {
            out.quoted.push_back(index);
            out.quoteKeys.push_back(quoteKey);
        }
        if (colon) {
            out.colons.push_back(index);
            out.colonKeys.push_back(colonKey);
        }
        out.flags.push_back(static_cast<std::uint8_t>((quote ? ScannedLines::Quote : 0) |
                                                      (colon ? ScannedLines::Colon : 0) |
                                                      (brace ? ScannedLines::Brace : 0)));
        quote = colon = brace = anyColon = false;
        quoteKey = colonKey = 0;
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
            case '"':
                quote = true;
                if (inLine(at + 1, TextKey::AfterQuote) == TextKey::AfterQuote)
                    quoteKey |= TextKey::Bit({data + at + 1, TextKey::AfterQuote});
                return;
            case '}': brace = true; return;
            default: {  // ':'
                if (!anyColon) {
                    anyColon = true;
                    std::size_t first = start;
                    while (first < at && (data[first] == ' ' || data[first] == '\t' || data[first] == '\r')) ++first;
                    if (at == first + 1 && data[first] == 'a') return;  // a value line's "a:"
                }
                colon = true;
                if (at >= start + TextKey::BeforeColon && inLine(at + 1, 1) == 1)
                    colonKey |= TextKey::Bit({data + at - TextKey::BeforeColon, TextKey::BeforeColon}, {data + at + 1, 1});
                return;
            }
        }
    };

    // The exact room for every line (at most one per line end), so that the list neither grows
    // in steps nor holds an old copy beside the new one while it does.
    const std::size_t ends = CountLineEnds(text, lineFeedOnly);
    out.lines.starts.reserve(ends + 2);
    out.flags.reserve(ends + 1);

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
    out.lines.starts.push_back(size);
}

}  // namespace Brenn::Quill
