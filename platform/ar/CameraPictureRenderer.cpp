#include "platform/ar/CameraPictureRenderer.h"

#include <cstring>

#include "platform/ar/ArKit.h"

namespace kelvo {

class CameraPictureRenderer::Sink : public FrameSink {
public:
    void OnFrame(const CameraFrame& frame) override {
        if (FrameProblem(frame)) return;
        std::lock_guard lock(mutex);
        ToPicture(frame, latest);
        fresh = true;
    }
    std::mutex mutex;
    Picture latest;
    bool fresh = false;
};

CameraPictureRenderer::CameraPictureRenderer() : sink_(std::make_shared<Sink>()) {}

CameraPictureRenderer::~CameraPictureRenderer() = default;

std::shared_ptr<FrameSink> CameraPictureRenderer::Input() const { return sink_; }

void CameraPictureRenderer::OnEnable() {
    if (ArKit* kit = ArKit::Current()) kit->Frames()->Attach(Input());
}

void CameraPictureRenderer::OnDisable() {
    if (ArKit* kit = ArKit::Current()) kit->Frames()->Detach(sink_.get());
}

void CameraPictureRenderer::Refresh() {
    std::lock_guard lock(sink_->mutex);
    if (!sink_->fresh) return;
    sink_->fresh = false;
    const Picture& p = sink_->latest;
    if (!texture_ || texture_->width != p.Width() || texture_->height != p.Height()) {
        texture_ = std::make_shared<RenderTexture>(p.Width(), p.Height());
        texture_->name = "CameraPicture";
    }
    std::memcpy(texture_->pixels.data(), p.Bytes().data(), p.Bytes().size());
    texture_->MarkChanged();
}

}  // namespace kelvo
