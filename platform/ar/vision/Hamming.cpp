/*
 * Measures how many bits differ between binary descriptors of 32 bytes, using the fastest routine
 * the running processor supports. The candidate routines are gathered once into a list ordered by
 * preference, and the batch functions NearestThree and HammingDistances go through its first
 * entry. HammingDistance, for a single pair, skips the list and chooses only between the popcnt
 * and portable versions.
 */
#include "platform/ar/vision/Hamming.h"

#include <vector>

#include "platform/ar/vision/HammingPaths.h"
#include "platform/ar/vision/HammingScalar.h"

namespace kelvo {
namespace {

template <bool hardware>
inline void Nearest(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]) {
    // Resetting all three slots drops whatever the caller left there; with a count of zero they
    // come back as default Neighbours.
    out[0] = out[1] = out[2] = Neighbour{};
    // Descriptors lie packed 32 bytes apart, so index 3 starts at byte 96, and the index passed on
    // is the row number.
    for (std::size_t i = 0; i < count; ++i) Consider(out, static_cast<int>(i), Distance<hardware>(query, descriptors + 32 * i));
}

template <bool hardware>
inline void Distances(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out) {
    // Scattered descriptors are mostly outside the cache: their loads are started well before use.
    constexpr std::size_t ahead = 16;
    for (std::size_t i = 0; i < count; ++i) {
        // The bound keeps the look-ahead inside the pointer array: with 20 descriptors, steps 0 to
        // 3 prefetch entries 16 to 19 and the rest prefetch nothing.
        if (i + ahead < count) __builtin_prefetch(descriptors[i + ahead]);
        out[i] = Distance<hardware>(query, descriptors[i]);
    }
}

void NearestPortable(const std::uint8_t* q, const std::uint8_t* d, std::size_t n, Neighbour out[3]) { Nearest<false>(q, d, n, out); }
void DistancesPortable(const std::uint8_t* q, const std::uint8_t* const* d, std::size_t n, int* out) {
    Distances<false>(q, d, n, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The target attribute lets the compiler emit popcnt here whatever the build's baseline, so call
// it only once HasPopcnt has returned true.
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
// Asked on first use, not at static initialisation, which a caller's own could precede.
bool HasPopcnt() {
    static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt"));
    return has;
}
#endif

// Order matters: Fastest takes the front entry, so a new path belongs before the slower ones and
// behind its own processor check.
std::vector<HammingPath> PathsOfThisProcessor() {
    std::vector<HammingPath> paths;
#if defined(KELVO_HAMMING_VECTOR_PATHS)
    const bool avx2 = HasPopcnt() && __builtin_cpu_supports("avx2");  // the count first: it readies the processor checks
    if (avx2 && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vpopcntdq"))
        paths.push_back({"AVX-512", NearestThreeAvx512, HammingDistancesAvx512});
    if (avx2) paths.push_back({"AVX2", NearestThreeAvx2, HammingDistancesAvx2});
#endif
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasPopcnt()) paths.push_back({"popcnt", NearestPopcnt, DistancesPopcnt});
#endif
    // Added unconditionally, so the list is never empty and front() in Fastest is valid.
    paths.push_back({"portable", NearestPortable, DistancesPortable});
    return paths;
}

const HammingPath& Fastest() {
    static const HammingPath fastest = HammingPaths().front();
    return fastest;
}

}  // namespace

// The span views a static vector that is not changed after it is built, so callers may keep it.
std::span<const HammingPath> HammingPaths() {
    static const std::vector<HammingPath> paths = PathsOfThisProcessor();
    return paths;
}

int HammingDistance(const std::uint8_t* a, const std::uint8_t* b) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasPopcnt()) return DistancePopcnt(a, b);
#endif
    return Distance<false>(a, b);
}

void HammingDistances(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out) {
    Fastest().distances(query, descriptors, count, out);
}

void NearestThree(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]) {
    Fastest().nearestThree(query, descriptors, count, out);
}

}  // namespace kelvo
