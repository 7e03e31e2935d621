// What happens once the tracker has loaded a marker: the pay caption, the primary player's
// set-up and its video source with the download into the cache; a model entry's bundle; and the
// author names asked from the service.
#include <charconv>
#include <functional>

#include "account/AccountFiles.h"
#include "account/Answers.h"
#include "account/Service.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoPlayer.h"
#include "platform/os/Files.h"
#include "platform/ui/Controls.h"
#include "shell/LayoutHelpers.h"
#include "viewing/CloudRecognizeBehaviourNew.h"
#include "viewing/ModelBundleLoader.h"
#include "viewing/PlayerControls.h"
#include "viewing/PlayerLayout.h"
#include "viewing/VideoCache.h"

namespace kelvo::viewing {

namespace {
// The balance from which the pay button says the marker is paid from it.
constexpr int captionBalance = 123;

// Compares the whole text as a whole number: "122" is below, "123" is not. Text that doesn't parse
// completely counts as below, so "", "abc", "123.50" and a number too big for int all give true,
// and the caption then doesn't mention the balance.
bool BelowCaptionBalance(std::string_view balance) {
    int value = 0;
    const auto [end, ec] = std::from_chars(balance.data(), balance.data() + balance.size(), value);
    return ec != std::errc() || end != balance.data() + balance.size() || value < captionBalance;
}

// Null is accepted, so the result of Find can be passed straight in and a template without that
// element is simply skipped.
void SetShown(Element* element, bool shown) {
    if (element) element->SetActive(shown);
}

// Looks at the first child alone; null when there is no element, no child, or no Text on that
// child, so callers test the result before writing.
Text* FirstChildText(Element* element) {
    if (!element || element->ChildCount() == 0) return nullptr;
    return element->Child(0)->GetComponent<Text>();
}
}  // namespace

// The entry's target_term decides who gets a player. With "1" a signed-in account is needed: the
// balance picks only the caption, and the player is set up just when the account's ID equals the
// entry's user_id. With an empty term, "A" or "10" it is set up for everyone, signed in or not.
// Other terms set up nothing here.
void CloudRecognizeBehaviourNew::CompleteLoad(const std::shared_ptr<SpawnContext>& context) {
    const auto& entry = context->metaJson;
    if (entry.target_term == "1") {
        const auto account = account::AccountFiles().SignedInAccount();
        if (!account) return;
        if (Text* caption = FirstChildText(payButton.Get()))
            caption->text = BelowCaptionBalance(account->UF_BALANS) ? "Оплатить 123 руб" : "Оплатить 123 руб с баланса";
        if (account->ID == entry.user_id) SetUpPlayer(*context);
        return;
    }
    if (entry.target_term.empty() || entry.target_term == "A" || entry.target_term == "10") SetUpPlayer(*context);
}

void CloudRecognizeBehaviourNew::SetUpPlayer(const SpawnContext& context) {
    Element* player = context.quad.Get();
    if (!player) return;
    const auto& entry = context.metaJson;
    // The link button is switched on only when it has both a target and a caption; otherwise it
    // stays as the player was made.
    if (!entry.buttonLink.empty() && !entry.buttonText.empty())
        if (Element* link = player->Find("Canvas2/Button")) {
            link->SetActive(true);
            if (auto* button = link->GetComponent<ButtonLink>()) button->link = entry.buttonLink;
            if (Text* caption = FirstChildText(link)) caption->text = entry.buttonText;
        }
    const auto size = PlayerTextureSize(entry.scaleX, entry.scaleY);
    // One texture is shared by both components: the video player draws into it and the RawImage
    // shows it, so the two must be given the same object.
    auto texture = std::make_shared<RenderTexture>(size.width, size.height, 0);
    if (Element* video = player->Find("Canvas/Video")) {
        if (auto* picture = video->GetComponent<RawImage>()) picture->texture = texture;
        if (auto* videoPlayer = video->GetComponent<VideoPlayer>()) videoPlayer->targetTexture = texture;
    }
    player->localPosition = {entry.positionX, entry.positionY, 0};
    player->localScale = PlayerScale(entry.scaleX, entry.scaleY);
    // The routine takes its arguments by value, so it can go on after the context is gone.
    StartRoutine(ChooseVideoSource(context.quad, entry.url, context.videoName, context.targetController));
}

Routine CloudRecognizeBehaviourNew::ChooseVideoSource(Ref<Element> player, std::string url, std::string videoName,
                                                      Ref<ImageTargetController> controller) {
    CacheCheck check(url, videoName);
    // The check lives in the routine's frame, so the reference captured here stays valid while the
    // routine is suspended.
    co_await WaitUntil([&check] { return check.IsDone(); });
    // The player may have been destroyed during the wait, so it is tested again before use.
    if (!player) co_return;
    if (check.Passed()) {
        StartRoutine(playThisURLInVideo(player, check.File()->string()));
        SetShown(player->Find("Canvas/Logo"), false);
        SetShown(player->Find("Canvas/Download"), false);
    } else {
        // This call copies the URL and must come before the next one, which moves it away.
        StartRoutine(playThisURLInVideo(player, url));
        StartRoutine(loadVideoFromThisURL(player, std::move(url), std::move(videoName), controller));
    }
    // The player is left paused; a marker already in view plays it now, not at its next finding.
    if (controller) controller->PlayIfInView();
}

Routine CloudRecognizeBehaviourNew::playThisURLInVideo(Ref<Element> player, std::string source) {
    Element* video = player ? player->Find("Canvas/Video") : nullptr;
    if (!video) co_return;
    // The source is set before Play, so that playback starts from it; the pause that follows
    // covers the whole scene, this player included.
    if (auto* videoPlayer = video->GetComponent<VideoPlayer>()) videoPlayer->url = source;
    if (auto* controls = video->GetComponent<PlayPause2>()) controls->Play();
    PauseEveryPlayer(*player->GetScene());
    SetShown(player->Find("Canvas/Logo"), false);
    co_await NextFrame();
}

Routine CloudRecognizeBehaviourNew::loadVideoFromThisURL(Ref<Element> player, std::string url, std::string videoName,
                                                         Ref<ImageTargetController> controller) {
    // Without a usable cache file name nothing is downloaded and the video is only streamed.
    const auto file = VideoCacheFile(videoName);
    if (!file) co_return;
    Element* download = player ? player->Find("Canvas/Download") : nullptr;
    // Held as a Ref because progress reports can arrive after the slider has been destroyed.
    Ref<Slider> progress(download ? download->GetComponent<Slider>() : nullptr);
    // Named, not a temporary of the co_await expression: GCC 12 destroys such temporaries twice.
    std::function<void(float)> showProgress = [progress](float share) {
        if (progress) progress->SetValue(share);
    };
    co_await DownloadVideo(url, *file, player, std::move(showProgress));
    // Done ahead of the player test, so the controller receives the cache path even if the player
    // has gone meanwhile.
    if (controller) controller->dUrl = file->string();
    if (!player) co_return;
    SetShown(player->Find("Canvas/Logo"), false);
    SetShown(player->Find("Canvas/Download"), false);
}

Routine CloudRecognizeBehaviourNew::Load(std::string fileName, Ref<Element> targetObject, Vec3 position, Vec3 scale,
                                         Vec3 rotation) {
    // For "chair.fbx" the address is the media base followed by "/kelvo3/uploads/chair_android".
    const std::string url = account::Service().Config().mediaBase + "/kelvo3/uploads/" + SplitName(fileName).base + "_android";
    StartRoutine(LoadFromAssetBundle(url, std::move(targetObject), position, scale, rotation));
    co_await NextFrame();
}

Routine CloudRecognizeBehaviourNew::LoadFromAssetBundle(std::string url, Ref<Element> targetObject, Vec3 position,
                                                        Vec3 scale, Vec3 rotation) {
    // The last part of the URL names the archive, so ".../chair_android" is stored as
    // "chair_android.zip"; a part that gives no usable file name ends the routine before anything
    // is written.
    const auto name = Files::SafeFileName(LastSegment(url));
    if (!name) co_return;
    std::error_code error;
    // With an error_code argument a failure is not thrown out of the routine, and an existing
    // folder is no error.
    std::filesystem::create_directories(ModelBundleLoader::CacheFolder(), error);
    const auto archive = ModelBundleLoader::CacheFolder() / (*name + ".zip");
    // Empty, as a model has no progress bar; a named variable for the same compiler reason as in
    // loadVideoFromThisURL.
    std::function<void(float)> noProgress;
    co_await DownloadVideo(url, archive, targetObject, std::move(noProgress));
    if (!targetObject) co_return;
    // The callback captures a Ref and copies of the placement, since it may outlive this routine,
    // and looks the target up again before touching it.
    ModelBundleLoader::LoadModelBundle(archive, *targetObject, [targetObject, position, scale, rotation](Element* model) {
        if (!model) {
            Log::Info("Not Loading");
            return;
        }
        Element* target = targetObject.Get();
        if (!target) return;
        PauseEveryPlayer(*target->GetScene());
        // Hides what the target showed first, unless the model itself is the first child, which
        // would otherwise be hidden.
        if (target->ChildCount() > 0 && target->Child(0) != model) target->Child(0)->SetActive(false);
        model->localScale = scale;
        model->localPosition = position;
        model->SetRotation(Quat::Euler(rotation));
    });
}

// Fills a label with the user's LOGIN, or "No name" when that is empty. A failed or unreadable
// answer leaves the label's text as it was, and the label is tested after the wait because it may
// be destroyed while the request runs.
Routine CloudRecognizeBehaviourNew::POST(std::string userId, Ref<Text> text) {
    const auto answer = co_await account::Service().GetUser(userId);
    if (!answer) co_return;
    const auto user = account::ReadAccount(answer.Text());
    if (!user || !text) co_return;
    text->text = user->LOGIN.empty() ? "No name" : user->LOGIN;
}

}  // namespace kelvo::viewing
