#pragma once
// Interface graphics: text, images and raw images, and the mark of an interface drawn in 3D. A graphic with raycastTarget set is what the
// interface ray cast finds under a screen point.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Texture.h"

namespace kelvo {

class Graphic : public Component {
public:
    Color color = Color::White();
    bool raycastTarget = true;
};

// Where a text sits in its rectangle: rows upper, middle, lower; columns left, centre, right.
enum class TextAnchor : int {
    UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight
};

class Text : public Graphic {
public:
    std::string text;
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    // Shrinks the size (down to minSize) until the wrapped text fits the rectangle.
    bool bestFit = false;
    int minSize = 10;
    Text() { raycastTarget = false; }
};

class Image : public Graphic {
public:
    std::string sprite;
};

class RawImage : public Graphic {
public:
    TexturePtr texture;
    Vec4 uvRect{0, 0, 1, 1};
};

// Puts an interface subtree into the 3D scene instead of on the screen: the element's rectangle
// becomes the unit square of its local x-y plane (centred, x to the right, y up), placed by the
// element's transform, and its interface is drawn there by the scene's cameras. The subtree is
// laid out in the rectangle at its own size: the element's scale shapes it in the scene, so it
// does not size the rectangle as well.
class WorldCanvas : public Component {
public:
    void Awake() override;
    void OnDestroy() override;
};

}  // namespace kelvo
