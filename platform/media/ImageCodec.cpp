/*
 * Compares the first bytes of the data with the JPEG and PNG signatures and hands the whole data
 * to the matching decoder.
 */
#include "platform/media/ImageCodec.h"

#include <algorithm>
#include <array>

namespace kelvo {

std::optional<Picture> DecodeImage(std::span<const uint8_t> bytes) {
    static constexpr std::array<uint8_t, 3> jpegSignature{0xFF, 0xD8, 0xFF};
    static constexpr std::array<uint8_t, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto startsWith = [&](std::span<const uint8_t> signature) {
        // The size test comes first because std::equal would read past the end of shorter data.
        return bytes.size() >= signature.size() &&
               std::equal(signature.begin(), signature.end(), bytes.begin());
    };
    if (startsWith(jpegSignature)) return DecodeJpeg(bytes);
    if (startsWith(pngSignature)) return DecodePng(bytes);
    return std::nullopt;
}

}  // namespace kelvo
