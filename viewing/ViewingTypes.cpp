/*
 * Binds string names to the viewing component classes and, for two of them, to chosen fields and
 * methods through member pointers. One call first runs the video control and content
 * registrations, then adds the tracker, camera and recognition types itself. Those two classes
 * pass a callback that fills in a type builder; the other types added here go in by name alone.
 */
#include "viewing/ViewingTypes.h"

#include "platform/ar/ArCameraFeed.h"
#include "platform/ar/CameraPictureRenderer.h"
#include "platform/ar/ImageTracker.h"
#include "platform/core/Registry.h"
#include "viewing/CloudRecognizeBehaviourNew.h"
#include "viewing/ContentTypes.h"
#include "viewing/ImageTargetController.h"
#include "viewing/VideoControlTypes.h"

namespace kelvo {

void RegisterViewingTypes() {
    using viewing::CloudRecognizeBehaviourNew;
    using viewing::ImageTargetController;
    RegisterVideoControlTypes();
    RegisterContentTypes();
    Registry::Add<ImageTracker>("ImageTracker");
    Registry::Add<CameraPictureRenderer>("CameraPictureRenderer");
    Registry::Add<ArCameraFeed>("ArCameraFeed");
    // The builder is typed to this class, so renaming a bound member breaks the build here until
    // its pointer is updated, while the quoted name can stay as it is.
    Registry::Add<CloudRecognizeBehaviourNew>("CloudRecognizeBehaviourNew", [](TypeBuilder<CloudRecognizeBehaviourNew>& t) {
        t.Field("Tracker", &CloudRecognizeBehaviourNew::Tracker)
            .Field("CloudServer", &CloudRecognizeBehaviourNew::CloudServer)
            .Field("CloudKey", &CloudRecognizeBehaviourNew::CloudKey)
            .Field("CloudSecret", &CloudRecognizeBehaviourNew::CloudSecret)
            .Field("rightMenu", &CloudRecognizeBehaviourNew::rightMenu)
            .Field("paytarget", &CloudRecognizeBehaviourNew::paytarget)
            .Field("payButton", &CloudRecognizeBehaviourNew::payButton)
            .Field("loadedCloudTargetUids", &CloudRecognizeBehaviourNew::loadedCloudTargetUids);
        t.Operation("CloudStop", &CloudRecognizeBehaviourNew::CloudStop)
            .Operation("CloudClose", &CloudRecognizeBehaviourNew::CloudClose)
            .Operation("Dispose", &CloudRecognizeBehaviourNew::Dispose);
    });
    Registry::Add<ImageTargetController>("ImageTargetController", [](TypeBuilder<ImageTargetController>& t) {
        // The compiler doesn't compare the quoted name with the member beside it, so a misspelt
        // string still builds; check both halves when adding an entry.
        t.Field("Tracked", &ImageTargetController::Tracked)
            .Field("TargetName", &ImageTargetController::TargetName)
            .Field("TargetPath", &ImageTargetController::TargetPath)
            .Field("TargetSize", &ImageTargetController::TargetSize)
            .Field("Type", &ImageTargetController::Type)
            .Field("ImageTracker", &ImageTargetController::ImageTracker)
            .Field("is_tracking", &ImageTargetController::is_tracking)
            .Field("i", &ImageTargetController::i)
            .Field("bUrl", &ImageTargetController::bUrl)
            .Field("paytarget", &ImageTargetController::paytarget)
            .Field("payButton", &ImageTargetController::payButton)
            .Field("uid", &ImageTargetController::uid)
            .Field("obj", &ImageTargetController::obj)
            .Field("dUrl", &ImageTargetController::dUrl)
            .Field("targetType", &ImageTargetController::targetType)
            .Field("xFlip", &ImageTargetController::xFlip);
        // Operations take pointers to member functions. The SetXFlip entry is separate from the
        // xFlip field above, so changing one binding leaves the other untouched.
        t.Operation("SetXFlip", &ImageTargetController::SetXFlip)
            .Operation("ActiveRightMenu", &ImageTargetController::ActiveRightMenu);
    });
}

}  // namespace kelvo
