#include "platform/ar/vision/Hamming.h"

#include <bit>
#include <cstring>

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

template <bool hardware>
inline void Nearest(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]) {
    out[0] = out[1] = out[2] = Neighbour{};
    for (std::size_t i = 0; i < count; ++i) {
        const int d = Distance<hardware>(query, descriptors + 32 * i);
        if (d >= out[2].distance) continue;
        Neighbour n{static_cast<int>(i), d};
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
#else
int DistancePopcnt(const std::uint8_t* a, const std::uint8_t* b) { return Distance<false>(a, b); }
void NearestPopcnt(const std::uint8_t* q, const std::uint8_t* d, std::size_t n, Neighbour out[3]) {
    Nearest<false>(q, d, n, out);
}
void DistancesPopcnt(const std::uint8_t* q, const std::uint8_t* const* d, std::size_t n, int* out) {
    Distances<false>(q, d, n, out);
}
const bool hasPopcnt = false;
#endif

}  // namespace

int HammingDistance(const std::uint8_t* a, const std::uint8_t* b) {
    return hasPopcnt ? DistancePopcnt(a, b) : Distance<false>(a, b);
}

void HammingDistances(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out) {
    if (hasPopcnt) DistancesPopcnt(query, descriptors, count, out);
    else Distances<false>(query, descriptors, count, out);
}

void NearestThree(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]) {
    if (hasPopcnt) NearestPopcnt(query, descriptors, count, out);
    else Nearest<false>(query, descriptors, count, out);
}

}  // namespace kelvo
