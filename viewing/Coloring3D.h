#pragma once
// Paints a model with the live camera picture of its marker: every frame the marker's corners go
// to the model's material ("_Uvpoint1" to "_Uvpoint4") and the camera picture becomes its
// "_MainTex", which the colouring shader maps through the corners. The picture can be frozen.
#include "platform/core/Component.h"
#include "platform/core/Element.h"
#include "platform/core/Ref.h"
#include "platform/media/RenderTexture.h"
#include "platform/render/Material.h"

namespace kelvo {

class Coloring3D : public Component {
public:
    Ref<Element> Camera;  // the AR camera, carrying the camera picture renderer
    // The marker's target object (where its target controller is): the marker is its local
    // space, as wide and high as its local scale in x and y.
    Ref<Element> ImageTarget;
    RenderTexturePtr renderTexture;
    TexturePtr staticTexture;
    MaterialPtr material;
    bool useStaticTex = false;

    // Freezes the current camera picture on the model.
    void SetStaticPic();
    // Back to the live picture.
    void SetDynamicPic();
    // A copy of the current camera picture (opaque), or null before the first picture.
    TexturePtr getBackgroundPic() const;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace kelvo
