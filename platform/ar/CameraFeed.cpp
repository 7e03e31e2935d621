/*
 * Subscribes a sink to a camera for as long as the feed lives.
 */
#include "platform/ar/CameraFeed.h"

namespace kelvo {

CameraFeed::CameraFeed(const std::shared_ptr<CameraSource>& source, std::shared_ptr<FrameSink> frameSink)
    : camera(source), sink(std::move(frameSink)) {
    // The callback owns a share of the sink and does not reach into the feed; offers without a
    // picture are skipped.
    subscription = source->Subscribe([target = sink](const CameraPicture& offered) {
        if (offered.picture) target->OnFrame(CameraFrame::FromPicture(*offered.picture, offered.time, offered.sequence));
    });
}

CameraFeed::~CameraFeed() {
    if (const auto source = camera.lock()) source->Unsubscribe(subscription);
}

}  // namespace kelvo
