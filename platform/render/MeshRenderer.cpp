#include "platform/render/MeshRenderer.h"

#include "platform/core/Element.h"

namespace kelvo {

void MeshRenderer::SetSlots(std::size_t count) {
    materials.clear();
    materials.reserve(count);
    for (std::size_t i = 0; i < count; ++i) materials.push_back(std::make_shared<Material>());
}

Bounds MeshRenderer::WorldBounds() const {
    const auto* filter = GetElement().GetComponent<MeshFilter>();
    if (!filter || !filter->mesh || filter->mesh->VertexCount() == 0) return {};
    const Bounds& local = filter->mesh->GetBounds();
    const Mat4 world = GetElement().LocalToWorld();
    Vec3 lo = local.Min(), hi = local.Max();
    Bounds out(world.MultiplyPoint(lo), {});
    for (int corner = 1; corner < 8; ++corner)
        out.Encapsulate(world.MultiplyPoint({corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                             corner & 4 ? hi.z : lo.z}));
    return out;
}

}  // namespace kelvo
