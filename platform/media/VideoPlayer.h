#pragma once
// The video player component: plays a file path, a file:// URL or an http(s) URL (read while it
// downloads) into a render texture, frame by frame at their presentation times on the frame
// thread. Opening and decoding run on a worker thread (VideoDecoder), so Prepare, Play and a
// seek never block a frame. Time runs on the engine's game clock while playing.
//
// An AudioSource on the same element plays the video's sound; while it plays on a device, the
// sound's clock leads the picture, otherwise the engine clock does.
//
// Without a target texture the player makes one of the video's size when it is prepared (and
// shows it in `targetImage` when there is one), again for a video of another size; a target
// given to it keeps its size and gets scaled frames.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoInfo.h"
#include "platform/ui/Graphic.h"

namespace kelvo {

class AudioStream;
class VideoDecoder;

class VideoPlayer : public Component {
public:
    VideoPlayer();
    ~VideoPlayer() override;

    std::string url;
    RenderTexturePtr targetTexture;
    Ref<RawImage> targetImage;
    // Plays when the player wakes, or as soon as it gets a URL when it woke without one.
    bool playOnAwake = false;
    bool isLooping = false;
    // A network read that moves no byte for this long fails the video.
    double stallSeconds = 10;

    // Called on the frame thread: the end of the video was reached (also before each loop), and
    // opening or playing failed (with the reason, also written to the log).
    std::function<void()> endReached;
    std::function<void(const std::string&)> errorReceived;

    // Plays from the current position; prepares first when needed (and when `url` changed).
    // While playing, a new `url` switches to that video at the next frame.
    void Play();
    void Pause();
    // Stops, closes the video and goes back to its start.
    void Stop();
    // Opens `url` on the worker thread; prepared once the stream and its first frame are known.
    void Prepare();

    bool IsPlaying() const { return playing; }
    bool IsPaused() const { return paused; }
    bool IsPrepared() const { return prepared; }

    // Seconds from the start. A set is a seek: shown from the nearest earlier key frame decoded
    // forward to the exact time; beyond the end lands on the end. A set after `url` changed
    // opens the new video first.
    double Time() const { return position; }
    void SetTime(double seconds);
    // Presentation time of the frame in the texture; negative before the first.
    double ShownFrameTime() const { return shownTime; }

    // Known once prepared (0 before).
    int Width() const { return info.width; }
    int Height() const { return info.height; }
    std::int64_t FrameCount() const { return info.frameCount; }
    double FrameRate() const { return info.frameRate; }
    double Length() const { return info.length; }
    int Rotation() const { return info.rotation; }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Open();
    void Close();
    void Fail(const std::string& reason);
    void MatchOutputSize();
    void Present();
    void ReachEnd();
    double NextPosition();

    std::unique_ptr<VideoDecoder> decoder;
    std::shared_ptr<AudioStream> sound;
    std::string openedUrl;
    VideoInfo info;
    bool waitingForUrl = false;  // woke with `playOnAwake` before it had a URL
    bool playing = false;
    bool paused = false;
    bool prepared = false;
    double position = 0;
    double shownTime = -1;
    std::weak_ptr<RenderTexture> madeTexture;  // the player's own target, sized to its video
};

// Registers VideoPlayer ("url", "playOnAwake", "isLooping", "targetImage"; Play, Pause, Stop,
// Prepare) and AudioSource ("volume", "mute", "playOnAwake"; Play, Pause, Stop).
void RegisterMediaTypes();

}  // namespace kelvo
