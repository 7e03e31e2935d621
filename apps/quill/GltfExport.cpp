/*
 * Turns an element tree into a glTF document by walking it depth first from the root. Each element
 * becomes a node with its local transform, and its mesh, camera and light are appended to their
 * own arrays and referred to by index. The walk also records which node each element became; the
 * animation step needs that map, so it runs after the whole tree is written. Writing the finished
 * document to disk is a separate call that picks the format from the path.
 */
#include "apps/quill/GltfExport.h"

#include <optional>
#include <unordered_map>

#include "apps/quill/GltfAnimations.h"
#include "apps/quill/GltfMaterials.h"
#include "apps/quill/GltfMeshes.h"
#include "apps/quill/GltfSpace.h"
#include "platform/core/Utf8.h"
#include "platform/render/Animation.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"

namespace Brenn::Quill {

using nlohmann::json;

namespace {

// Engine cameras and lights look along +z, glTF's along -z: they sit on a child node turned
// half a turn about y.
constexpr kelvo::Quat halfTurnAboutY{0, 1, 0, 0};

class SceneWriter {
public:
    // The material writer shares the document and lives for the whole walk, so materials met in
    // different meshes go through the same lookup.
    explicit SceneWriter(GltfDocument& target) : document(target), materials(target) {}

    int Node(const kelvo::Element& element);
    const std::unordered_map<const kelvo::Element*, int>& Nodes() const { return nodes; }

private:
    std::optional<int> Mesh(const kelvo::MeshPtr& mesh, const kelvo::MeshRenderer* renderer);
    std::optional<int> LightIndex(const kelvo::Light& light);
    int CameraIndex(const kelvo::Camera& camera);
    // A child of node `parent` turned to face glTF's -z, holding `item` (a camera or a light).
    void AddFacingChild(int parent, const std::string& name, json item);

    GltfDocument& document;
    GltfMaterials materials;
    std::unordered_map<const kelvo::Element*, int> nodes;
};

std::optional<int> SceneWriter::Mesh(const kelvo::MeshPtr& mesh, const kelvo::MeshRenderer* renderer) {
    // The node is still written without a mesh, so the element's children keep their parent.
    if (mesh->VertexCount() == 0 || mesh->TriangleCount() == 0) return std::nullopt;
    const GltfMeshAccessors accessors = AddMeshAccessors(document, mesh);
    json primitives = json::array();
    for (const GltfMeshAccessors::Indices& list : accessors.indices) {
        // Mode 4 is a triangle list. The primitives share the vertex attributes and differ in
        // their indices and material.
        json primitive = {{"attributes", accessors.attributes}, {"indices", list.accessor}, {"mode", 4}};
        // Empty sub-meshes have no index list, so the slot comes from the recorded number and not
        // from the position in the list: with sub-mesh 1 empty, the second primitive uses slot 2.
        // A missing slot or renderer leaves the primitive without a material.
        const std::size_t b = list.subMesh;
        if (renderer && b < renderer->materials.size() && renderer->materials[b])
            primitive["material"] = materials.Index(*renderer->materials[b]);
        primitives.push_back(std::move(primitive));
    }
    return document.Append("meshes", {{"name", kelvo::ToValidUtf8(mesh->name)}, {"primitives", std::move(primitives)}});
}

// Nothing is added to the document until the type is known to be supported, so a scene whose
// lights are all area lights does not name the extension.
std::optional<int> SceneWriter::LightIndex(const kelvo::Light& light) {
    json out = {{"color", {light.color.r, light.color.g, light.color.b}},
                {"intensity", std::max(0.0f, light.intensity)}};
    switch (light.type) {
        case kelvo::LightType::Directional: out["type"] = "directional"; break;
        case kelvo::LightType::Point: out["type"] = "point"; break;
        case kelvo::LightType::Spot: {
            out["type"] = "spot";
            // The engine's angle is the whole cone; glTF's is from the axis, at most a quarter turn.
            const float outer = kelvo::Clamp(light.spotAngle / 2, 0.01f, 90.0f) * kelvo::Deg2Rad;
            // A spotAngle of 60 gives 30 degrees, about 0.524 radians. The lower clamp keeps the
            // outer angle above the inner one, as the extension demands.
            out["spot"] = {{"innerConeAngle", 0}, {"outerConeAngle", outer}};
            break;
        }
        case kelvo::LightType::Area: return std::nullopt;  // baked only: the engine does not draw it live
    }
    // Directional lights have no range in glTF; for the others a missing range means unlimited
    // reach.
    if (light.type != kelvo::LightType::Directional && light.range > 0) out["range"] = light.range;
    document.UseExtension("KHR_lights_punctual");
    // This array is nested inside the extension object, out of reach of Append, which handles
    // top-level arrays.
    json& lights = document.content["extensions"]["KHR_lights_punctual"]["lights"];
    if (!lights.is_array()) lights = json::array();
    lights.push_back(std::move(out));
    return static_cast<int>(lights.size()) - 1;
}

int SceneWriter::CameraIndex(const kelvo::Camera& camera) {
    // Unusable clip planes are replaced so that 0 < near < far holds: near 0 and far 0 become 0.01
    // and 10.
    const float znear = camera.nearClipPlane > 0 ? camera.nearClipPlane : 0.01f;
    const float zfar = camera.farClipPlane > znear ? camera.farClipPlane : znear * 1000;
    json out;
    if (camera.orthographic) {
        const float half = camera.orthographicSize > 0 ? camera.orthographicSize : 1;
        // Equal half-width and half-height describe a square view, as no aspect ratio is taken
        // from the camera.
        out = {{"type", "orthographic"}, {"orthographic", {{"xmag", half}, {"ymag", half}, {"znear", znear}, {"zfar", zfar}}}};
    } else {
        const float fov = kelvo::Clamp(camera.fieldOfView, 0.01f, 179.0f) * kelvo::Deg2Rad;
        // Without an aspect ratio in the file, a viewer uses that of its own viewport.
        out = {{"type", "perspective"}, {"perspective", {{"yfov", fov}, {"znear", znear}, {"zfar", zfar}}}};
    }
    return document.Append("cameras", std::move(out));
}

// The half turn sits on a separate node because turning the element's own node would turn its mesh
// and children too.
void SceneWriter::AddFacingChild(int parent, const std::string& name, json item) {
    item["name"] = name;
    item["rotation"] = {halfTurnAboutY.x, halfTurnAboutY.y, halfTurnAboutY.z, halfTurnAboutY.w};
    const int child = document.Append("nodes", std::move(item));
    // The parent is looked up by index after the append, which may have moved the array's storage.
    // Pushing onto a missing "children" key creates the array.
    document.content["nodes"][parent]["children"].push_back(child);
}

// Writes the element and everything below it, and returns its node index. Transform parts equal to
// glTF's defaults are left out.
int SceneWriter::Node(const kelvo::Element& element) {
    json node = {{"name", kelvo::ToValidUtf8(element.name)}};
    if (element.localPosition != kelvo::Vec3{}) {
        const kelvo::Vec3 p = GltfSpace::Point(element.localPosition);
        node["translation"] = {p.x, p.y, p.z};
    }
    if (const kelvo::Quat r = GltfSpace::Unit(GltfSpace::Rotation(element.localRotation)); r != kelvo::Quat::Identity())
        node["rotation"] = {r.x, r.y, r.z, r.w};
    if (element.localScale != kelvo::Vec3{1, 1, 1})
        node["scale"] = {element.localScale.x, element.localScale.y, element.localScale.z};
    if (const auto* filter = element.GetComponent<kelvo::MeshFilter>(); filter && filter->mesh)
        if (const auto mesh = Mesh(filter->mesh, element.GetComponent<kelvo::MeshRenderer>())) node["mesh"] = *mesh;

    // The node is appended before its children, so it is kept by index: the recursion grows the
    // same array and would invalidate a reference.
    const int index = document.Append("nodes", std::move(node));
    nodes.emplace(&element, index);
    json children = json::array();
    for (const auto& child : element.Children()) children.push_back(Node(*child));
    // This assignment replaces the whole list, so it must come before the camera and light
    // children are pushed onto it. An empty list is left out because glTF does not allow one.
    if (!children.empty()) document.content["nodes"][index]["children"] = std::move(children);

    const std::string name = kelvo::ToValidUtf8(element.name);
    if (const auto* camera = element.GetComponent<kelvo::Camera>())
        AddFacingChild(index, name + " camera", {{"camera", CameraIndex(*camera)}});
    if (const auto* light = element.GetComponent<kelvo::Light>())
        if (const auto lightIndex = LightIndex(*light))
            AddFacingChild(index, name + " light", {{"extensions", {{"KHR_lights_punctual", {{"light", *lightIndex}}}}}});
    return index;
}

}  // namespace

GltfDocument BuildGltf(const kelvo::Element& root) {
    GltfDocument document;
    SceneWriter writer(document);
    const int top = writer.Node(root);
    document.content["scenes"] = json::array({{{"name", kelvo::ToValidUtf8(root.name)}, {"nodes", {top}}}});
    document.content["scene"] = 0;
    // Just the clip on the root's own Animation component is exported; such components deeper in
    // the tree are not looked at.
    if (const auto* animation = root.GetComponent<kelvo::Animation>(); animation && animation->clip)
        AddAnimation(document, *animation->clip, root, writer.Nodes());
    return document;
}

bool WriteGltfFile(const std::filesystem::path& path, GltfDocument& document) {
    return path.extension() == ".glb" ? document.WriteGlb(path) : document.WriteGltf(path);
}

}  // namespace Brenn::Quill
