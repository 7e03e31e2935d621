#pragma once
// Target data as version 1 wrote it: the current version's bytes without each level's blur and
// orientation fields, for checking that such data still reads, and what readers make of it.
#include <cstddef>
#include <vector>

#include "platform/ar/TargetData.h"

namespace kelvo {

inline std::vector<std::uint8_t> FirstVersionTargetData(const TargetData& data) {
    std::vector<std::uint8_t> bytes = WriteTargetData(data);
    bytes[4] = 1;
    // Magic, version, descriptor size, width, height, scale, name length, name, level count.
    std::size_t at = 4 + 2 + 2 + 4 + 4 + 4 + 4 + data.name.size() + 4;
    for (const FeatureLevel& level : data.features.levels) {
        at += 12 + level.Count() * (8 + featureDescriptorBytes);
        const std::size_t fields = 4 + 1 + (level.Oriented() ? level.Count() : 0);
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + fields));
    }
    return bytes;
}

}  // namespace kelvo
