#pragma once
// The scalar pieces every Hamming path uses: one distance, and the insertion into the three
// nearest. Internal linkage, so that each path's file compiles its own copy for its own
// instruction set.
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/ar/vision/Hamming.h"

namespace kelvo {
namespace {

// With `hardware`, the compiler's population count, which is one instruction where the
// function it is inlined into may use it.
template <bool hardware>
inline int Distance(const std::uint8_t* a, const std::uint8_t* b) {
    int d = 0;
    for (int i = 0; i < 32; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if constexpr (hardware) d += __builtin_popcountll(x ^ y);
        else d += std::popcount(x ^ y);
    }
    return d;
}

// Keeps the three nearest, the earlier of equally near ones first.
inline void Consider(Neighbour out[3], int index, int d) {
    if (d >= out[2].distance) return;
    const Neighbour n{index, d};
    if (d < out[0].distance) {
        out[2] = out[1];
        out[1] = out[0];
        out[0] = n;
    } else if (d < out[1].distance) {
        out[2] = out[1];
        out[1] = n;
    } else {
        out[2] = n;
    }
}

}  // namespace
}  // namespace kelvo
