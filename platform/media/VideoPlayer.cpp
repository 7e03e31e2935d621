#include "platform/media/VideoPlayer.h"

#include "platform/core/Registry.h"

namespace kelvo {

void VideoPlayer::Awake() {
    if (playOnAwake) Play();
}

void VideoPlayer::Play() {
    playing = true;
    paused = false;
}

void VideoPlayer::Pause() {
    if (!playing) return;
    playing = false;
    paused = true;
}

void VideoPlayer::Stop() {
    playing = false;
    paused = false;
    prepared = false;
}

void VideoPlayer::Prepare() {
    // Without a decoder there is nothing to open: the player stays unprepared.
}

void RegisterMediaTypes() {
    Registry::Add<VideoPlayer>("VideoPlayer", [](TypeBuilder<VideoPlayer>& t) {
        t.Field("url", &VideoPlayer::url)
            .Field("playOnAwake", &VideoPlayer::playOnAwake)
            .Field("isLooping", &VideoPlayer::isLooping)
            .Field("targetImage", &VideoPlayer::targetImage);
        t.Operation("Play", &VideoPlayer::Play).Operation("Pause", &VideoPlayer::Pause).Operation("Stop", &VideoPlayer::Stop);
    });
}

}  // namespace kelvo
