/*
 * Passes pictures and sound through one queue to a worker thread that owns the MP4 writer.
 * AddPicture and AddSound append items under the mutex; Run takes them out in order and encodes
 * outside the lock, so adding never waits for encoding. Finish raises a flag, and the worker
 * empties the queue before it closes the file.
 */
#include "platform/media/VideoRecording.h"

#include <variant>

namespace kelvo {
namespace {

// Pictures waiting beyond this are dropped (the encoder cannot keep up): memory stays bounded.
constexpr size_t maxWaiting = 60;

Picture Cropped(const Picture& picture, int width, int height) {
    if (picture.Width() == width && picture.Height() == height) return picture;
    Picture out(width, height);
    for (int y = 0; y < height && y < picture.Height(); ++y)
        for (int x = 0; x < width && x < picture.Width(); ++x) out.At(x, y) = picture.At(x, y);
    return out;
}

}  // namespace

// Clearing the lowest bit makes both sizes even: 641 becomes 640, 480 stays. The thread starts in
// the body, once every member it uses is initialized.
VideoRecording::VideoRecording(std::filesystem::path target, int pictureWidth, int pictureHeight, int sampleRate)
    : path(std::move(target)), width(pictureWidth & ~1), height(pictureHeight & ~1) {
    thread = std::thread([this, sampleRate] {
        Run({.width = width, .height = height, .frameRate = 30, .sampleRate = sampleRate, .channels = 1});
    });
}

VideoRecording::~VideoRecording() { Finish(); }

void VideoRecording::AddPicture(std::shared_ptr<const Picture> picture, double seconds) {
    {
        std::lock_guard lock(mutex);
        // Waiting sound items count toward the limit too.
        if (finishing || items.size() >= maxWaiting) return;
        items.push_back({std::move(picture), seconds, {}});
    }
    wake.notify_one();
}

void VideoRecording::AddSound(std::vector<float> samples) {
    {
        std::lock_guard lock(mutex);
        if (finishing) return;
        items.push_back({nullptr, 0, std::move(samples)});
    }
    wake.notify_one();
}

std::optional<std::string> VideoRecording::Finish() {
    {
        std::lock_guard lock(mutex);
        finishing = true;
    }
    wake.notify_one();
    // After the first call the thread is no longer joinable, so the destructor can call Finish
    // again. The join also makes reading `failure` without the lock sound.
    if (thread.joinable()) thread.join();
    return failure;
}

void VideoRecording::Run(Mp4Writer::Options options) {
    auto created = Mp4Writer::Create(path, options);
    std::unique_ptr<Mp4Writer> writer;
    if (auto* error = std::get_if<std::string>(&created)) failure = *error;
    else writer = std::move(std::get<std::unique_ptr<Mp4Writer>>(created));
    bool pictures = false;
    while (true) {
        Item item;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return finishing || !items.empty(); });
            // Empty here means finishing was set, so items queued earlier are still encoded.
            if (items.empty()) break;
            item = std::move(items.front());
            items.pop_front();
        }
        // After a failure items are still taken out and dropped, so the queue does not fill up.
        if (!writer || failure) continue;
        if (item.picture) {
            failure = writer->AddFrame(Cropped(*item.picture, width, height), item.seconds);
            pictures = true;
        } else {
            failure = writer->AddSound(item.sound);
        }
    }
    if (writer && !failure) failure = pictures ? writer->Finish() : std::optional<std::string>("no picture was recorded");
}

}  // namespace kelvo
