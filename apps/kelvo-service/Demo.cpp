/*
 * Seeds a store with demo accounts that differ in balance, referral, activity and marker content.
 * AddDemoData drives everything: it obtains the videos, registers each account, credits it where
 * needed and then stores its markers through DemoMarker. Photographs fall back to a generated
 * gradient and clips are reused from a cache folder, while failures to make or read a video or
 * model bundle are thrown to the caller. Accounts are created in dependency order, since a
 * referral needs the referrer's ID and a paid marker needs a balance.
 */
#include "apps/kelvo-service/Demo.h"

#include "platform/media/ImageCodec.h"

#include <opencv2/imgproc.hpp>
#include <turbojpeg.h>

#include "platform/media/TestClip.h"
#include "viewing/DemoCube.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kelvo::service {

namespace {
constexpr int demoPhotoWidth = 320, demoPhotoHeight = 240;

// A 320 × 240 colour gradient, for when the demo photographs are missing.
std::string DemoPhoto(int hue) {
    constexpr int width = demoPhotoWidth, height = demoPhotoHeight;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* p = &rgb[static_cast<std::size_t>((y * width + x) * 3)];
            // Red rises along x and is shifted by the hue, green rises along y, and blue switches
            // between two levels in a 32-pixel pattern. At x = 160, y = 120 with hue 96 this gives
            // 127 + 96 = 223, then 127, then 60. The modulo wraps red instead of letting it exceed
            // a byte.
            p[0] = static_cast<unsigned char>((x * 255 / width + hue) % 256);
            p[1] = static_cast<unsigned char>(y * 255 / height);
            p[2] = static_cast<unsigned char>(((x ^ y) & 32) ? 200 : 60);
        }
    }
    // The deleter releases the compressor on the throwing path too, and is not run for a null
    // handle.
    std::unique_ptr<void, int (*)(tjhandle)> compressor(tjInitCompress(), tjDestroy);
    // A null buffer makes TurboJPEG allocate the output itself, so it has to be released with
    // tjFree, after the bytes are copied.
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    if (!compressor || tjCompress2(compressor.get(), rgb.data(), width, 0, height, TJPF_RGB, &jpeg, &size, TJSAMP_420,
                                   85, 0) != 0)
        throw std::runtime_error("demo photo not encoded");
    std::string bytes(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return bytes;
}

std::string ReadVideo(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::error_code error;
    std::string bytes(std::filesystem::file_size(path, error), '\0');
    // A read that comes up short counts as a failure, so a partial file is never returned as a
    // video.
    if (error || !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        throw std::runtime_error("cannot read demo video " + path.string());
    return bytes;
}

// Generated clips are kept and made only once per machine: in $XDG_CACHE_HOME/kelvo-service
// (else ~/.cache/kelvo-service), or in the temporary folder where that cannot be written.
std::vector<std::filesystem::path> ClipCaches() {
    // Folders are listed in order of preference. A variable that is set but empty counts as unset,
    // and the temporary folder is added in every case, so the list is never empty.
    std::vector<std::filesystem::path> caches;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache)
        caches.push_back(std::filesystem::path(cache) / "kelvo-service");
    else if (const char* home = std::getenv("HOME"); home && *home)
        caches.push_back(std::filesystem::path(home) / ".cache" / "kelvo-service");
    caches.push_back(std::filesystem::temp_directory_path() / "kelvo-service");
    return caches;
}

// A moving test picture with a tone, made by our generator on libavcodec.
std::string GeneratedVideo(const char* name, const ClipOptions& options) {
    // Size and rotation are part of the name, as in "turned-640x360-r90-v1.mp4", so differing
    // clips do not share a file. The duration is not: after changing it, or the generator's
    // picture, raise the "v1", or machines with a cached clip keep serving the old one.
    const std::string file = std::string(name) + "-" + std::to_string(options.width) + "x" +
                             std::to_string(options.height) + "-r" + std::to_string(options.rotation) + "-v1.mp4";
    std::string failures;
    for (const auto& folder : ClipCaches()) {
        const auto path = folder / file;
        if (std::filesystem::exists(path)) return ReadVideo(path);
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        const auto failure = WriteTestClip(path, options);
        if (!failure) return ReadVideo(path);
        // Each folder's failure is collected, so the final exception explains every attempt and
        // not just the last.
        failures += " " + path.string() + ": " + *failure + ";";
    }
    throw std::runtime_error("cannot make the demo video" + failures);
}

// The demo cube's model bundle, as stored media.
std::string DemoModelBundle() {
    // The process ID keeps two services that start at once from writing the same bundle file. The
    // file is only a stepping stone: its bytes are read back and it is removed.
    const auto path = std::filesystem::temp_directory_path() / ("kelvo-demo-cube-" + std::to_string(::getpid()) + ".zip");
    if (!WriteDemoCubeBundle(path)) throw std::runtime_error("cannot make the demo model bundle");
    std::string bytes = ReadVideo(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return bytes;
}

// The demo markers' videos: landscape, portrait, and landscape frames that a phone turned a
// quarter clockwise (display matrix of 90 degrees); all one given file with --demo-video.
struct DemoVideos {
    std::string landscape, portrait, turned;
};

DemoVideos MakeDemoVideos(const Settings& settings) {
    if (!settings.demoVideo.empty()) {
        // A given file that cannot be read throws; there is no fallback to generated clips.
        auto video = ReadVideo(settings.demoVideo);
        return {video, video, video};
    }
    return {GeneratedVideo("landscape", {.width = 640, .height = 360, .seconds = 3}),
            GeneratedVideo("portrait", {.width = 360, .height = 640, .seconds = 3}),
            GeneratedVideo("turned", {.width = 640, .height = 360, .seconds = 3, .rotation = 90})};
}

// A real photograph for a demo marker, so that the recognizer finds it, cut to the demo
// pictures' 4:3 and 320 x 240; a generated picture when the photograph is not there.
std::string DemoMarkerPhoto(const Settings& settings, const char* file, int hue) {
    const auto path = settings.demoPhotos / file;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Opening is not checked separately: a missing file reads as no bytes, and rejecting those is
    // left to the decoder, as with a damaged picture.
    auto picture = DecodeImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!picture) {
        std::cerr << "kelvo-service: demo photograph " << path.string() << " missing, the marker gets a generated one\n";
        return DemoPhoto(hue);
    }
    // This matrix and the cut below are views of the picture's own pixels, so the picture must
    // outlive both.
    cv::Mat rgba(picture->Height(), picture->Width(), CV_8UC4, picture->Bytes().data());
    // Takes the largest centred 4:3 area. A 1920 x 1080 photograph is limited by its height: width
    // 1440, height 1080, starting at x = 240. One of 800 x 640 is limited by its width: 800 x 600,
    // starting at y = 20.
    const int width = std::min(rgba.cols, rgba.rows * 4 / 3), height = width * 3 / 4;
    cv::Mat cut = rgba(cv::Rect((rgba.cols - width) / 2, (rgba.rows - height) / 2, width, height)), small;
    cv::resize(cut, small, {demoPhotoWidth, demoPhotoHeight}, 0, 0, cv::INTER_AREA);
    Picture out(demoPhotoWidth, demoPhotoHeight);
    // A single copy is enough because resize allocates its output without gaps between rows, which
    // would not hold for the cut.
    std::memcpy(out.Bytes().data(), small.data, out.Bytes().size());
    const auto jpeg = EncodeJpeg(out, 90);
    return {jpeg.begin(), jpeg.end()};
}

std::int64_t DemoAccount(Store& store, const char* login, const char* name, std::optional<std::int64_t> referrer) {
    store.Register({login, login, name, "Демо", demoPassword, referrer});
    return *store.FindAccountByLogin(login);
}

// A marker's content is a video, or a model bundle (its file name then ends in "zip").
void DemoMarker(Store& store, MediaStore& media, const Settings& settings, const std::string& content,
                std::int64_t owner, const char* name, const char* photo, int hue, double scaleY, bool pay) {
    StagedMedia staged(media);
    Marker marker;
    marker.accountId = owner;
    marker.name = name;
    marker.photo = staged.Save(DemoMarkerPhoto(settings, photo, hue), MediaKind::Jpeg);
    // The kind is sniffed from the bytes, which lets the same field take either a clip or a zipped
    // model.
    marker.video = staged.Save(content, SniffMedia(content));
    marker.scaleX = 1;
    marker.scaleY = scaleY;
    store.AddMarker(marker, pay);
    // Keep comes only after AddMarker has returned; an exception before that leaves the function
    // without it.
    staged.Keep();
}
}  // namespace

void AddDemoData(Store& store, MediaStore& media, const Settings& settings) {
    // This one login stands for the whole set: while it exists, nothing else is checked or added
    // again.
    if (store.FindAccountByLogin(demoLogin)) return;
    // Videos are made before the first account is registered. If that throws, the login tested
    // above does not exist yet, so the next start tries again.
    const auto videos = MakeDemoVideos(settings);

    const auto demo = DemoAccount(store, demoLogin, "Анна", std::nullopt);
    // The credit has to precede the paid marker below, which draws on this balance.
    store.Credit(demo, 1000, ledger::webTopUp, "Пополнение баланса", "демо");
    DemoMarker(store, media, settings, videos.landscape, demo, "Демо: оплаченный маркер", "graf1.png", 0, 0.5625, true);
    DemoMarker(store, media, settings, videos.portrait, demo, "Демо: неоплаченный маркер", "box.png", 96, 0.75, false);

    // A top-up of the referred account pays the referrer its share.
    const auto friendId = DemoAccount(store, demoFriendLogin, "Борис", demo);
    store.Credit(friendId, 100, ledger::webTopUp, "Пополнение баланса", "демо");
    DemoMarker(store, media, settings, videos.turned, friendId, "Демо: маркер без денег на балансе", "leuvenA.jpg", 192,
               0.5625, false);

    const auto blocked = DemoAccount(store, demoBlockedLogin, "Вера", std::nullopt);
    // DemoAccount cannot register an inactive account, so it is switched off afterwards.
    store.SetActive(blocked, false);

    const auto modelOwner = DemoAccount(store, demoModelLogin, "Глеб", std::nullopt);
    store.Credit(modelOwner, 149, ledger::webTopUp, "Пополнение баланса", "демо");
    DemoMarker(store, media, settings, DemoModelBundle(), modelOwner, "Демо: маркер с моделью", "baboon.jpg", 40, 1, true);
}

}  // namespace kelvo::service
