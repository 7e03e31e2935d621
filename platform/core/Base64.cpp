/*
 * Converts between bytes and Base64 text. Encoding works through groups of three bytes; decoding
 * looks each character up in a table built at compile time and collects six bits at a time. The
 * two public decoders share one template and differ in their padding rule and in what they do with
 * partial output.
 */
#include "platform/core/Base64.h"

#include <algorithm>
#include <array>

namespace kelvo {
namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Negative, so these marks cannot clash with the values 0 to 63.
constexpr int invalid = -1, blank = -2, pad = -3;

constexpr std::array<int, 256> MakeTable() {
    std::array<int, 256> table{};
    for (auto& v : table) v = invalid;
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    for (char c : {' ', '\t', '\r', '\n'}) table[static_cast<unsigned char>(c)] = blank;
    table['='] = pad;
    return table;
}

constexpr auto table = MakeTable();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    // Bytes past the end read as zero, which fills up the last group.
    const auto byte = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        const std::size_t present = std::min<std::size_t>(bytes.size() - i, 3);
        // One input byte yields two characters and two pads: "M" becomes "TQ==".
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= present ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

namespace {

// Decodes into any container of bytes; false when the text is not Base64.
template <class Bytes>
bool Decode(std::string_view text, Bytes& out, Base64Padding rule) {
    using Byte = typename Bytes::value_type;
    out.reserve(out.size() + text.size() / 4 * 3);
    unsigned buffer = 0;
    int bits = 0, quantum = 0, padding = 0;
    for (char c : text) {
        const int v = table[static_cast<unsigned char>(c)];
        if (v == blank) continue;
        if (v == invalid) return false;
        if (v == pad) {
            // Padding only closes the last quantum, after at least two characters of it.
            if (quantum < 2 || quantum + padding >= 4) return false;
            ++padding;
            continue;
        }
        if (padding) return false;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        quantum = (quantum + 1) % 4;
        // Four characters carry 24 bits, so bytes come out after the second, third and fourth.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<Byte>((buffer >> bits) & 0xFF));
        }
    }
    // A single left-over character holds six bits, too few for a byte.
    if (quantum == 1) return false;
    // "TQ==" passes under both rules, "TQ" only with optional padding, and "TQ=" under neither.
    return (quantum + padding) % 4 == 0 || (rule == Base64Padding::Optional && padding == 0);
}

}  // namespace

std::optional<std::string> DecodeBase64(std::string_view text) {
    std::string out;
    if (!Decode(text, out, Base64Padding::Required)) return std::nullopt;
    return out;
}

bool AppendDecodedBase64(std::string_view text, std::vector<std::uint8_t>& out, Base64Padding padding) {
    const std::size_t start = out.size();
    if (Decode(text, out, padding)) return true;
    // Decoding may have added bytes before it met the error, so they are cut off again.
    out.resize(start);
    return false;
}

}  // namespace kelvo
