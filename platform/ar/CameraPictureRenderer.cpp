/*
 * Carries camera frames from the thread that delivers them to the render texture. The sink copies
 * each sound frame into one picture and marks it fresh; Refresh later takes that picture over
 * under the same mutex. Frames that arrive between two refreshes overwrite each other, so just the
 * newest is shown.
 */
#include "platform/ar/CameraPictureRenderer.h"

#include <cstring>

#include "platform/ar/ArKit.h"
#include "platform/core/Element.h"
#include "platform/render/Camera.h"

namespace kelvo {

class CameraPictureRenderer::Sink : public FrameSink {
public:
    void OnFrame(const CameraFrame& frame) override {
        if (FrameProblem(frame)) return;
        std::lock_guard lock(mutex);
        // The frame's bytes are valid only during this call, so they are copied here.
        ToPicture(frame, latest);
        fresh = true;
    }
    std::mutex mutex;
    Picture latest;
    bool fresh = false;
};

CameraPictureRenderer::CameraPictureRenderer() : sink(std::make_shared<Sink>()) {}

CameraPictureRenderer::~CameraPictureRenderer() = default;

std::shared_ptr<FrameSink> CameraPictureRenderer::Input() const { return sink; }

void CameraPictureRenderer::OnEnable() {
    if (ArKit* kit = ArKit::Current()) kit->Frames()->Attach(Input());
}

void CameraPictureRenderer::OnDisable() {
    if (ArKit* kit = ArKit::Current()) kit->Frames()->Detach(sink.get());
}

void CameraPictureRenderer::Refresh() {
    // The lock is held through the copy, so a new frame cannot change the picture halfway.
    std::lock_guard lock(sink->mutex);
    if (!sink->fresh) return;
    sink->fresh = false;
    const Picture& p = sink->latest;
    // A change of size makes a new texture object, so the camera's background has to be pointed at
    // it again.
    if (!texture || texture->width != p.Width() || texture->height != p.Height()) {
        texture = std::make_shared<RenderTexture>(p.Width(), p.Height());
        texture->name = "CameraPicture";
        if (auto* camera = GetElement().GetComponent<Camera>()) camera->backgroundTexture = texture;
    }
    std::memcpy(texture->pixels.data(), p.Bytes().data(), p.Bytes().size());
    texture->MarkChanged();
}

}  // namespace kelvo
