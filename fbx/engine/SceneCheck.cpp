/*
 * Walks an element tree depth first and describes the first fault it meets as text; an empty
 * optional means none was found. CheckScene starts the recursion in CheckTree, which has
 * CheckElement test a node before its children. CheckElement hands the node's mesh to CheckMesh,
 * which can also be called alone. On the way back the text gains the mesh's name and the element's
 * path. Nothing is changed or remembered between calls.
 */
#include "fbx/engine/SceneCheck.h"

#include <cmath>

#include "platform/core/Element.h"
#include "platform/render/Animation.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"

namespace Brenn::Quill {

namespace {

bool Finite(kelvo::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool Finite(kelvo::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(kelvo::Vec4 v) { return Finite(kelvo::Vec3{v.x, v.y, v.z}) && std::isfinite(v.w); }
bool Finite(kelvo::Quat q) { return Finite(kelvo::Vec4{q.x, q.y, q.z, q.w}); }

// The Finite overloads have to stand above this template: their argument types live in kelvo, so
// argument-dependent lookup would not find an overload declared here later. An empty list passes.
template <class List>
bool AllFinite(const List& values) {
    for (const auto& v : values)
        if (!Finite(v)) return false;
    return true;
}

// A per-vertex list is either absent or one entry per position.
template <class List>
std::optional<std::string> CheckPerVertex(const List& values, std::size_t vertices, const char* what) {
    // Four vertices with three normals give "3 normals for 4 vertices"; with no normals at all the
    // list counts as absent and passes.
    if (!values.empty() && values.size() != vertices)
        return std::to_string(values.size()) + " " + what + " for " + std::to_string(vertices) + " vertices";
    if (!AllFinite(values)) return std::string("a non-finite value among the ") + what;
    return std::nullopt;
}

std::optional<std::string> CheckElement(const kelvo::Element& element) {
    if (!Finite(element.localPosition) || !Finite(element.localRotation) || !Finite(element.localScale))
        return "a non-finite transform";
    const auto* filter = element.GetComponent<kelvo::MeshFilter>();
    if (filter && filter->mesh) {
        if (auto fault = CheckMesh(*filter->mesh)) return "mesh \"" + filter->mesh->name + "\": " + *fault;
        if (const auto* renderer = element.GetComponent<kelvo::MeshRenderer>()) {
            const std::size_t submeshes = filter->mesh->SubMeshCount();
            // A mesh without sub-meshes is exempt, so its renderer may have any number of slots.
            if (submeshes > 0 && renderer->SlotCount() != submeshes)
                return std::to_string(renderer->SlotCount()) + " material slots for " + std::to_string(submeshes) +
                       " sub-meshes";
        }
    }
    // The renderer is looked up again, outside the mesh test, so that empty slots are also found
    // on an element that has no mesh.
    if (const auto* renderer = element.GetComponent<kelvo::MeshRenderer>())
        for (std::size_t slot = 0; slot < renderer->SlotCount(); ++slot)
            if (!renderer->materials[slot]) return "material slot " + std::to_string(slot) + " is empty";
    // Binding paths are resolved from the element that carries the animation, not from the checked
    // root. An empty path skips the lookup.
    if (const auto* animation = element.GetComponent<kelvo::Animation>())
        for (const auto& [name, clip] : animation->Clips())
            for (const auto& binding : clip->Bindings())
                if (!binding.path.empty() && !element.Find(binding.path))
                    return "clip \"" + name + "\" binds \"" + binding.path + "\", which names no element";
    return std::nullopt;
}

}  // namespace

// The lists are tested before the indices, and the vertex count taken first is the measure for
// both. In a mesh without vertices, any index is a fault.
std::optional<std::string> CheckMesh(const kelvo::Mesh& mesh) {
    const std::size_t vertices = mesh.VertexCount();
    if (!AllFinite(mesh.Vertices())) return "a non-finite position";
    if (auto fault = CheckPerVertex(mesh.Normals(), vertices, "normals")) return fault;
    if (auto fault = CheckPerVertex(mesh.UV(), vertices, "texture coordinates")) return fault;
    if (auto fault = CheckPerVertex(mesh.Tangents(), vertices, "tangents")) return fault;
    for (std::size_t s = 0; s < mesh.SubMeshCount(); ++s) {
        const auto& triangles = mesh.Triangles(s);
        const std::string where = "sub-mesh " + std::to_string(s);
        if (triangles.size() % 3 != 0)
            return where + " holds " + std::to_string(triangles.size()) + " indices, not whole triangles";
        // With 4 vertices the indices 0 to 3 pass and 4 is reported as "names vertex 4 of 4".
        for (int index : triangles)
            if (index < 0 || static_cast<std::size_t>(index) >= vertices)
                return where + " names vertex " + std::to_string(index) + " of " + std::to_string(vertices);
    }
    if (!Finite(mesh.GetBounds().center) || !Finite(mesh.GetBounds().extents)) return "non-finite bounds";
    return std::nullopt;
}

namespace {

// `path` names `element` from the checked root down.
std::optional<std::string> CheckTree(const kelvo::Element& element, const std::string& path) {
    // Only the faulty element adds its path, as in "root/arm: a non-finite transform"; the calls
    // above pass a child's text on unchanged, since it already holds the full path.
    if (auto fault = CheckElement(element)) return path + ": " + *fault;
    for (const auto& child : element.Children())
        if (auto fault = CheckTree(*child, path + "/" + child->name)) return fault;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckScene(const kelvo::Element& root) { return CheckTree(root, root.name); }

}  // namespace Brenn::Quill
