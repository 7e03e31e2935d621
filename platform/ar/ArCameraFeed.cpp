/*
 * Opens the camera and joins it to the installed kit's frames on enable, and undoes both on
 * disable.
 */
#include "platform/ar/ArCameraFeed.h"

#include "platform/ar/ArKit.h"
#include "platform/media/CameraCapture.h"

namespace kelvo {

void ArCameraFeed::OnEnable() {
    ArKit* kit = ArKit::Current();
    if (!kit || !kit->UsesCamera() || feed) return;
    feed.emplace(CameraCapture::Open(), kit->Frames());
}

void ArCameraFeed::OnDisable() {
    if (!feed) return;
    // The feed goes first, so its destructor can still unsubscribe from the open camera.
    feed.reset();
    CameraCapture::Close();
}

}  // namespace kelvo
