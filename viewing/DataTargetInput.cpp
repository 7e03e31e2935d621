#include "viewing/DataTargetInput.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/os/Files.h"
#include "viewing/MarkerPlayerParts.h"
#include "viewing/PlayPause.h"

namespace kelvo {
namespace {

TexturePtr SelectedHighlight() {
    static const TexturePtr highlight = [] {
        auto picture = std::make_shared<Texture>(1, 1);
        picture->name = "SelectedContent";
        picture->pixels = {255, 200, 40, 255};
        return picture;
    }();
    return highlight;
}

}  // namespace

void DataTargetInput::Awake() {
    if (!texture) texture = SelectedHighlight();
}

void DataTargetInput::PlayThisVideo() {
    if (!quad) return;
    ShowLoading(*quad, true);
    if (!transparent) {
        SetLinkButton(*quad, buttonLink, buttonText);
        quad->localPosition = {positionX, positionY, 0};
        quad->localScale = {scaleX, scaleY, 0};
    }
    MarkSelected();
    StartRoutine(Press());
}

// The size query runs beside the frame loop, so the player is switched once its answer (or its
// time limit) is in.
Routine DataTargetInput::Press() {
    auto check = std::make_shared<CacheCheck>(url, nameTh);
    co_await WaitFor(check);
    if (!quad) co_return;
    Engine& engine = *Engine::Current();
    std::string source = url;
    if (check->Passed()) {
        ShowLoading(*quad, false);
        source = check->File()->string();
    } else {
        engine.StartRoutine(loadVideoFromThisURL(quad, url, nameTh, true));
    }
    engine.StartRoutine(playThisURLInVideo(quad, source, true));
}

void DataTargetInput::MarkSelected() {
    if (Engine* engine = Engine::Current())
        for (Element* button : engine->ActiveScene().FindAllWithTag("VideoButtonRightPanel"))
            if (auto* picture = button->GetComponent<RawImage>()) picture->texture.reset();
    if (rawImage) rawImage->texture = texture;
}

std::shared_ptr<SizeQuery> DataTargetInput::GetFileSize(const std::string& address) const {
    return std::make_shared<SizeQuery>(address);
}

Routine DataTargetInput::loadVideoFromThisURL(Ref<Element> player, std::string address, std::string fileName,
                                              bool inGallery) {
    const auto file = VideoCacheFile(fileName);
    if (!file || !player) co_return;  // a name that gets no cache file: the stream plays on
    // Named before the wait: GCC 12 destroys a capturing lambda made inside a co_await
    // expression twice.
    std::function<void(float)> progress = [player](float share) {
        Log::Info(std::to_string(share));
        if (player) SetDownloadProgress(*player, share);
    };
    Routine download = DownloadVideo(address, *file, player, std::move(progress));
    co_await download;
    if (!player || !Files::Exists(*file)) co_return;
    ShowLoading(*player, false);
    co_await playThisURLInVideo(player, file->string(), inGallery);
}

Routine DataTargetInput::playThisURLInVideo(Ref<Element> player, std::string source, bool) {
    if (!player) co_return;
    if (PlayPause2* controls = PlayerControls(*player)) {
        controls->Pause();
        // The player beside the controls: a player made this frame has not started its controls.
        if (auto* video = controls->GetElement().GetComponent<VideoPlayer>()) video->url = source;
        controls->Play();
    }
    co_await NextFrame();
}

}  // namespace kelvo
