#pragma once
// What a video file says about itself, read from its container without decoding.
#include <cstdint>

namespace kelvo {

struct VideoInfo {
    int width = 0;
    int height = 0;
    std::int64_t frameCount = 0;
    double frameRate = 0;
    // Seconds: the frame count over the frame rate.
    double length = 0;
    // Clockwise quarter turns that show the picture upright, in degrees: 0, 90, 180 or 270, as a
    // phone records it in the display matrix.
    int rotation = 0;
    bool hasAudio = false;
};

// A clockwise display rotation in degrees (any value) as the nearest of 0, 90, 180 and 270.
int NearestQuarterTurn(double degreesClockwise);

}  // namespace kelvo
