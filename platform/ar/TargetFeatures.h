#pragma once
// What a tracker needs of a marker photograph: its size and binary feature descriptors found at
// several scales of it, and in copies squeezed along one axis as a steeply tilted view shows
// it, with their positions in the photograph's pixels (top row first).
#include <cstdint>
#include <vector>

namespace kelvo {

inline constexpr int featureDescriptorBytes = 32;

struct FeatureLevel {
    float scaleX = 1;         // of this level's image against the photograph
    float scaleY = 1;
    float blur = 0;           // Gaussian sigma, in the level's pixels, it was blurred by first
    std::vector<float> xy;    // x0, y0, x1, y1, ... in photograph pixels
    std::vector<std::uint8_t> descriptors;  // featureDescriptorBytes per feature
    std::vector<std::uint8_t> angles;       // per feature, a full turn in 256 steps; may be empty

    std::size_t Count() const { return xy.size() / 2; }
    // Whether every feature has its angle.
    bool Oriented() const { return angles.size() == Count(); }
};

struct TargetFeatures {
    int imageWidth = 0;
    int imageHeight = 0;
    std::vector<FeatureLevel> levels;
    // The photograph in grey at the largest level's size, top row first, for aligning a found
    // marker to the pixel; may be empty.
    int referenceWidth = 0;
    int referenceHeight = 0;
    std::vector<std::uint8_t> reference;

    std::size_t Count() const {
        std::size_t n = 0;
        for (const auto& l : levels) n += l.Count();
        return n;
    }
    bool Oriented() const {
        for (const auto& l : levels)
            if (!l.Oriented()) return false;
        return true;
    }
};

}  // namespace kelvo
