/*
 * Decodes Base64 through a lookup table built at compile time. Sextets gather in an accumulator,
 * four of them yield three bytes, and a shorter last group is settled after the loop. Failure cuts
 * the output back to its starting length, so what the caller already had there survives.
 */
#include "fbx/stages/Base64.h"

#include <array>

namespace Brenn::Quill {

namespace {

constexpr std::array<std::int8_t, 256> MakeTable() {
    std::array<std::int8_t, 256> table{};
    // Zero is the value of 'A', so -1 has to mark foreign characters.
    for (auto& entry : table) entry = -1;
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t k = 0; k < alphabet.size(); ++k)
        table[static_cast<unsigned char>(alphabet[k])] = static_cast<std::int8_t>(k);
    return table;
}

constexpr auto Table = MakeTable();

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.reserve(start + text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;  // sextets held in `bits`
    bool padded = false;
    for (char c : text) {
        if (IsBlank(c)) continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        // Without the unsigned cast, bytes above 127 would index below zero where char is signed.
        const std::int8_t value = Table[static_cast<unsigned char>(c)];
        if (value < 0 || padded) {
            out.resize(start);
            return false;
        }
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // One sextet is 6 bits, too few for a byte.
    if (count == 1) {
        out.resize(start);
        return false;
    }
    if (count == 2) out.push_back(static_cast<std::uint8_t>(bits >> 4));
    // Three sextets hold 18 bits, of which the low 2 are dropped: "TWE" gives 77 and 97.
    if (count == 3) {
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return true;
}

}  // namespace Brenn::Quill
