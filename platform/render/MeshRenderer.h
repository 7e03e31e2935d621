#pragma once
// The mesh of an element and how it is drawn: a mesh filter holds the mesh, a mesh renderer holds
// one material per sub-mesh slot. A disabled renderer draws nothing.
#include <cstddef>
#include <vector>

#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"

namespace kelvo {

class MeshFilter : public Component {
public:
    MeshPtr mesh;
};

class MeshRenderer : public Component {
public:
    // One slot per sub-mesh; a slot may be empty.
    std::vector<MaterialPtr> materials;

    std::size_t SlotCount() const { return materials.size(); }
    // The first slot's material, or null.
    Material* GetMaterial() const { return materials.empty() ? nullptr : materials.front().get(); }
    // Gives the renderer `count` slots, each with a new default material of its own.
    void SetSlots(std::size_t count);
    // World-space box around the filter's mesh on the same element; empty without a mesh.
    Bounds WorldBounds() const;
};

}  // namespace kelvo
