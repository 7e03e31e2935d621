/*
 * Follows one marker from loading its target to showing its content. Start looks up the player
 * controls and the hint elements and, for a target that is not from the cloud, begins a routine
 * that reads a file and registers the result with the tracker. From then on the TargetEvents calls
 * drive the object: OnFound shows the content and starts the video, OnTracking writes pose and
 * scale, OnLost pauses and hides. While the full-screen panel is open, OnFound neither starts nor
 * shows a marker's video player.
 */
#include "viewing/ImageTargetController.h"

#include "authoring/PayTarget.h"
#include "platform/ar/Pose.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/os/Files.h"
#include "viewing/PlayerControls.h"

namespace kelvo::viewing {

namespace {
constexpr int framesShownUntracked = 3;
constexpr double rightMenuHideSeconds = 5;
constexpr std::size_t fullScreenPanelIndex = 2;
}  // namespace

bool FullScreenPanelOpen(const Scene& scene) {
    const Element* canvas = scene.FindWithTag("MainCanvas");
    const Element* panel = canvas ? canvas->Child(fullScreenPanelIndex) : nullptr;
    return panel && panel->ActiveSelf();
}

Element* RightMenuChild(const Scene& scene, std::string_view name) {
    const Element* menu = scene.FindWithTag("RightMenu");
    if (!menu) return nullptr;
    for (const auto& child : menu->Children())
        if (child->name == name) return child.get();
    return nullptr;
}

// Both sizes read the object's current scale, so after OnTracking they include TargetSize, and the
// width also carries the sign change of xFlip.
float ImageTargetController::TargetWidth() const { return GetElement().localScale.x; }
float ImageTargetController::TargetHeight() const { return GetElement().localScale.y; }

// Has to run before Start for TargetName to be taken from the cloud target. A null target still
// sets the kind to Cloud but keeps the previous TargetSize.
void ImageTargetController::SetTargetFromCloud(const TargetPtr& cloudTarget) {
    target = cloudTarget;
    targetType = TargetKind::Cloud;
    if (target) TargetSize = target->Scale();
}

// The returned pointer shares ownership with the component but points at its TargetEvents base, so
// the controller stays in memory for as long as a copy is held.
std::shared_ptr<TargetEvents> ImageTargetController::Events() {
    return std::shared_ptr<TargetEvents>(SharedFromThis(), static_cast<TargetEvents*>(this));
}

bool ImageTargetController::HasVideoPlayer() const {
    const Element& self = GetElement();
    return obj == "vid" && self.ChildCount() > 0 && self.Child(0)->tag != "transparent";
}

// The panel is paired with the target object by name alone: renaming either one leaves the marker
// without its side menu panel.
Element* ImageTargetController::SideMenuPanel() const {
    const Scene* scene = GetElement().GetScene();
    return scene ? RightMenuChild(*scene, GetElement().name) : nullptr;
}

void ImageTargetController::ShowHint(bool show) {
    if (te) te->SetActive(show);
    if (but) but->SetActive(show);
}

void ImageTargetController::SetPayUid(const std::string& payUid) {
    if (!paytarget) return;
    if (auto* pay = paytarget->GetComponent<PayTarget>()) pay->uid = payUid;
}

void ImageTargetController::Start() {
    if (HasVideoPlayer()) vp = Ref<PlayPause2>(PlayerControlsOf(*GetElement().Child(0)));
    if (targetType == TargetKind::Cloud) {
        if (target) TargetName = target->Name();
    } else {
        StartRoutine(LoadLocalTarget());
    }
    const Scene* scene = GetElement().GetScene();
    if (const Element* slave = scene ? scene->FindWithTag("SlaveCanvas") : nullptr) {
        te = Ref<Element>(slave->Child(0));
        but = Ref<Element>(slave->Child(1));
    }
}

// Hides an object for which no pose has arrived: is_tracking starts true and OnTracking clears it.
// With i starting at 0, three updates raise it to 3 and the fourth hides the object. Nothing is
// counted before a target is set, so a local file still loading does not use up these frames.
void ImageTargetController::Update() {
    if (!target || !is_tracking) return;
    if (i == framesShownUntracked) {
        if (HasVideoPlayer())
            if (Element* panel = SideMenuPanel()) panel->SetActive(false);
        GetElement().SetActive(false);
        i = 0;
    }
    ++i;
}

void ImageTargetController::OnFound() {
    Element& self = GetElement();
    if (obj != "vid") {
        self.SetActive(true);
    } else if (self.ChildCount() > 0) {
        if (HasVideoPlayer()) {
            const Scene& scene = *self.GetScene();
            // The sweep does not leave out this controller's own player, so it has to come before
            // the Play call below.
            for (auto* other : scene.FindObjectsOfType<ImageTargetController>(true))
                if (other->obj != "zip" && other->GetElement().ChildCount() > 0)
                    if (PlayPause2* controls = PlayerControlsOf(*other->GetElement().Child(0))) controls->Pause();
            if (!FullScreenPanelOpen(scene)) {
                if (Element* panel = SideMenuPanel()) panel->SetActive(true);
                if (vp) vp->Play();
                self.SetActive(true);
            }
        } else if (self.Child(0)->tag == "transparent") {
            self.SetActive(true);
        }
    }
    ShowHint(false);
    if (!uid.empty()) {
        SetPayUid(uid);
        if (payButton) payButton->SetActive(true);
    }
}

// Play does nothing once the user has paused the video, so a source that arrives late does not
// override that pause.
void ImageTargetController::PlayIfInView() {
    const Scene* scene = GetElement().GetScene();
    if (!Tracked || !vp || !GetElement().ActiveInHierarchy() || !scene || FullScreenPanelOpen(*scene)) return;
    vp->Play();
}

void ImageTargetController::OnTracking(const Mat4& pose) {
    is_tracking = false;
    // The downloaded file may appear while the marker is in view, so it is looked for on each pose
    // until it exists. Clearing bUrl then makes the switch happen once; repeating SetURL would
    // pause and restart the video every frame.
    if (bUrl && !dUrl.empty() && Files::Exists(dUrl)) {
        if (vp) vp->SetURL(dUrl);
        bUrl = false;
    }
    Element& self = GetElement();
    ApplyPose(self, pose);
    // Both steps multiply what localScale holds, so they rely on ApplyPose writing a fresh scale
    // each time; otherwise the size would compound from frame to frame. From a scale of 1, a
    // TargetSize of 2 with xFlip gives x = -2 and y = 2.
    if (xFlip) self.localScale.x = -self.localScale.x;
    self.localScale = self.localScale * TargetSize;
}

void ImageTargetController::OnLost() {
    if (HasVideoPlayer()) {
        // Pause records the playback position, and the Play in OnFound resumes from it when the
        // marker comes back.
        if (vp) vp->Pause();
        if (Element* panel = SideMenuPanel()) panel->SetActive(false);
    }
    GetElement().SetActive(false);
    ShowHint(true);
    if (!uid.empty()) {
        SetPayUid("");
        if (payButton) payButton->SetActive(false);
    }
}

void ImageTargetController::ActiveRightMenu(std::string name) { StartRoutine(HideRightMenuChild(std::move(name))); }

// The name is held by value because it is read after the wait, when the caller's string may be
// gone. The child is also looked up only then, so one removed meanwhile is simply not found.
Routine ImageTargetController::HideRightMenuChild(std::string name) {
    co_await WaitSeconds(rightMenuHideSeconds);
    if (Element* child = RightMenuChild(*GetElement().GetScene(), name)) child->SetActive(false);
}

Routine ImageTargetController::LoadLocalTarget() {
    // An AssetFolder path is joined to the assets folder: "assets" and "a/b.png" give
    // "assets/a/b.png".
    const std::filesystem::path path = Type == TargetPathKind::AssetFolder
                                           ? Engine::Current()->Options().assetsFolder / TargetPath
                                           : std::filesystem::path(TargetPath);
    const auto bytes = Files::ReadBytes(path);
    if (!bytes) co_return;
    std::string problem;
    TargetPtr made;
    if (targetType == TargetKind::LocalTargetData) {
        made = CreateImageTargetFromData(*bytes, "", "", problem);
        if (!made) {
            Log::Error("create image target failed from image target target data");
            co_return;
        }
    } else {
        auto image = DecodeKitImage(*bytes);
        if (!image) {
            Log::Error("decode image file data failed");
            co_return;
        }
        made = CreateImageTarget({std::move(*image), TargetName, TargetSize, "", ""}, problem);
        if (!made) {
            Log::Error("create image target failed from image target parameters");
            co_return;
        }
    }
    // Set before the tracker is checked, so Target() returns the loaded target even when there is
    // no tracker to register it with.
    target = made;
    if (!ImageTracker) co_return;
    // The callback holds the controller weakly, so a result that arrives after it is gone is
    // dropped.
    std::weak_ptr<Component> self = SharedFromThis();
    ImageTracker->LoadTarget(target, Events(), [self](const TargetPtr& loaded, bool) {
        auto controller = std::static_pointer_cast<ImageTargetController>(self.lock());
        if (controller && loaded && !loaded->Images().empty()) controller->targetImage = loaded->Images().front();
    });
}

void ImageTargetController::OnDestroy() {
    if (!ImageTracker || !target) return;
    // Name and ID are copied into the callback, which therefore does not touch this controller if
    // it runs after the destruction.
    ImageTracker->UnloadTarget(target, this, [name = target->Name(), id = target->RuntimeId()](const TargetPtr&, bool success) {
        Log::Info("Target unloaded: " + name + " (" + std::to_string(id) + "), " + (success ? "done" : "failed"));
    });
}

}  // namespace kelvo::viewing
