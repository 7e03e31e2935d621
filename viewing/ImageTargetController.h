#pragma once
// The controller on each marker's target object: holds the marker's image target, has the image
// tracker track it, places the target object on the marker in every tracked frame, and shows or
// hides the marker's content, its panel in the side menu and the pay button as the tracker finds
// or loses the marker. A controller placed in a scene can load a local picture or target data
// file instead of a cloud target.
#include <memory>
#include <string>

#include "platform/ar/ImageTracker.h"
#include "platform/ar/Tracking.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/core/Scene.h"
#include "viewing/PlayPause.h"

namespace kelvo::viewing {

enum class TargetPathKind { Absolute = 0, AssetFolder = 1 };
enum class TargetKind { LocalImage = 0, LocalTargetData = 1, Cloud = 2 };

class ImageTargetController : public Component, public TargetEvents {
public:
    // Tracked (owned by the tracker) comes from TargetEvents.
    std::string TargetName;
    std::string TargetPath;
    float TargetSize = 1;
    TargetPathKind Type = TargetPathKind::Absolute;
    Ref<kelvo::ImageTracker> ImageTracker;
    bool is_tracking = true;
    int i = 0;
    bool bUrl = true;
    Ref<Element> te, but;  // the hint shown while no marker is in view, and its button
    Ref<Element> paytarget;
    Ref<Element> payButton;
    std::string uid;  // set when the signed-in user may pay for the marker
    Ref<PlayPause2> vp;  // the player's controls
    std::string obj = "vid";  // "vid" a video player, "zip" a 3D model
    std::string dUrl;  // the downloaded video file
    TargetPtr target;
    TargetKind targetType = TargetKind::Cloud;
    bool xFlip = false;
    std::shared_ptr<const Picture> targetImage;

    TargetPtr Target() const { return target; }
    float TargetWidth() const;
    float TargetHeight() const;
    void SetTargetFromCloud(const TargetPtr& cloudTarget);

    void OnFound() override;
    void OnTracking(const Mat4& pose) override;
    void OnLost() override;
    void SetXFlip() { xFlip = !xFlip; }
    // Plays the marker's video when the marker is in view, as finding it does: a video source
    // chosen after the marker came into view (a slow size query) leaves the player paused.
    void PlayIfInView();
    // After 5 seconds hides the side menu's child of that name.
    void ActiveRightMenu(std::string name);

    // This controller as the tracker holds it.
    std::shared_ptr<TargetEvents> Events();
    // The player on the target object: its first child, unless that is tagged "transparent".
    bool HasVideoPlayer() const;

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Routine LoadLocalTarget();
    Routine HideRightMenuChild(std::string name);
    Element* SideMenuPanel() const;
    void ShowHint(bool show);
    void SetPayUid(const std::string& payUid);
};

// The full-screen player panel (third child of "MainCanvas") is open.
bool FullScreenPanelOpen(const Scene& scene);
// The child of the element tagged "RightMenu" with that name; null when there is none.
Element* RightMenuChild(const Scene& scene, std::string_view name);

}  // namespace kelvo::viewing
