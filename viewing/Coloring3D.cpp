/*
 * Gives the model a private material in Start, then has Update write the marker's world-space
 * corners and the latest camera picture into it. SetStaticPic puts in an opaque copy and raises
 * useStaticTex, which stops Update until SetDynamicPic lowers it. Without a MeshRenderer the
 * material stays null and Update does nothing.
 */
#include "viewing/Coloring3D.h"

#include <array>

#include "platform/ar/CameraPictureRenderer.h"
#include "platform/render/MeshRenderer.h"

namespace kelvo {
namespace {

// Entry i belongs to corners[i] in Update, so the two orders must change together.
constexpr std::array<const char*, 4> cornerProperties{"_Uvpoint1", "_Uvpoint2", "_Uvpoint3", "_Uvpoint4"};

}  // namespace

// The model draws with a material instance of its own, under the colouring shader.
void Coloring3D::Start() {
    auto* renderer = GetElement().GetComponent<MeshRenderer>();
    if (!renderer) return;
    if (renderer->materials.empty()) renderer->SetSlots(1);
    MaterialPtr& slot = renderer->materials.front();
    // Copying keeps the settings of the material in the slot without changing other models that
    // share it.
    material = slot ? std::make_shared<Material>(*slot) : std::make_shared<Material>();
    if (const Shader* coloring = Shader::Find("Kelvo/Coloring")) material->SetShader(*coloring);
    slot = material;
}

void Coloring3D::Update() {
    // Freezing stops the corners as well as the picture, so later marker movement does not reach
    // the material.
    if (useStaticTex || !material) return;
    if (ImageTarget) {
        const Element& marker = *ImageTarget;
        const float w = marker.localScale.x / 2, h = marker.localScale.y / 2;
        const std::array<Vec3, 4> corners{Vec3{-w, h, 0}, Vec3{-w, -h, 0}, Vec3{w, h, 0}, Vec3{w, -h, 0}};
        const Mat4 toWorld = marker.LocalToWorld();
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const Vec3 p = toWorld.MultiplyPoint(corners[i]);
            material->SetVector(cornerProperties[i], {p.x, p.y, p.z, 1});
        }
    }
    if (Camera)
        if (const auto* picture = Camera->GetComponent<CameraPictureRenderer>()) renderTexture = picture->GetRenderTexture();
    material->SetTexture("_MainTex", renderTexture);
}

TexturePtr Coloring3D::getBackgroundPic() const {
    if (!renderTexture) return nullptr;
    auto copy = std::make_shared<Texture>(renderTexture->width, renderTexture->height);
    copy->pixels = renderTexture->pixels;
    for (std::size_t i = 3; i < copy->pixels.size(); i += 4) copy->pixels[i] = 255;  // RGB: no alpha
    copy->MarkChanged();
    return copy;
}

// Before the first camera picture the copy is null, and "_MainTex" then stays null until
// SetDynamicPic lets Update run again.
void Coloring3D::SetStaticPic() {
    staticTexture.reset();
    useStaticTex = true;
    staticTexture = getBackgroundPic();
    if (material) material->SetTexture("_MainTex", staticTexture);
}

// The material is not touched here; the next Update puts the live picture back.
void Coloring3D::SetDynamicPic() {
    staticTexture.reset();
    useStaticTex = false;
}

}  // namespace kelvo
