#include "platform/media/VideoPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Registry.h"
#include "platform/core/Utf8.h"
#include "platform/media/AudioSource.h"
#include "platform/media/AudioStream.h"
#include "platform/media/VideoDecoder.h"

namespace kelvo {
namespace {

// Sound further than this from the engine clock's position does not set the time.
constexpr double maxAudioLead = 0.5;

}  // namespace

VideoPlayer::VideoPlayer() = default;
VideoPlayer::~VideoPlayer() = default;

// A player made from a template usually gets its URL after it woke: it starts once the URL is there.
void VideoPlayer::Awake() {
    if (!playOnAwake) return;
    if (url.empty()) waitingForUrl = true;
    else Play();
}

void VideoPlayer::OnDestroy() { Close(); }

void VideoPlayer::Play() {
    waitingForUrl = false;
    if (!decoder || url != openedUrl) Open();
    if (prepared && position >= info.length && info.length > 0) SetTime(0);
    playing = true;
    paused = false;
}

void VideoPlayer::Pause() {
    waitingForUrl = false;
    if (!playing) return;
    playing = false;
    paused = true;
}

void VideoPlayer::Stop() {
    waitingForUrl = false;
    Close();
    playing = false;
    paused = false;
}

void VideoPlayer::Prepare() {
    if (!decoder || url != openedUrl) Open();
}

void VideoPlayer::SetTime(double seconds) {
    // A new URL opens first, so a position set before Play holds on the new video.
    if (!url.empty() && (!decoder || url != openedUrl)) Open();
    if (!decoder) return;
    const double end = prepared ? info.length : seconds;
    position = std::clamp(seconds, 0.0, std::max(0.0, end));
    decoder->Seek(position);
    if (sound) sound->Clear();
}

void VideoPlayer::Open() {
    Close();
    openedUrl = url;
    if (auto* source = GetElement().GetComponent<AudioSource>()) {
        sound = std::make_shared<AudioStream>();
        source->SetStream(sound);
    }
    decoder = std::make_unique<VideoDecoder>(url, VideoDecoder::Options{.stallSeconds = stallSeconds, .audio = sound});
    MatchOutputSize();
}

// Frames come at a given target's size; the player's own target has the video's size.
void VideoPlayer::MatchOutputSize() {
    if (targetTexture && targetTexture != madeTexture.lock())
        decoder->SetOutputSize(targetTexture->width, targetTexture->height);
}

void VideoPlayer::Close() {
    decoder.reset();
    sound.reset();
    openedUrl.clear();
    info = {};
    prepared = false;
    position = 0;
    shownTime = -1;
}

void VideoPlayer::Fail(const std::string& reason) {
    const std::string text = ToValidUtf8(reason);
    Log::Error("VideoPlayer: cannot play " + ToValidUtf8(openedUrl) + ": " + text);
    Close();
    playing = false;
    paused = false;
    if (errorReceived) errorReceived(text);
}

void VideoPlayer::Update() {
    // A URL arriving for a player waiting to play, or a new one for a playing player, plays it.
    if ((waitingForUrl || playing) && !url.empty() && url != openedUrl) {
        waitingForUrl = false;
        Play();
    }
    if (!decoder) return;
    MatchOutputSize();
    if (auto failure = decoder->Failure()) return Fail(*failure);
    if (!prepared) {
        const auto known = decoder->Info();
        if (!known || !decoder->HasFrame()) return;
        info = *known;
        prepared = true;
        position = std::min(position, info.length);  // a seek asked for before the length was known
        const bool otherSize = targetTexture && (targetTexture->width != info.width || targetTexture->height != info.height);
        if (!targetTexture || (targetTexture == madeTexture.lock() && otherSize)) {
            targetTexture = std::make_shared<RenderTexture>(info.width, info.height);
            madeTexture = targetTexture;
            if (targetImage) targetImage->texture = targetTexture;
        }
    } else if (playing) {
        position = NextPosition();
    }
    if (sound) sound->SetFlowing(playing);
    Present();
    if (playing && position >= info.length && decoder->Drained()) ReachEnd();
}

double VideoPlayer::NextPosition() {
    const double next = std::min(position + Engine::Current()->GetClock().DeltaTime(), info.length);
    if (!sound) return next;
    const auto* source = GetElement().GetComponent<AudioSource>();
    if (source && source->IsAudible()) {
        // The sound leads while it is near; without sound here (yet, or any more), or with sound
        // from before a seek still queued, the engine clock goes on.
        const auto heard = sound->HeadTime();
        if (heard && std::abs(*heard - next) < maxAudioLead) return std::clamp(*heard, position, info.length);
        return next;
    }
    sound->DiscardBefore(next);
    return next;
}

void VideoPlayer::Present() {
    auto frame = decoder->TakeDue(position);
    if (!frame) return;
    // A frame converted before the target changed its size is passed over.
    if (frame->width == targetTexture->width && frame->height == targetTexture->height) {
        shownTime = frame->time;
        targetTexture->pixels.swap(frame->pixels);
        targetTexture->MarkChanged();
    }
    decoder->Recycle(std::move(frame->pixels));
}

void VideoPlayer::ReachEnd() {
    if (isLooping) {
        SetTime(0);
    } else {
        playing = false;
    }
    if (endReached) endReached();
}

void RegisterMediaTypes() {
    Registry::Add<VideoPlayer>("VideoPlayer", [](TypeBuilder<VideoPlayer>& t) {
        t.Field("url", &VideoPlayer::url)
            .Field("playOnAwake", &VideoPlayer::playOnAwake)
            .Field("isLooping", &VideoPlayer::isLooping)
            .Field("targetImage", &VideoPlayer::targetImage);
        t.Operation("Play", &VideoPlayer::Play)
            .Operation("Pause", &VideoPlayer::Pause)
            .Operation("Stop", &VideoPlayer::Stop)
            .Operation("Prepare", &VideoPlayer::Prepare);
    });
    Registry::Add<AudioSource>("AudioSource", [](TypeBuilder<AudioSource>& t) {
        t.Field("volume", &AudioSource::volume)
            .Field("mute", &AudioSource::mute)
            .Field("playOnAwake", &AudioSource::playOnAwake);
        t.Operation("Play", &AudioSource::Play).Operation("Pause", &AudioSource::Pause).Operation("Stop", &AudioSource::Stop);
    });
}

}  // namespace kelvo
