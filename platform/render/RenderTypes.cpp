#include "platform/render/RenderTypes.h"

#include "platform/core/Registry.h"
#include "platform/render/Collider.h"
#include "platform/render/MeshRenderer.h"

namespace kelvo {

void RegisterRenderTypes() {
    static const bool registered = [] {
        Registry::Add<MeshFilter>("MeshFilter");
        Registry::Add<MeshRenderer>("MeshRenderer");
        Registry::Add<BoxCollider>("BoxCollider", [](TypeBuilder<BoxCollider>& t) {
            t.Field("center", &BoxCollider::center);
            t.Field("size", &BoxCollider::size);
        });
        Registry::Add<SphereCollider>("SphereCollider", [](TypeBuilder<SphereCollider>& t) {
            t.Field("center", &SphereCollider::center);
            t.Field("radius", &SphereCollider::radius);
        });
        Registry::Add<MeshCollider>("MeshCollider");
        return true;
    }();
    (void)registered;
}

}  // namespace kelvo
