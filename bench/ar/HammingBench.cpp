// Speed of each Hamming path this processor runs, on one core: the three nearest of a marker's
// descriptors for each of a frame's features, as the detector matches them, and distances to
// descriptors scattered over memory, as the recognition index reads them.
//   ar_hamming_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/ar/vision/HammingPaths.h"

using namespace kelvo;
using Clock = std::chrono::steady_clock;

int main() {
    constexpr std::size_t frameFeatures = 800, markerDescriptors = 4500, scattered = 2'000'000, lookups = 200'000;
    std::mt19937 random(1);
    auto bytes = [&](std::size_t n) {
        std::vector<std::uint8_t> v(n * 32);
        for (auto& b : v) b = static_cast<std::uint8_t>(random());
        return v;
    };
    const auto frame = bytes(frameFeatures), marker = bytes(markerDescriptors), index = bytes(scattered);
    std::vector<const std::uint8_t*> picked(lookups);
    for (auto& p : picked) p = index.data() + 32 * (random() % scattered);
    std::vector<int> distances(lookups);
    std::printf("Hamming paths (one core): %zu frame features against %zu marker descriptors; distances to %zu "
                "descriptors scattered over %zu MB\n",
                frameFeatures, markerDescriptors, lookups, index.size() >> 20);
    for (const HammingPath& path : HammingPaths()) {
        double nearestMs = 1e9, distancesMs = 1e9;
        for (int run = 0; run < 5; ++run) {
            auto start = Clock::now();
            Neighbour out[3];
            int sum = 0;
            for (std::size_t q = 0; q < frameFeatures; ++q) {
                path.nearestThree(frame.data() + 32 * q, marker.data(), markerDescriptors, out);
                sum += out[0].distance;
            }
            auto middle = Clock::now();
            path.distances(frame.data(), picked.data(), lookups, distances.data());
            auto end = Clock::now();
            if (sum < 0 || distances[lookups / 2] < 0) std::printf("?");  // keeps the work
            nearestMs = std::min(nearestMs, std::chrono::duration<double, std::milli>(middle - start).count());
            distancesMs = std::min(distancesMs, std::chrono::duration<double, std::milli>(end - middle).count());
        }
        std::printf("  %-9s nearest three: %6.2f ms per frame; scattered distances: %6.2f ms\n", path.name, nearestMs, distancesMs);
    }
}
