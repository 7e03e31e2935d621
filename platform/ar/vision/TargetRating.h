#pragma once
// How well a photograph will be recognised and tracked, as image-target services rate a picture
// for its author: enough features at its own scale, spread over the picture, and not one pattern
// repeated (text, chessboards), where a feature matches many places equally well.
#include "platform/ar/TargetFeatures.h"

namespace kelvo {

struct TargetRating {
    int features = 0;     // at the photograph's largest level
    int distinct = 0;     // of those, unlike every other one elsewhere in the photograph
    int coveredCells = 0; // cells of a 4 x 4 grid over the photograph with distinct features
    bool suitable = false;
};

TargetRating RateTarget(const TargetFeatures& features);

}  // namespace kelvo
