#pragma once
// Hamming distances between 32-byte binary descriptors, using the processor's population count
// instruction where it has one (the distribution's OpenCV is built without it, which makes its
// matcher several times slower).
#include <cstddef>
#include <cstdint>

namespace kelvo {

struct Neighbour {
    int index = -1;
    int distance = 257;
};

int HammingDistance(const std::uint8_t* a, const std::uint8_t* b);
// The query's distance to each of `count` descriptors found through `descriptors`, into `out`.
void HammingDistances(const std::uint8_t* query, const std::uint8_t* const* descriptors, std::size_t count, int* out);
// The three nearest of `count` descriptors stored one after another, nearest first.
void NearestThree(const std::uint8_t* query, const std::uint8_t* descriptors, std::size_t count, Neighbour out[3]);

}  // namespace kelvo
