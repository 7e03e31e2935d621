#pragma once
// How the player controls read a video's clock: its duration, time texts and seeking.
#include <string>

namespace kelvo {

class VideoPlayer;

// The frame count as a 32-bit float divided by the frame rate (a 32-bit float division), taken
// as a 64-bit float: not a number while the video is not known yet (0 / 0).
double VideoDuration(const VideoPlayer& player);

// A time span in seconds as minutes ":" seconds, each below 10 with a leading "0"; hours are
// dropped (1 h 5 min 7 s shows as "05:07"). Spans below zero or not a number show as "00:00".
std::string TimeText(double seconds);

// Seeks to `share` (0 to 1) of the duration and plays on; a player the user paused stays paused
// at the new position.
void SeekVideo(VideoPlayer& player, double share, bool userPaused);

}  // namespace kelvo
