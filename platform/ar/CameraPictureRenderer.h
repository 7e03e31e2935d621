#pragma once
// The camera picture renderer, on the AR camera element: it keeps the latest camera frame and,
// once per frame on the frame thread, writes it into its render texture, which materials may
// sample and which becomes the background of the camera on the same element.
#include <memory>
#include <mutex>

#include "platform/ar/CameraFrame.h"
#include "platform/core/Component.h"
#include "platform/media/RenderTexture.h"

namespace kelvo {

class CameraPictureRenderer : public Component {
public:
    CameraPictureRenderer();
    ~CameraPictureRenderer() override;

    // Null until the first frame; its size follows the camera's.
    const RenderTexturePtr& GetRenderTexture() const { return texture; }
    // Where frames come in (the installed kit's pipeline feeds it while the component is enabled).
    std::shared_ptr<FrameSink> Input() const;
    // Writes the latest frame into the render texture when a new one came; Update calls it.
    void Refresh();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override { Refresh(); }

private:
    class Sink;
    std::shared_ptr<Sink> sink;
    RenderTexturePtr texture;
};

}  // namespace kelvo
