/*
 * Reads named photographs from the sample folder, as the kit's pictures or as grey OpenCV
 * matrices, for tests that need real images. An image that does not decode comes back empty
 * instead of throwing, so a caller checks for emptiness before using it.
 */
#pragma once
// Photographs from opencv-doc's sample data, decoded by the kit's own image decoder.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <opencv2/core.hpp>

#include "platform/ar/Target.h"
#include "platform/ar/vision/Features.h"

namespace kelvo::photographs {

inline const std::filesystem::path folder = "/usr/share/doc/opencv-doc/examples/data";

inline Picture Load(const std::string& name) {
    std::ifstream in(folder / name, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto picture = DecodeKitImage(bytes);
    return picture ? std::move(*picture) : Picture();
}

inline cv::Mat Grey(const std::string& name) {
    Picture p = Load(name);
    return p.Empty() ? cv::Mat() : GreyOf(p);
}

}  // namespace kelvo::photographs
