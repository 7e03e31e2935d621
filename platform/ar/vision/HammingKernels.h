#pragma once
// The Hamming loops shared by the vector paths, four descriptors a step. Each path's file is
// compiled for its instruction set and includes this header with its own `Counts`: the population
// counts of the query XOR a descriptor, one per 64-bit lane. Everything here has internal
// linkage, so no path's instructions end up in code another path or the portable one runs.
// The files are compiled with the population count instruction, which every processor with
// AVX2 has.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/ar/vision/HammingScalar.h"

namespace kelvo {
namespace {

inline __m256i Counts(__m256i query, const std::uint8_t* descriptor);

// The query's distances to four descriptors, one per 64-bit lane.
inline __m256i FourDistances(__m256i query, const std::uint8_t* d0, const std::uint8_t* d1, const std::uint8_t* d2,
                             const std::uint8_t* d3) {
    const __m256i c0 = Counts(query, d0), c1 = Counts(query, d1), c2 = Counts(query, d2), c3 = Counts(query, d3);
    // [c0 01, c1 01, c0 23, c1 23] and the same for c2, c3; then the halves added.
    const __m256i a = _mm256_add_epi64(_mm256_unpacklo_epi64(c0, c1), _mm256_unpackhi_epi64(c0, c1));
    const __m256i b = _mm256_add_epi64(_mm256_unpacklo_epi64(c2, c3), _mm256_unpackhi_epi64(c2, c3));
    return _mm256_add_epi64(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
}

// Only the lanes that can enter the three nearest go through the scalar insertion.
inline void VectorNearestThree(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count,
                               Neighbour out[3]) {
    out[0] = out[1] = out[2] = Neighbour{};
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m256i d = FourDistances(q, descriptors + 32 * i, descriptors + 32 * (i + 1), descriptors + 32 * (i + 2),
                                        descriptors + 32 * (i + 3));
        const __m256i bound = _mm256_set1_epi64x(out[2].distance);
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi64(bound, d)) == 0) continue;
        alignas(32) std::int64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), d);
        for (std::size_t k = 0; k < 4; ++k) Consider(out, static_cast<int>(i + k), static_cast<int>(lanes[k]));
    }
    for (; i < count; ++i) Consider(out, static_cast<int>(i), Distance<true>(query, descriptors + 32 * i));
}

// Scattered descriptors are mostly outside the cache: their loads are started well before use.
inline void VectorDistances(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out) {
    constexpr std::size_t ahead = 16;
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        for (std::size_t k = i + ahead; k < i + ahead + 4 && k < count; ++k) __builtin_prefetch(descriptors[k]);
        const __m256i d = FourDistances(q, descriptors[i], descriptors[i + 1], descriptors[i + 2], descriptors[i + 3]);
        // The low 32 bits of each lane, in order.
        const __m128i packed = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(d, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
    for (; i < count; ++i) out[i] = Distance<true>(query, descriptors[i]);
}

}  // namespace
}  // namespace kelvo
