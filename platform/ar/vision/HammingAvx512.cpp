// The vector path on processors with AVX-512's 64-bit population count: one XOR and one count
// per descriptor. Compiled for that instruction set only; run only where the processor has it.
#include "platform/ar/vision/HammingKernels.h"
#include "platform/ar/vision/HammingPaths.h"

namespace kelvo {
namespace {

inline __m256i Counts(__m256i query, const std::uint8_t* descriptor) {
    return _mm256_popcnt_epi64(_mm256_xor_si256(query, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(descriptor))));
}

}  // namespace

void NearestThreeAvx512(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]) {
    VectorNearestThree(query, descriptors, count, out);
}

void HammingDistancesAvx512(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out) {
    VectorDistances(query, descriptors, count, out);
}

}  // namespace kelvo
