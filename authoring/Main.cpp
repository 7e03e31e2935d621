/*
 * Drives the page on which a marker is put together from a photograph and a video, then uploaded.
 * Pictures arrive through ShowPhotograph or the LoadTexture routines and videos through
 * videoPrepare, each ending as a texture on the image or video element. Those textures are what
 * Save looks for before FillMeta measures the placement and AddTargetIE sends the files. imgUrl
 * and rotAll link the steps: the first names the photograph's file, the second carries the last
 * video's rotation to photographs chosen later.
 */
#include "authoring/Main.h"

#include <chrono>
#include <memory>
#include <variant>

#include "account/AccountFiles.h"
#include "account/Service.h"
#include "account/Answers.h"
#include "authoring/DragAndDrop.h"
#include "authoring/PictureTurns.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/media/CameraCapture.h"
#include "platform/media/MediaInput.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/TextureLoader.h"
#include "platform/media/VideoPlayer.h"
#include "platform/os/Files.h"
#include "platform/os/Gallery.h"
#include "platform/os/GalleryPicker.h"
#include "platform/render/ObjModel.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Graphic.h"
#include "shell/LayoutHelpers.h"
#include "shell/SceneInScene.h"

namespace kelvo {

namespace {

constexpr const char* album = "VeruviDE";
constexpr const char* photoUnreadable = "Не удалось открыть фото";
constexpr const char* videoUnreadable = "Не удалось открыть видео";

// Tolerates an empty reference, so the callers below need no check of their own for elements the
// scene leaves out.
void SetActive(const Ref<Element>& element, bool active) {
    if (element) element->SetActive(active);
}

void ToggleActive(const Ref<Element>& element) {
    if (element) element->SetActive(!element->ActiveSelf());
}

// Null both for a missing element and for one without a RawImage.
RawImage* RawImageOf(const Ref<Element>& element) { return element ? element->GetComponent<RawImage>() : nullptr; }

// Whole seconds since the epoch, used to name album files; two saves within one second get the
// same time part.
std::string UtcSeconds() {
    using namespace std::chrono;
    return std::to_string(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

// An unreadable file is logged and counts as rotation 0, so preparation goes on as for an upright
// video.
int VideoRotation(const std::string& path) {
    const auto properties = ReadVideoProperties(path);
    if (const auto* info = std::get_if<VideoInfo>(&properties)) return info->rotation;
    Log::Error("Cannot read the video's properties: " + std::get<std::string>(properties));
    return 0;
}

void SaveToAlbum(const std::string& path, const std::string& time, const std::string& extension) {
    Gallery::SaveToAlbum(path, album, "cam_" + time + extension);
}

}  // namespace

void Main::Start() {
    if (Engine* engine = Engine::Current()) engine->GetScreen().orientation = ScreenOrientation::Portrait;
}

// Opening one chooser closes the other, and a second press on the same button closes its own.
// Other strings do nothing.
void Main::GetPanel(std::string p) {
    if (p == "img") {
        SetActive(panelVideo, false);
        ToggleActive(panelImage);
    } else if (p == "vid") {
        ToggleActive(panelVideo);
        SetActive(panelImage, false);
    }
}

void Main::ShowSuccess() {
    // The success mark is the panel's third child, hence the test for more than two children.
    if (loadPanel && loadPanel->ChildCount() > 2) loadPanel->Child(2)->SetActive(true);
}

// A photograph or video that cannot be opened: said in the page's hint for that step, which
// stays in view (the upload panel's status text is hidden until an upload).
void Main::ShowProblem(const Ref<Element>& hint, const std::string& message) {
    if (!hint) return;
    if (auto* text = hint->GetComponent<Text>()) text->text = message;
    hint->SetActive(true);
}

void Main::ShowMessage(const std::string& message) {
    if (!succsessText) return;
    if (auto* text = succsessText->GetComponent<Text>()) text->text = message;
    succsessText->SetActive(true);
}

// The picker hands back a private working copy, which the picture-file turn may overwrite.
void Main::SetImage() {
    SetActive(panelImage, false);
    // The picker answers later, when this page may be gone. The callback therefore holds a weak
    // pointer and does nothing if the component has died or nothing was picked.
    std::weak_ptr<Component> self = SharedFromThis();
    GalleryPicker::PickImage("Выберите фото в формате PNG или JPG", "image/*", [self](std::optional<std::string> picked) {
        auto alive = self.lock();
        if (alive && picked) static_cast<Main&>(*alive).ShowPhotograph(*picked, false);
    });
}

void Main::RecordImage() {
    SetActive(panelImage, false);
    std::weak_ptr<Component> self = SharedFromThis();
    // Same weak pointer rule as in SetImage. A camera shot passes true, so it is also copied to
    // the album.
    CameraCapture::TakePhoto([self](std::optional<std::string> path) {
        auto alive = self.lock();
        if (alive && path) static_cast<Main&>(*alive).ShowPhotograph(*path, true);
    });
}

void Main::ShowPhotograph(const std::string& path, bool saveToAlbum) {
    // Loaded before anything on the page changes: if it fails, the earlier photograph and imgUrl
    // stay as they were.
    auto texture = LoadTextureFile(path);
    if (!texture) {
        Log::Error("Cannot read the photograph " + path);
        // An empty imgUrl means that no photograph has been accepted yet, so the first step's hint
        // is the one to use; afterwards it is the second step's.
        ShowProblem(imgUrl.empty() ? panelPod1 : panelPod2, photoUnreadable);
        return;
    }
    SetActive(image, true);
    imgUrl = path;
    if (image) image->localScale = AspectScale(texture->width, texture->height);
    if (auto* raw = RawImageOf(image)) raw->texture = texture;
    // A video prepared earlier had rotation 90, so this photograph has to be turned to match.
    // Path, scale and texture are set before this because Rotate reads the file, replaces the
    // texture and swaps the scale.
    if (rotAll == 90) StartRoutine(Rotate());
    for (const auto& control : bs) SetActive(control, true);
    if (saveToAlbum) SaveToAlbum(path, UtcSeconds(), ".jpg");
    SetActive(panelPod1, false);
    SetActive(panelPod2, true);
}

void Main::SetVideo() {
    SetActive(panelVideo, false);
    std::weak_ptr<Component> self = SharedFromThis();
    GalleryPicker::PickVideo("Select a video", "video/*", [self](std::optional<std::string> picked) {
        auto alive = self.lock();
        if (alive && picked) static_cast<Main&>(*alive).PrepareVideoFile(*picked, false);
    });
}

void Main::RecordVideo() {
    SetActive(panelVideo, false);
    std::weak_ptr<Component> self = SharedFromThis();
    // The call returns the permission at once, while the recorded file's path reaches the callback
    // separately.
    const auto permission = CameraCapture::RecordVideo([self](std::optional<std::string> path) {
        auto alive = self.lock();
        if (alive && path) static_cast<Main&>(*alive).PrepareVideoFile(*path, true);
    });
    Log::Info("Permission result: " + std::string(CameraPermissionName(permission)));
}

void Main::PrepareVideoFile(const std::string& path, bool saveToAlbum) {
    const std::string time = UtcSeconds();
    StartRoutine(videoPrepare(path, VideoRotation(path)));
    if (saveToAlbum) SaveToAlbum(path, time, ".mp4");
}

void Main::FileSelected(std::string url) {
    // i selects the kind of file: 2 is a video, prepared with rotation 0, and 1 a picture. Other
    // values ignore the selection.
    if (i == 2) StartRoutine(videoPrepare(url, 0));
    else if (i == 1) StartRoutine(LoadTexture(url));
}

void Main::ImagePicked(std::string path) {
    StartRoutine(LoadTexture2(path));
    SetActive(panelVideo, false);
    SetActive(panelImage, false);
}

void Main::CameraShotComplete(std::string path) { ImagePicked(std::move(path)); }

void Main::setObject() {
    Engine* engine = Engine::Current();
    // The missing file is detected before the old model is destroyed, so in that case the model on
    // show stays.
    const auto model = engine->Options().assetsFolder / "models" / "sample.obj";
    if (!Files::Exists(model)) {
        Log::Info("File doesn't exist.");
        return;
    }
    if (loadedObject) loadedObject->Destroy();
    if (!_object) return;
    std::string error;
    Element* loaded = LoadObjModel(model, *_object, error);
    if (!loaded) {
        Log::Error("Cannot load the sample model: " + error);
        return;
    }
    loadedObject = Ref<Element>(loaded);
    _object->SetActive(true);
    SetActive(video, false);
    SetActive(joystic1, true);
    SetActive(joystic2, true);
    // Gives the loaded model the same dragging and nudging as the video overlay.
    loaded->AddComponent<DragAndDrop>();
}

void Main::Play() {
    if (!video) return;
    if (auto* player = video->GetComponent<VideoPlayer>()) player->Play();
}

// Prepares the video, waits for it, then sizes and shows the overlay and starts playback. The path
// is taken by value because it has to survive the waits.
Routine Main::videoPrepare(std::string path, int rotation) {
    rotAll = static_cast<float>(rotation);
    SetActive(video, true);
    SetActive(joystic1, true);
    SetActive(joystic2, true);
    // Clears the turn an earlier video may have left; the 270 degrees are set again below only if
    // this one needs them.
    if (video) video->SetLocalEulerAngles({0, 0, 0});
    if (image) image->SetLocalEulerAngles({0, 0, 0});
    auto* player = video ? video->GetComponent<VideoPlayer>() : nullptr;
    if (!player) co_return;
    // A video that cannot be opened never becomes prepared: stop waiting on its error.
    auto failed = std::make_shared<bool>(false);
    // The flag is shared so that handler and routine can both hold it, whichever lives longer. The
    // handler is in place before Prepare, so an early error is not missed.
    player->errorReceived = [failed](const std::string&) { *failed = true; };
    player->url = path;
    player->Prepare();
    // Named, not a temporary of the co_await expression: GCC 12 destroyed that lambda twice
    // (a use after free under AddressSanitizer).
    const auto preparedOrFailed = [player, failed] { return player->IsPrepared() || *failed; };
    co_await WaitUntil(preparedOrFailed);
    // Removed once the wait is over, so errors during later playback no longer reach this flag.
    player->errorReceived = nullptr;
    if (*failed) {
        ShowProblem(panelPod2, videoUnreadable);
        co_return;
    }
    SetActive(panelPod2, false);
    // Width and height are read only now, after IsPrepared has reported true.
    const int w = player->Width(), h = player->Height();
    auto target = std::make_shared<RenderTexture>(w, h, 16);
    // The player draws into this texture and the overlay's RawImage shows the same one, so both
    // must be given the same target. Setting it on the RawImage is also what tells Save that a
    // video is present.
    player->targetTexture = target;
    video->localScale = AspectScale(w, h);
    // Keeps the unscaled proportions for DragAndDrop::Scale, which needs them after the user has
    // resized the overlay.
    if (auto* proportions = video->GetComponent<videoScale>()) {
        const Vec3 scale = AspectScale(w, h);
        proportions->width = scale.x;
        proportions->height = scale.y;
    }
    if (auto* raw = RawImageOf(video)) raw->texture = target;
    player->Play();
    // Only a rotation of exactly 90 turns the elements; with other values both stay at the zero
    // angles set above.
    if (rotation == 90) {
        video->SetLocalEulerAngles({0, 0, 270});
        if (image) image->SetLocalEulerAngles({0, 0, 270});
        StartRoutine(Rotate());
    }
    SetActive(panelVideo, false);
    SetActive(panelImage, false);
}

// Turns the photograph's file and then brings the page into line with it. If there is no turned
// picture, texture and scale stay as they are.
Routine Main::Rotate() {
    const FileTurn turn = TurnPictureFile(imgUrl);
    if (!turn.turned) co_return;
    // Built from the picture already in memory, so the file need not be read again.
    if (auto* raw = RawImageOf(image)) raw->texture = TextureFromPicture(*turn.turned);
    // A quarter turn exchanges the sides: a scale of 1 by 0.75 becomes 0.75 by 1.
    if (image) std::swap(image->localScale.x, image->localScale.y);
    co_await NextFrame();
}

// On failure only the hint changes, and a picture already on show remains.
Routine Main::LoadTexture2(std::string path) {
    auto texture = LoadTextureFile(path);
    if (!texture) {
        Log::Error("Cannot read the photograph " + path);
        ShowProblem(panelPod1, photoUnreadable);
        co_return;
    }
    SetActive(image, true);
    if (image) image->localScale = AspectScale(texture->width, texture->height);
    if (auto* raw = RawImageOf(image)) raw->texture = texture;
    co_await NextFrame();
}

Routine Main::LoadTexture(std::string url) {
    auto download = LoadTextureUrl(url);
    // The result may be used only after the wait and the success test below.
    co_await WaitFor(download);
    if (!download->Succeeded()) {
        Log::Error("Cannot load the photograph " + url + ": " + download->Error());
        ShowProblem(panelPod1, photoUnreadable);
        co_return;
    }
    auto texture = download->Result();
    SetActive(image, true);
    if (image) image->localScale = AspectScale(texture->width, texture->height);
    if (auto* raw = RawImageOf(image)) raw->texture = texture;
    for (const auto& control : bs) SetActive(control, true);
}

// Flashes a button to point at what is missing: red at once, then five changes half a second
// apart, ending white after 2.5 seconds.
Routine Main::mig(Ref<Element> button) {
    auto* graphic = button ? button->GetComponent<Image>() : nullptr;
    if (!graphic) co_return;
    const Color red{1, 0, 0, 1}, white{1, 1, 1, 1};
    graphic->color = red;
    for (const Color& next : {white, red, white, red, white}) {
        co_await WaitSeconds(0.5);
        // The button may be destroyed during the wait, and graphic is a plain pointer into it, so
        // the reference is tested before each use.
        if (!button) co_return;
        graphic->color = next;
    }
}

void Main::AddTarget() { Save(Upload::Save); }
void Main::AddTargetAndPay() { Save(Upload::SaveAndPay); }

// Checks the photograph first and the video second, so if both are missing only the photograph's
// button flashes. These checks also guarantee that image and video exist, which FillMeta and
// AddTargetIE rely on without testing.
void Main::Save(Upload kind) {
    const auto* photo = RawImageOf(image);
    if (!photo || !photo->texture) {
        StartRoutine(mig(buttonImg));
        return;
    }
    const auto* shown = RawImageOf(video);
    if (!shown || !shown->texture) {
        StartRoutine(mig(buttonVideo));
        return;
    }
    SetActive(loadPanel, true);
    const auto signedIn = account::AccountFiles().SignedInAccount();
    if (!signedIn) return;
    StartRoutine(AddTargetIE(FillMeta(signedIn->ID, kind), kind));
}

// The overlay's place relative to the photograph's size: float arithmetic, stored as double.
account::Meta Main::FillMeta(const std::string& userId, Upload kind) const {
    account::Meta meta;
    meta.user_id = userId;
    meta.scaleX = video->localScale.x;
    meta.scaleY = video->localScale.y;
    const Vec2 position = video->rect.anchoredPosition;
    // Divides by the photograph's scale times 400: a position of 100 at scale 0.5 gives 100 / 200
    // = 0.5.
    const float positionX = position.x / (image->localScale.x * 400.0f);
    const float positionY = position.y / (image->localScale.y * 400.0f);
    meta.positionX = positionX;
    meta.positionY = positionY;
    // The two kinds of upload differ here as well as in the service call: a plain save sends 1, a
    // paid one an empty string.
    meta.target_term = kind == Upload::Save ? "1" : "";
    return meta;
}

// Uploads both files and acts on the answer. The meta is a copy owned by the coroutine, so it
// stays valid during the upload.
Routine Main::AddTargetIE(account::Meta meta, Upload kind) {
    if (succsessText)
        if (auto* text = succsessText->GetComponent<Text>()) text->text = "Добавление маркера";
    auto* player = video->GetComponent<VideoPlayer>();
    const std::string videoPath = player ? player->url : std::string();
    // Each missing file earns one more frame of waiting before the final check of both.
    if (!Files::Exists(imgUrl)) co_await NextFrame();
    if (!Files::Exists(videoPath)) co_await NextFrame();
    if (!Files::Exists(imgUrl) || !Files::Exists(videoPath)) {
        Log::Error("Cannot read the marker's files: " + imgUrl + ", " + videoPath);
        co_return;
    }
    const bool pay = kind == Upload::SaveAndPay;
    // Holds its own reference to the slider and looks it up at each report, so a page without one
    // simply shows no progress.
    auto progress = [slider = sliderAdd](float p) {
        if (auto* s = slider ? slider->GetComponent<Slider>() : nullptr) s->SetValue(p);
    };
    auto call = pay ? account::Service().AddTargetAndPay(meta, imgUrl, videoPath)
                    : account::Service().AddTarget(meta, imgUrl, videoPath);
    const auto answer = co_await std::move(call).OnProgress(progress);
    // No answer from the service: the message stays for two seconds, then the panel is hidden and
    // the user can save again.
    if (!answer) {
        ShowMessage("ошибка соединения, попробуйте еще раз");
        co_await WaitSeconds(2);
        SetActive(loadPanel, false);
        co_return;
    }
    Engine* engine = Engine::Current();
    // The plain save's result is wrapped with an empty second member, so one switch can serve both
    // kinds of upload.
    const account::SaveAnswer read = pay ? account::ReadAddTargetAndPay(answer.Text())
                                         : account::SaveAnswer{account::ReadAddTarget(answer.Text()), {}};
    switch (read.outcome) {
    case account::Saved::Saved:
        ShowMessage("маркер успешно сохранен");
        ShowSuccess();
        break;
    case account::Saved::Paid:
        ShowMessage("Маркер успешно сохранен, оплачен и доступен для просмотра пользователями на других устройствах.");
        ShowSuccess();
        break;
    case account::Saved::NotVisible:
        ShowMessage("маркер успешно добавлен, но на сайте не виден. Свяжитесь с администратором!");
        co_await WaitSeconds(2);
        // Set before the reload so that the page coming up can read it.
        SceneInScene::pageName = "addtarget";
        engine->LoadScene(engine->ActiveScene().BuildIndex());
        break;
    case account::Saved::ServerError:
        ShowMessage("ошибка на стороне сервера, попробуйте чуть позже или свяжитесь с администратором!");
        co_await WaitSeconds(2);
        SetActive(loadPanel, false);
        break;
    // Carries the new marker's target UID to the balance page, the same handover as in
    // EditMyReal::Buy.
    case account::Saved::Unpaid:
        SceneInScene::pageName = "balans";
        SceneInScene::uid = read.targetUid;
        engine->LoadScene(menuSceneIndex);
        break;
    case account::Saved::NoReaction:
        break;
    }
}

}  // namespace kelvo
