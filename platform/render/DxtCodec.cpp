/*
 * Compresses RGBA8 pixels into DXT1 and DXT5 blocks and expands them again, one 4 x 4 tile at a
 * time. The image functions check the sizes, then pass tiles through a 64-byte buffer to the block
 * functions. Encoding a colour block picks two endpoints along the tile's main colour axis, gives
 * each pixel its nearest palette entry, then refines the endpoints while the error falls. Decoding
 * rebuilds the same palettes from the stored endpoints, so the encoder measures its error against
 * the colours a reader will get. No state is kept between calls.
 */
#include "platform/render/DxtCodec.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvo::dxt {
namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Rounds to the nearest 5- or 6-bit level: red 128 gives 128 * 31 / 255 = 15.56, stored as 16. The
// clamp matters because RefineEndpoints can solve for values outside 0..255, which would otherwise
// spill into the neighbouring fields.
std::uint16_t Pack565(float r, float g, float b) {
    auto q = [](float v, int levels) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0f, 255.0f) * static_cast<float>(levels) / 255.0f));
    };
    return static_cast<std::uint16_t>((q(r, 31) << 11) | (q(g, 63) << 5) | q(b, 31));
}

// Repeats the high bits in the freed low bits so that the full range is reached: 31 becomes 248 |
// 7 = 255, and 16 becomes 128 | 4 = 132.
Rgb Unpack565(std::uint16_t c) {
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)};
}

// Weighted mean with integer division, which truncates. The weights must add up to div, or the
// result could leave 0..255.
Rgb Mix(Rgb a, Rgb b, int wa, int wb, int div) {
    return {(wa * a.r + wb * b.r) / div, (wa * a.g + wb * b.g) / div, (wa * a.b + wb * b.b) / div};
}

// Palette of a colour block; `fourColour` is the opaque mode.
std::array<Rgb, 4> Palette(std::uint16_t c0, std::uint16_t c1, bool fourColour) {
    const Rgb a = Unpack565(c0), b = Unpack565(c1);
    if (fourColour) return {a, b, Mix(a, b, 2, 1, 3), Mix(a, b, 1, 2, 3)};
    // In three-colour mode the third entry is the midpoint and the fourth is black, which
    // ReadColourBlock makes transparent.
    return {a, b, Mix(a, b, 1, 1, 2), Rgb{}};
}

// Squared RGB distance, ignoring alpha. The largest value, 3 * 255 * 255 = 195075, fits easily in
// an int.
int Distance2(const std::uint8_t* p, Rgb c) {
    const int dr = p[0] - c.r, dg = p[1] - c.g, db = p[2] - c.b;
    return dr * dr + dg * dg + db * db;
}

// A candidate encoding: two packed endpoints, two index bits per pixel with pixel 0 in the lowest
// bits, and the summed squared error used to compare candidates.
struct ColourFit {
    std::uint16_t c0 = 0, c1 = 0;
    std::uint32_t indices = 0;
    long error = 0;
};

// Uses the four-colour palette whatever the order of c0 and c1, so WriteColourBlock has to put the
// endpoints in order before storing them. On a tie the lower index wins.
ColourFit FitIndices(const std::uint8_t* rgba, std::uint16_t c0, std::uint16_t c1) {
    ColourFit fit{c0, c1, 0, 0};
    const auto palette = Palette(c0, c1, true);
    for (int i = 0; i < 16; ++i) {
        int best = 0, bestError = Distance2(rgba + 4 * i, palette[0]);
        for (int k = 1; k < 4; ++k) {
            const int e = Distance2(rgba + 4 * i, palette[static_cast<std::size_t>(k)]);
            if (e < bestError) best = k, bestError = e;
        }
        fit.indices |= static_cast<std::uint32_t>(best) << (2 * i);
        fit.error += bestError;
    }
    return fit;
}

// Endpoints that best reproduce the pixels with the given indices (least squares on the
// weights 1, 0, 2/3, 1/3 of the first endpoint).
bool RefineEndpoints(const std::uint8_t* rgba, std::uint32_t indices, std::uint16_t& c0, std::uint16_t& c1) {
    static constexpr float weight[4] = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};
    float aa = 0, bb = 0, ab = 0, ax[3] = {}, bx[3] = {};
    for (int i = 0; i < 16; ++i) {
        // Each pixel is modelled as a * e0 + b * e1. The sums gathered here are the terms of the 2
        // x 2 normal equations, with one right-hand side per channel.
        const float a = weight[(indices >> (2 * i)) & 3], b = 1.0f - a;
        aa += a * a, bb += b * b, ab += a * b;
        for (int ch = 0; ch < 3; ++ch) {
            ax[ch] += a * rgba[4 * i + ch];
            bx[ch] += b * rgba[4 * i + ch];
        }
    }
    const float det = aa * bb - ab * ab;
    // The two endpoints can't be told apart when all pixels have the same weight. With every index
    // 0, aa is 16 while bb and ab are 0, so det is 0; c0 and c1 are then left unchanged.
    if (std::fabs(det) < 1e-6f) return false;
    float e0[3], e1[3];
    for (int ch = 0; ch < 3; ++ch) {
        e0[ch] = (ax[ch] * bb - bx[ch] * ab) / det;
        e1[ch] = (bx[ch] * aa - ax[ch] * ab) / det;
    }
    c0 = Pack565(e0[0], e0[1], e0[2]);
    c1 = Pack565(e1[0], e1[1], e1[2]);
    return true;
}

// Endpoints from the extremes of the pixels along their principal axis.
void InitialEndpoints(const std::uint8_t* rgba, std::uint16_t& c0, std::uint16_t& c1) {
    float mean[3] = {};
    for (int i = 0; i < 16; ++i)
        for (int ch = 0; ch < 3; ++ch) mean[ch] += rgba[4 * i + ch] / 16.0f;
    // The upper half of the symmetric covariance matrix, which describes how the channels vary
    // together around the mean.
    float cov[6] = {};  // rr rg rb gg gb bb
    for (int i = 0; i < 16; ++i) {
        const float r = rgba[4 * i] - mean[0], g = rgba[4 * i + 1] - mean[1], b = rgba[4 * i + 2] - mean[2];
        cov[0] += r * r, cov[1] += r * g, cov[2] += r * b, cov[3] += g * g, cov[4] += g * b, cov[5] += b * b;
    }
    // Power iteration: repeated multiplication by the covariance turns the vector towards the
    // direction of greatest spread. Dividing by the largest component keeps the numbers from
    // growing at each step.
    float axis[3] = {1, 1, 1};
    for (int iteration = 0; iteration < 8; ++iteration) {
        const float x = cov[0] * axis[0] + cov[1] * axis[1] + cov[2] * axis[2];
        const float y = cov[1] * axis[0] + cov[3] * axis[1] + cov[4] * axis[2];
        const float z = cov[2] * axis[0] + cov[4] * axis[1] + cov[5] * axis[2];
        const float m = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
        // A single-colour tile has zero covariance, so this stops before a division by zero and
        // keeps the starting axis. Both endpoints then come from pixel 0.
        if (m < 1e-6f) break;
        axis[0] = x / m, axis[1] = y / m, axis[2] = z / m;
    }
    int lo = 0, hi = 0;
    float loDot = 1e30f, hiDot = -1e30f;
    for (int i = 0; i < 16; ++i) {
        // The mean isn't subtracted, since it would shift all the projections equally and leave
        // their order alone.
        const float d = rgba[4 * i] * axis[0] + rgba[4 * i + 1] * axis[1] + rgba[4 * i + 2] * axis[2];
        if (d < loDot) loDot = d, lo = i;
        if (d > hiDot) hiDot = d, hi = i;
    }
    const std::uint8_t* a = rgba + 4 * hi;
    const std::uint8_t* b = rgba + 4 * lo;
    c0 = Pack565(a[0], a[1], a[2]);
    c1 = Pack565(b[0], b[1], b[2]);
}

// Runs at most two refinements, each starting from the indices of the best fit so far. A
// refinement is kept only if it lowers the error, because rounding to 565 can make a solved pair
// worse than the old one.
void WriteColourBlock(const std::uint8_t* rgba, std::uint8_t* out) {
    std::uint16_t c0 = 0, c1 = 0;
    InitialEndpoints(rgba, c0, c1);
    ColourFit best = FitIndices(rgba, c0, c1);
    for (int pass = 0; pass < 2; ++pass) {
        std::uint16_t r0 = best.c0, r1 = best.c1;
        if (!RefineEndpoints(rgba, best.indices, r0, r1)) break;
        const ColourFit refined = FitIndices(rgba, r0, r1);
        if (refined.error >= best.error) break;
        best = refined;
    }
    // Four-colour mode needs c0 > c1; swapping the endpoints swaps indices 0<->1 and 2<->3.
    if (best.c0 < best.c1) {
        std::swap(best.c0, best.c1);
        // Flips the low bit of all sixteen indices at once, so 0 (00) becomes 1 (01) and 2 (10)
        // becomes 3 (11).
        best.indices ^= 0x55555555u;
    } else if (best.c0 == best.c1) {
        // A DXT1 reader takes equal endpoints as three-colour mode, where index 3 is transparent.
        // Index 0 means c0 in both modes.
        best.indices = 0;
    }
    // Endpoints and indices are stored low byte first, matching the shifts in ReadColourBlock.
    out[0] = static_cast<std::uint8_t>(best.c0), out[1] = static_cast<std::uint8_t>(best.c0 >> 8);
    out[2] = static_cast<std::uint8_t>(best.c1), out[3] = static_cast<std::uint8_t>(best.c1 >> 8);
    for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<std::uint8_t>(best.indices >> (8 * k));
}

// The order of the endpoints selects the mode in DXT1; DXT5 passes alwaysFourColour so that the
// order has no effect. All four bytes of each pixel are written, including alpha.
void ReadColourBlock(const std::uint8_t* block, std::uint8_t* rgba, bool alwaysFourColour) {
    const auto c0 = static_cast<std::uint16_t>(block[0] | (block[1] << 8));
    const auto c1 = static_cast<std::uint16_t>(block[2] | (block[3] << 8));
    const bool fourColour = alwaysFourColour || c0 > c1;
    const auto palette = Palette(c0, c1, fourColour);
    const std::uint32_t bits = static_cast<std::uint32_t>(block[4]) | (static_cast<std::uint32_t>(block[5]) << 8) |
                               (static_cast<std::uint32_t>(block[6]) << 16) | (static_cast<std::uint32_t>(block[7]) << 24);
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t index = (bits >> (2 * i)) & 3;
        const Rgb c = palette[index];
        std::uint8_t* p = rgba + 4 * i;
        p[0] = static_cast<std::uint8_t>(c.r), p[1] = static_cast<std::uint8_t>(c.g), p[2] = static_cast<std::uint8_t>(c.b);
        p[3] = (!fourColour && index == 3) ? 0 : 255;
    }
}

// With a0 > a1 six values are interpolated between the ends: for 255 and 0 the first is 6 * 255 /
// 7 = 218. Otherwise there are four, and the last two entries are fixed at 0 and 255.
std::array<int, 8> AlphaPalette(int a0, int a1) {
    std::array<int, 8> p{a0, a1};
    if (a0 > a1) {
        for (int k = 1; k <= 6; ++k) p[static_cast<std::size_t>(k + 1)] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (int k = 1; k <= 4; ++k) p[static_cast<std::size_t>(k + 1)] = ((5 - k) * a0 + k * a1) / 5;
        p[6] = 0, p[7] = 255;
    }
    return p;
}

void WriteAlphaBlock(const std::uint8_t* rgba, std::uint8_t* out) {
    int lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) lo = std::min<int>(lo, rgba[4 * i + 3]), hi = std::max<int>(hi, rgba[4 * i + 3]);
    // Storing the maximum first selects the eight-value palette whenever the alphas differ. If
    // they are all equal the indices stay 0, which reads back as exactly that alpha.
    out[0] = static_cast<std::uint8_t>(hi), out[1] = static_cast<std::uint8_t>(lo);
    std::uint64_t bits = 0;
    if (hi > lo) {
        const auto palette = AlphaPalette(hi, lo);
        for (int i = 0; i < 16; ++i) {
            const int a = rgba[4 * i + 3];
            std::uint64_t best = 0;
            // One more than the largest possible difference, so the first palette entry is always
            // accepted.
            int bestError = 256;
            for (std::size_t k = 0; k < 8; ++k)
                if (const int e = std::abs(a - palette[k]); e < bestError) best = k, bestError = e;
            bits |= best << (3 * i);
        }
    }
    for (int k = 0; k < 6; ++k) out[2 + k] = static_cast<std::uint8_t>(bits >> (8 * k));
}

void ReadAlphaBlock(const std::uint8_t* block, std::uint8_t* rgba) {
    const auto palette = AlphaPalette(block[0], block[1]);
    // Sixteen 3-bit indices fill 48 bits and cross byte boundaries (pixel 2 uses bits 6 to 8), so
    // the six bytes are joined before they are split up.
    std::uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits |= static_cast<std::uint64_t>(block[2 + k]) << (8 * k);
    for (int i = 0; i < 16; ++i) rgba[4 * i + 3] = static_cast<std::uint8_t>(palette[(bits >> (3 * i)) & 7]);
}

}  // namespace

// The alpha of the input is dropped; these blocks decode with alpha 255.
void EncodeDxt1Block(const std::uint8_t* rgba, std::uint8_t* block) { WriteColourBlock(rgba, block); }

// The alpha half takes bytes 0 to 7 and the colour half bytes 8 to 15.
void EncodeDxt5Block(const std::uint8_t* rgba, std::uint8_t* block) {
    WriteAlphaBlock(rgba, block);
    WriteColourBlock(rgba, block + 8);
}

void DecodeDxt1Block(const std::uint8_t* block, std::uint8_t* rgba) { ReadColourBlock(block, rgba, false); }

void DecodeDxt5Block(const std::uint8_t* block, std::uint8_t* rgba) {
    // Colour must be read first: it sets each alpha to 255, which ReadAlphaBlock then replaces.
    ReadColourBlock(block + 8, rgba, true);
    ReadAlphaBlock(block, rgba);
}

// Rounds both sides up to whole tiles: 5 x 3 pixels need 2 * 1 blocks, so 16 bytes as DXT1 or 32
// as DXT5. Sizes of zero or less give 0.
std::size_t ImageBytes(int width, int height, bool dxt5) {
    if (width <= 0 || height <= 0) return 0;
    const auto blocks = static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4);
    return blocks * (dxt5 ? dxt5BlockBytes : dxt1BlockBytes);
}

namespace {

// Shared by both directions. Spans longer than needed pass, but an empty or negative image size is
// refused.
bool Fits(std::size_t rgbaBytes, std::size_t blockBytes, int width, int height, bool dxt5) {
    if (width <= 0 || height <= 0) return false;
    return rgbaBytes >= static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4 &&
           blockBytes >= ImageBytes(width, height, dxt5);
}

}  // namespace

bool EncodeImage(std::span<const std::uint8_t> rgba, int width, int height, bool dxt5, std::span<std::uint8_t> out) {
    if (!Fits(rgba.size(), out.size(), width, height, dxt5)) return false;
    const std::size_t blockBytes = dxt5 ? dxt5BlockBytes : dxt1BlockBytes;
    std::uint8_t tile[64];
    std::size_t offset = 0;
    for (int by = 0; by < height; by += 4)
        for (int bx = 0; bx < width; bx += 4, offset += blockBytes) {
            for (int i = 0; i < 16; ++i) {
                // Clamping repeats the edge pixels: at width 5 the second tile reads column 4 four
                // times. Padding with real colours avoids pulling the endpoints towards a colour
                // that isn't in the image.
                const int x = std::min(bx + (i & 3), width - 1), y = std::min(by + (i >> 2), height - 1);
                std::copy_n(rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4, 4, tile + 4 * i);
            }
            if (dxt5) EncodeDxt5Block(tile, out.data() + offset);
            else EncodeDxt1Block(tile, out.data() + offset);
        }
    return true;
}

bool DecodeImage(std::span<const std::uint8_t> blocks, int width, int height, bool dxt5, std::span<std::uint8_t> rgba) {
    if (!Fits(rgba.size(), blocks.size(), width, height, dxt5)) return false;
    const std::size_t blockBytes = dxt5 ? dxt5BlockBytes : dxt1BlockBytes;
    std::uint8_t tile[64];
    std::size_t offset = 0;
    for (int by = 0; by < height; by += 4)
        for (int bx = 0; bx < width; bx += 4, offset += blockBytes) {
            if (dxt5) DecodeDxt5Block(blocks.data() + offset, tile);
            else DecodeDxt1Block(blocks.data() + offset, tile);
            for (int i = 0; i < 16; ++i) {
                const int x = bx + (i & 3), y = by + (i >> 2);
                // Padding pixels of an edge tile have no place in the image; writing them would
                // land in the next row or past the end.
                if (x >= width || y >= height) continue;
                std::copy_n(tile + 4 * i, 4, rgba.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4);
            }
        }
    return true;
}

}  // namespace kelvo::dxt
