#pragma once
// Cameras: perspective (vertical field of view in degrees) or orthographic (half-height), clip
// planes, how the frame is cleared and with what colour. A disabled camera renders nothing.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Texture.h"

namespace kelvo {

class Element;

enum class CameraClearFlags : int { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
public:
    float fieldOfView = 60;
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.192f, 0.302f, 0.475f, 0};
    bool orthographic = false;
    float orthographicSize = 5;
    // Draws into this texture (a render target) instead of the screen; null: the screen.
    TexturePtr targetTexture;
    // Drawn behind everything, filling the view and cropped to keep its aspect (as AR views show
    // the camera picture). A perspective camera's field of view is then the picture's vertical
    // one, cropped with it, so that what the scene draws stays where it belongs on the picture.
    TexturePtr backgroundTexture;

    // The first enabled camera in the active scene whose element has the tag "MainCamera".
    static Camera* Main();

    // Turns this camera's element toward a world point; see LookAt below.
    void LookAt(Vec3 worldPoint, Vec3 worldUp = {0, 1, 0});
};

// Rotates the element so that its forward axis (+z) points at `worldPoint`, with its up axis
// as close to `worldUp` as the direction allows. Nothing changes when the point is the
// element's own position.
void LookAt(Element& element, Vec3 worldPoint, Vec3 worldUp = {0, 1, 0});

}  // namespace kelvo
