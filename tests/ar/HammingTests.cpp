/*
 * Checks fast descriptor matching against a reference simple enough to trust by reading. Random
 * 32-byte queries are paired with descriptors made by flipping some of their bits, and a
 * bit-by-bit count ranks the nearest three by insertion. Each available path then gets the same
 * query and must return the same indices and distances. It is also asked for distances through a
 * list of pointers, which need not follow one another in memory as the packed array does.
 */
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "platform/ar/vision/Hamming.h"
#include "platform/ar/vision/HammingPaths.h"

using namespace kelvo;

namespace {

// The two bytes promote to int when XORed; std::popcount takes unsigned types only, hence the
// cast.
int BitByBit(const std::uint8_t* a, const std::uint8_t* b) {
    int d = 0;
    for (int i = 0; i < 32; ++i) d += std::popcount(static_cast<unsigned>(a[i] ^ b[i]));
    return d;
}

// Descriptors near the query at random distances, with repeats so that ties occur.
std::vector<std::uint8_t> Descriptors(const std::vector<std::uint8_t>& query, std::size_t count, std::mt19937& random) {
    std::vector<std::uint8_t> out(count * 32);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* d = out.data() + 32 * i;
        // For i = 3 the step back is 1 to 3, so the source is descriptor 2, 1 or 0. Descriptor 0
        // has nothing before it, and the test on i also keeps the modulo from dividing by zero.
        if (i > 0 && random() % 4 == 0) {
            std::copy_n(d - 32 * (1 + random() % i), 32, d);
            continue;
        }
        std::copy_n(query.data(), 32, d);
        // A bit picked twice flips back, so the distance is at most the number of flips, not equal
        // to it.
        for (unsigned flips = random() % 140; flips > 0; --flips) d[random() % 32] ^= static_cast<std::uint8_t>(1u << (random() % 8));
    }
    return out;
}

}  // namespace

// Every path this processor runs, and the functions that choose among them, must agree with a
// plain count for every length, including the remainders a four-at-a-time loop leaves, and keep
// the earlier of equally near descriptors.
TEST(Hamming, EveryPathAgreesWithAPlainCount) {
    ASSERT_STREQ(HammingPaths().back().name, "portable");
    std::vector<HammingPath> paths(HammingPaths().begin(), HammingPaths().end());
    paths.push_back({"the chosen one", NearestThree, HammingDistances});
    for (const HammingPath& path : paths) {
        for (std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 63u, 1000u}) {
            SCOPED_TRACE(std::string(path.name) + ", " + std::to_string(count) + " descriptors");
            // Seeded by the length alone, so each path meets the same data.
            std::mt19937 random(static_cast<unsigned>(7 + count));
            for (int round = 0; round < 20; ++round) {
                std::vector<std::uint8_t> query(32);
                for (auto& b : query) b = static_cast<std::uint8_t>(random());
                const std::vector<std::uint8_t> all = Descriptors(query, count, random);
                // With fewer than three descriptors the unfilled places keep Neighbour's defaults,
                // and the path must leave them so too.
                Neighbour expected[3];
                std::vector<const std::uint8_t*> pointers;
                for (std::size_t i = 0; i < count; ++i) {
                    const int d = BitByBit(query.data(), all.data() + 32 * i);
                    pointers.push_back(all.data() + 32 * i);
                    ASSERT_EQ(HammingDistance(query.data(), all.data() + 32 * i), d);
                    // The strict comparison sends a tie on to the next place: distances 9, 5, 5
                    // end as indices 1, 2, 0.
                    for (int k = 0; k < 3; ++k)
                        if (d < expected[k].distance) {
                            for (int j = 2; j > k; --j) expected[j] = expected[j - 1];
                            expected[k] = {static_cast<int>(i), d};
                            break;
                        }
                }
                Neighbour found[3];
                path.nearestThree(query.data(), all.data(), count, found);
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(found[k].index, expected[k].index) << "place " << k;
                    EXPECT_EQ(found[k].distance, expected[k].distance) << "place " << k;
                }
                std::vector<int> distances(count);
                path.distances(query.data(), pointers.data(), count, distances.data());
                for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(distances[i], BitByBit(query.data(), pointers[i]));
            }
        }
    }
}
