// The vector path on processors with AVX2 but no vector population count: each byte's count
// looked up a nibble at a time in a 16-entry table, and the bytes of each 64-bit lane summed.
// Compiled for AVX2 only; run only where the processor has it.
#include "platform/ar/vision/HammingKernels.h"
#include "platform/ar/vision/HammingPaths.h"

namespace kelvo {
namespace {

inline __m256i Counts(__m256i query, const std::uint8_t* descriptor) {
    const __m256i x = _mm256_xor_si256(query, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(descriptor)));
    const __m256i bitsIn = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                            2, 3, 2, 3, 3, 4);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i low = _mm256_shuffle_epi8(bitsIn, _mm256_and_si256(x, nibble));
    const __m256i high = _mm256_shuffle_epi8(bitsIn, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
    return _mm256_sad_epu8(_mm256_add_epi8(low, high), _mm256_setzero_si256());
}

}  // namespace

void NearestThreeAvx2(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]) {
    VectorNearestThree(query, descriptors, count, out);
}

void HammingDistancesAvx2(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out) {
    VectorDistances(query, descriptors, count, out);
}

}  // namespace kelvo
