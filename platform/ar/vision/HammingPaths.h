#pragma once
// The ways this build counts Hamming distances, for the functions of Hamming.h to choose from and
// for tests to check every one the processor runs against a plain count.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ar/vision/Hamming.h"

namespace kelvo {

struct HammingPath {
    const char* name;
    void (*nearestThree)(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]);
    void (*distances)(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out);
};

// The paths this processor runs, fastest first; NearestThree and HammingDistances take the first.
std::span<const HammingPath> HammingPaths();

#if defined(KELVO_HAMMING_VECTOR_PATHS)
// Each compiled for its instruction set alone, where the build has them (x86-64, GCC or Clang).
void NearestThreeAvx512(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]);
void HammingDistancesAvx512(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out);
void NearestThreeAvx2(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]);
void HammingDistancesAvx2(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out);
#endif

}  // namespace kelvo
