#include "platform/ar/vision/Hamming.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace kelvo {
namespace {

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
    Neighbour n{index, d};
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

template <bool hardware>
inline void Nearest(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]) {
    out[0] = out[1] = out[2] = Neighbour{};
    for (std::size_t i = 0; i < count; ++i) Consider(out, static_cast<int>(i), Distance<hardware>(query, descriptors + 32 * i));
}

template <bool hardware>
inline void Distances(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out) {
    // Scattered descriptors are mostly outside the cache: their loads are started well before use.
    constexpr std::size_t ahead = 16;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + ahead < count) __builtin_prefetch(descriptors[i + ahead]);
        out[i] = Distance<hardware>(query, descriptors[i]);
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("popcnt"))) int DistancePopcnt(const std::uint8_t* a, const std::uint8_t* b) {
    return Distance<true>(a, b);
}
__attribute__((target("popcnt"))) void NearestPopcnt(const std::uint8_t* q, const std::uint8_t* d, std::size_t n,
                                                     Neighbour out[3]) {
    Nearest<true>(q, d, n, out);
}
__attribute__((target("popcnt"))) void DistancesPopcnt(const std::uint8_t* q, const std::uint8_t* const* d, std::size_t n,
                                                       int* out) {
    Distances<true>(q, d, n, out);
}
const bool hasPopcnt = __builtin_cpu_supports("popcnt");

// The population counts of the query XOR a descriptor, per 64 bits.
__attribute__((target("avx2,avx512vl,avx512vpopcntdq"))) inline __m256i Counts(__m256i query, const std::uint8_t* descriptor) {
    return _mm256_popcnt_epi64(_mm256_xor_si256(query, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(descriptor))));
}

// The query's distances to four descriptors, one per 64-bit lane.
__attribute__((target("avx2,avx512vl,avx512vpopcntdq"))) inline __m256i FourDistances(
    __m256i query, const std::uint8_t* d0, const std::uint8_t* d1, const std::uint8_t* d2, const std::uint8_t* d3) {
    const __m256i c0 = Counts(query, d0), c1 = Counts(query, d1), c2 = Counts(query, d2), c3 = Counts(query, d3);
    // [c0 01, c1 01, c0 23, c1 23] and the same for c2, c3; then the halves added.
    const __m256i a = _mm256_add_epi64(_mm256_unpacklo_epi64(c0, c1), _mm256_unpackhi_epi64(c0, c1));
    const __m256i b = _mm256_add_epi64(_mm256_unpacklo_epi64(c2, c3), _mm256_unpackhi_epi64(c2, c3));
    return _mm256_add_epi64(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
}

// Four descriptors a step: one 256-bit load, XOR and population count per descriptor, then the
// four 64-bit counts of each summed across lanes, so each distance costs a few vector
// instructions instead of four scalar loads and counts.
__attribute__((target("popcnt,avx2,avx512vl,avx512vpopcntdq"))) void NearestVector(const std::uint8_t* query,
                                                                              const std::uint8_t* descriptors,
                                                                              std::size_t count, Neighbour out[3]) {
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
__attribute__((target("popcnt,avx2,avx512vl,avx512vpopcntdq"))) void DistancesVector(const std::uint8_t* query,
                                                                                      const std::uint8_t* const* descriptors,
                                                                                      std::size_t count, int* out) {
    constexpr std::size_t ahead = 16;
    const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(query));
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        for (std::size_t k = i + ahead; k < std::min(i + ahead + 4, count); ++k) __builtin_prefetch(descriptors[k]);
        const __m256i d = FourDistances(q, descriptors[i], descriptors[i + 1], descriptors[i + 2], descriptors[i + 3]);
        // The low 32 bits of each lane, in order.
        const __m128i packed = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(d, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), packed);
    }
    for (; i < count; ++i) out[i] = Distance<true>(query, descriptors[i]);
}
const bool hasVectorPopcnt = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512vl") &&
                             __builtin_cpu_supports("avx512vpopcntdq");
#else
int DistancePopcnt(const std::uint8_t* a, const std::uint8_t* b) { return Distance<false>(a, b); }
void NearestPopcnt(const std::uint8_t* q, const std::uint8_t* d, std::size_t n, Neighbour out[3]) {
    Nearest<false>(q, d, n, out);
}
void DistancesPopcnt(const std::uint8_t* q, const std::uint8_t* const* d, std::size_t n, int* out) {
    Distances<false>(q, d, n, out);
}
const bool hasPopcnt = false;
void NearestVector(const std::uint8_t* q, const std::uint8_t* d, std::size_t n, Neighbour out[3]) {
    Nearest<false>(q, d, n, out);
}
void DistancesVector(const std::uint8_t* q, const std::uint8_t* const* d, std::size_t n, int* out) {
    Distances<false>(q, d, n, out);
}
const bool hasVectorPopcnt = false;
#endif

}  // namespace

int HammingDistance(const std::uint8_t* a, const std::uint8_t* b) {
    return hasPopcnt ? DistancePopcnt(a, b) : Distance<false>(a, b);
}

void HammingDistances(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out) {
    if (hasVectorPopcnt) DistancesVector(query, descriptors, count, out);
    else if (hasPopcnt) DistancesPopcnt(query, descriptors, count, out);
    else Distances<false>(query, descriptors, count, out);
}

void NearestThree(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]) {
    if (hasVectorPopcnt) NearestVector(query, descriptors, count, out);
    else if (hasPopcnt) NearestPopcnt(query, descriptors, count, out);
    else Nearest<false>(query, descriptors, count, out);
}

}  // namespace kelvo
