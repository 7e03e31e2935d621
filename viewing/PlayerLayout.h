#pragma once
// The marker player's shape: which player template a video gets, the size of the texture it
// draws into and its scale on the marker, from the entry's scaleX and scaleY.
#include <string>

#include "platform/core/Math.h"

namespace kelvo::viewing {

// "PlayerKelvoHor" for a landscape or square video, "PlayerKelvoVert" for a portrait one.
std::string PlayerTemplateFor(float scaleX, float scaleY);

struct TextureSize {
    int width = 1;
    int height = 1;
};
// scale × 600 pixels on each side, truncated; at least 1 and at most 4096 pixels, whatever the
// meta text says.
TextureSize PlayerTextureSize(float scaleX, float scaleY);

// (scaleX, scaleY, 0) for a landscape or square video; (1, 1 / scaleX, 0) for a portrait one
// (a zero scaleX keeps (0, scaleY, 0) rather than an endless height).
Vec3 PlayerScale(float scaleX, float scaleY);

}  // namespace kelvo::viewing
