#include "platform/ar/CameraFeed.h"

namespace kelvo {

CameraFeed::CameraFeed(CameraSource& source, std::shared_ptr<FrameSink> frameSink)
    : camera(source), sink(std::move(frameSink)) {
    subscription = camera.Subscribe([target = sink](const CameraPicture& offered) {
        if (offered.picture) target->OnFrame(CameraFrame::FromPicture(*offered.picture, offered.time, offered.sequence));
    });
}

CameraFeed::~CameraFeed() { camera.Unsubscribe(subscription); }

}  // namespace kelvo
