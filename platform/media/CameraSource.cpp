#include "platform/media/CameraSource.h"

#include <cstring>
#include <limits>
#include <vector>

#include "platform/media/VideoDecoder.h"

namespace kelvo {

CameraSource::CameraSource(std::string deviceOrFile)
    : name(std::move(deviceOrFile)),
      device(name.starts_with("/dev/video")),
      decoder(std::make_unique<VideoDecoder>(name, VideoDecoder::Options{.heldFrames = 2, .audio = nullptr})) {}

CameraSource::~CameraSource() = default;

int CameraSource::Subscribe(Subscriber subscriber) {
    subscribers.emplace(nextId, std::move(subscriber));
    return nextId++;
}

void CameraSource::Unsubscribe(int id) { subscribers.erase(id); }

std::optional<std::string> CameraSource::Failure() const { return decoder->Failure(); }

void CameraSource::Poll(double now) {
    if (decoder->Failure()) return;
    std::optional<VideoFrame> frame;
    if (device) {
        frame = decoder->TakeDue(std::numeric_limits<double>::infinity());
    } else {
        // A file plays at its own pace from when its first frame was there, and again from the
        // start once it has ended.
        if (!loopStart && decoder->HasFrame()) loopStart = now;
        if (!loopStart) return;
        frame = decoder->TakeDue(now - *loopStart);
        if (decoder->Drained()) {
            decoder->Seek(0);
            loopStart.reset();
        }
    }
    if (!frame) return;
    auto picture = std::make_shared<Picture>(frame->width, frame->height);
    std::memcpy(picture->Bytes().data(), frame->pixels.data(), picture->Bytes().size());
    decoder->Recycle(std::move(frame->pixels));
    latest = CameraPicture{std::move(picture), now, latest ? latest->sequence + 1 : 1};
    // A subscriber may unsubscribe itself (or another) while it is called.
    std::vector<int> ids;
    for (const auto& [id, subscriber] : subscribers) ids.push_back(id);
    for (int id : ids)
        if (auto it = subscribers.find(id); it != subscribers.end()) {
            const Subscriber call = it->second;  // kept alive should it unsubscribe itself
            call(*latest);
        }
}

}  // namespace kelvo
