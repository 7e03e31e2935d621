#pragma once
// One pass over a document's text: the lines as views into it, the lines that hold a double
// quote, the lines that hold a colon other than the "a:" that opens an array's value line, and
// the lines that hold a closing brace. The text is read sixteen bytes at a time; only line ends,
// quotes, colons and closing braces stop the scan. A long text may be scanned in parts at once,
// and the text behind the scan may be given back to the system as it goes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>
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

// Told of every stretch of text the scan has passed, [from, from + size), so that a mapped file
// can give its pages back; empty when nothing is to be given back.
using ScannedText = std::function<void(const char* from, std::size_t size)>;

// The scan hands passed text on in stretches of this size.
inline constexpr std::size_t ScannedStretch = std::size_t{1} << 20;

// Line feeds, and unless `lineFeedOnly` carriage returns too, in `text` (an upper bound of the
// line count), sixteen bytes at a time.
inline std::size_t CountLineEnds(std::string_view text, bool lineFeedOnly, const ScannedText& passed = {}) {
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t ends = 0, i = 0, handed = 0;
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
        if (passed && i - handed >= ScannedStretch) {
            passed(data + handed, i - handed);
            handed = i;
        }
    }
#endif
    for (; i < size; ++i) ends += data[i] == '\n' || (!lineFeedOnly && data[i] == '\r');
    if (passed && size > handed) passed(data + handed, size - handed);
    return ends;
}

struct ScannedLines;
inline void ScanLines(std::string_view text, bool lineFeedOnly, ScannedLines& out, int parts = 1,
                      const ScannedText& passed = {});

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
    // Offset in the text where line `k` starts, read from the line starts alone.
    std::size_t Offset(std::size_t k) const { return static_cast<std::size_t>(starts[k]); }
    // Bytes of line `k` with its line end, read from the line starts alone.
    std::size_t SpanLength(std::size_t k) const { return static_cast<std::size_t>(starts[k + 1] - starts[k]); }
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
    friend void ScanLines(std::string_view text, bool lineFeedOnly, ScannedLines& out, int parts,
                          const ScannedText& passed);
    friend void ScanPart(std::string_view text, std::size_t begin, std::size_t end, bool lineFeedOnly,
                         ScannedLines& out, const ScannedText& passed);
    std::string_view text;
    std::vector<std::uint64_t> starts;  // one per line, then the end of the text
    bool lineFeedOnly = false;
};

struct ScannedLines {
    // TopLevel: the line's first byte is neither a blank nor a tab.
    enum Flag : std::uint8_t { Quote = 1, Colon = 2, Brace = 4, TopLevel = 8 };
    LineList lines;
    std::vector<std::uint8_t> flags;  // per line
    std::vector<int> quoted;          // ascending indices of the lines with Quote
    std::vector<std::uint64_t> quoteKeys;  // their TextKey bits
    std::vector<int> colons;          // ... with Colon
    std::vector<std::uint64_t> colonKeys;
};

// The lines that start in [begin, end) of `text`; `begin` starts a line, and `end` is the text's
// end or just after a line feed. Line starts are offsets into the whole text, line numbers count
// from the part's first line. The last line of the text (without a line end) is not ended here.
inline void ScanPart(std::string_view text, std::size_t begin, std::size_t end, bool lineFeedOnly,
                     ScannedLines& out, const ScannedText& passed) {
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t start = begin;
    std::size_t skipFeed = static_cast<std::size_t>(-1);  // the LF of a CR LF pair
    bool quote = false, colon = false, brace = false, top = false, anyColon = false;
    std::uint64_t quoteKey = 0, colonKey = 0;
    // Characters from `at` on that still belong to the line, at most `most`.
    auto inLine = [&](std::size_t at, std::size_t most) {
        std::size_t n = 0;
        while (n < most && at + n < size && data[at + n] != '\n' && (lineFeedOnly || data[at + n] != '\r')) ++n;
        return n;
    };

    // The first byte of a line is read as the line begins, while it is at hand.
    auto beginLine = [&](std::size_t at) {
        start = at;
        top = at < size && data[at] != ' ' && data[at] != '\t';
    };
    beginLine(begin);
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
                                                      (brace ? ScannedLines::Brace : 0) |
                                                      (top ? ScannedLines::TopLevel : 0)));
        quote = colon = brace = anyColon = false;
        quoteKey = colonKey = 0;
    };
    auto hit = [&](std::size_t at) {
        switch (data[at]) {
            case '\n':
                if (at == skipFeed) {
                    beginLine(at + 1);
                    return;
                }
                endLine(at);
                beginLine(at + 1);
                return;
            case '\r':
                if (lineFeedOnly) return;
                endLine(at);
                beginLine(at + 1);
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
    const std::size_t ends = CountLineEnds(text.substr(begin, end - begin), lineFeedOnly, passed);
    out.lines.starts.reserve(ends + 2);
    out.flags.reserve(ends + 1);

    std::size_t i = begin, handed = begin;
#ifdef __SSE2__
    const __m128i feed = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r'), dquote = _mm_set1_epi8('"'),
                  colonChar = _mm_set1_epi8(':'), close = _mm_set1_epi8('}');
    for (; i + 16 <= end; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i found = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, feed), _mm_cmpeq_epi8(v, ret)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, dquote), _mm_cmpeq_epi8(v, colonChar))),
            _mm_cmpeq_epi8(v, close));
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(found)); bits != 0; bits &= bits - 1)
            hit(i + static_cast<std::size_t>(__builtin_ctz(bits)));
        if (passed && i - handed >= ScannedStretch) {
            passed(data + handed, i - handed);
            handed = i;
        }
    }
#endif
    for (; i < end; ++i) {
        const char c = data[i];
        if (c == '\n' || c == '\r' || c == '"' || c == ':' || c == '}') hit(i);
    }
    if (end == size && (lineFeedOnly || start < size)) endLine(size);
    if (passed && end > handed) passed(data + handed, end - handed);
}

// `lineFeedOnly`: every line feed ends a line, a carriage return stays on its line, and the text
// after the last feed is a line too. Otherwise CR LF, LF and CR each end a line and a last line
// without an ending still counts. With `parts` above 1 a long text is cut after line feeds into
// that many parts, scanned at once (on parts - 1 more threads) and joined in order.
inline void ScanLines(std::string_view text, bool lineFeedOnly, ScannedLines& out, int parts,
                      const ScannedText& passed) {
    out = ScannedLines{};
    out.lines.text = text;
    out.lines.lineFeedOnly = lineFeedOnly;
    const std::size_t size = text.size();
    // Below a few stretches a part does not pay for its thread.
    const std::size_t count = std::clamp<std::size_t>(size / (4 * ScannedStretch), 1, static_cast<std::size_t>(std::max(parts, 1)));
    if (count == 1) {
        ScanPart(text, 0, size, lineFeedOnly, out, passed);
        out.lines.starts.push_back(size);
        return;
    }
    std::vector<std::size_t> bounds{0};
    for (std::size_t k = 1; k < count; ++k) {
        const std::size_t feed = text.find('\n', std::max(bounds.back(), k * size / count));
        bounds.push_back(feed == std::string_view::npos ? size : feed + 1);
    }
    bounds.push_back(size);
    std::vector<ScannedLines> scanned(count);
    {
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < count; ++k)
            helpers.emplace_back([&, k] { ScanPart(text, bounds[k], bounds[k + 1], lineFeedOnly, scanned[k], passed); });
        ScanPart(text, bounds[0], bounds[1], lineFeedOnly, scanned[0], passed);
    }
    std::size_t lines = 0, quoted = 0, colons = 0;
    for (const ScannedLines& part : scanned) {
        lines += part.flags.size();
        quoted += part.quoted.size();
        colons += part.colons.size();
    }
    out.lines.starts.reserve(lines + 1);
    out.flags.reserve(lines);
    out.quoted.reserve(quoted);
    out.quoteKeys.reserve(quoted);
    out.colons.reserve(colons);
    out.colonKeys.reserve(colons);
    for (ScannedLines& part : scanned) {
        const int first = static_cast<int>(out.flags.size());
        auto append = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
        append(out.lines.starts, part.lines.starts);
        append(out.flags, part.flags);
        for (int index : part.quoted) out.quoted.push_back(first + index);
        append(out.quoteKeys, part.quoteKeys);
        for (int index : part.colons) out.colons.push_back(first + index);
        append(out.colonKeys, part.colonKeys);
        part = ScannedLines{};
    }
    out.lines.starts.push_back(size);
}

}  // namespace Brenn::Quill
