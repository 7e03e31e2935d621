/*
 * Gives a renderer its material slots and finds the world-space box of the mesh held by the filter
 * beside it.
 */
#include "platform/render/MeshRenderer.h"

#include "platform/core/Element.h"

namespace kelvo {

void MeshRenderer::SetSlots(std::size_t count) {
    // Drops materials assigned earlier, even when the count stays the same.
    materials.clear();
    materials.reserve(count);
    for (std::size_t i = 0; i < count; ++i) materials.push_back(std::make_shared<Material>());
}

Bounds MeshRenderer::WorldBounds() const {
    const auto* filter = GetElement().GetComponent<MeshFilter>();
    if (!filter || !filter->mesh || filter->mesh->VertexCount() == 0) return {};
    return TransformBounds(filter->mesh->GetBounds(), GetElement().LocalToWorld());
}

}  // namespace kelvo
