#pragma once
// The size check every decoder makes before it allocates a picture.
#include <cstdint>

#include "platform/media/ImageCodec.h"

namespace kelvo {

inline bool AcceptableSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= maxDecodedSide && height <= maxDecodedSide &&
           width * height <= maxDecodedPixels;
}

}  // namespace kelvo
