/*
 * Derives a duration from a player's frame count and rate, which seeking scales by a share, while
 * time formatting works on plain seconds alone.
 */
#include "viewing/VideoTime.h"

#include <cmath>
#include <cstdio>

#include "platform/core/Log.h"
#include "platform/media/VideoPlayer.h"

namespace kelvo {

double VideoDuration(const VideoPlayer& player) {
    return static_cast<double>(static_cast<float>(player.FrameCount()) / static_cast<float>(player.FrameRate()));
}

std::string TimeText(double seconds) {
    // The negated comparison also catches not-a-number, and the finite test keeps infinity out of
    // the integer cast below, where it would be undefined.
    if (!(seconds >= 0) || !std::isfinite(seconds)) return "00:00";
    const auto whole = static_cast<long long>(seconds);
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld", whole / 60 % 60, whole % 60);
    return text;
}

void SeekVideo(VideoPlayer& player, double share, bool userPaused) {
    Log::Info("SliderChange");
    player.Pause();
    const double target = VideoDuration(player) * share;
    if (std::isfinite(target)) player.SetTime(target);
    player.Play();
    if (userPaused) player.Pause();
}

}  // namespace kelvo
