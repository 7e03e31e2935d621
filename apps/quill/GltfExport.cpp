/*
 * Walks an element tree and builds the glTF document for it. SceneWriter::Node emits one node per
 * element and recurses into the children; on the way Mesh, LightIndex and CameraIndex append what
 * the element carries and hand back indices for the node to refer to. Conversion between the two
 * spaces goes through GltfSpace, and all vertex data passes through the document's one scratch
 * list. BuildGltf drives the walk and adds the root's animation afterwards, because that needs the
 * finished map from elements to node indices.
 */
#include "apps/quill/GltfExport.h"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "apps/quill/GltfAnimations.h"
#include "apps/quill/GltfMaterials.h"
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

// Holds the state of one walk over the tree. It keeps a reference to the document, which must
// outlive it.
class SceneWriter {
public:
    explicit SceneWriter(GltfDocument& target) : document(target), materials(target) {}

    int Node(const kelvo::Element& element);
    const std::unordered_map<const kelvo::Element*, int>& Nodes() const { return nodes; }

private:
    std::optional<int> Mesh(const kelvo::Mesh& mesh, const kelvo::MeshRenderer* renderer);
    std::optional<int> LightIndex(const kelvo::Light& light);
    int CameraIndex(const kelvo::Camera& camera);
    // A child of node `parent` turned to face glTF's -z, holding `item` (a camera or a light).
    void AddFacingChild(int parent, const std::string& name, json item);

    GltfDocument& document;
    GltfMaterials materials;
    // Keyed by element address, so the tree must not change between the walk and the use of the
    // map.
    std::unordered_map<const kelvo::Element*, int> nodes;
    std::vector<std::uint32_t> indices;  // kept from mesh to mesh, so its memory is reused
};

void AppendPoints(const std::vector<kelvo::Vec3>& values, std::vector<float>& out) {
    for (kelvo::Vec3 v : values) {
        v = GltfSpace::Point(v);
        out.insert(out.end(), {v.x, v.y, v.z});
    }
}

// The finite checks come first in meaning too: an infinite component would pass the length test
// but could not be normalized.
bool IsUnitable(kelvo::Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && v.Length() > 1e-5f; }

// Unit normals, as glTF requires. A zero normal in the mesh (no direction to draw it lit by)
// takes the smooth normal of the faces around its vertex, and up when those have no area.
void AppendUnitNormals(const kelvo::Mesh& mesh, std::vector<float>& out) {
    // Made at the first unusable normal and then kept, so a mesh with good normals is never
    // copied. The copy is needed because the mesh itself is const.
    std::optional<kelvo::Mesh> smooth;
    for (std::size_t k = 0; k < mesh.Normals().size(); ++k) {
        kelvo::Vec3 normal = mesh.Normals()[k];
        if (!IsUnitable(normal)) {
            if (!smooth) {
                smooth.emplace(mesh);
                smooth->RecalculateNormals();
            }
            // Normals are matched by index, so the recalculated list must keep the mesh's vertex
            // order.
            normal = IsUnitable(smooth->Normals()[k]) ? smooth->Normals()[k] : kelvo::Vec3{0, 1, 0};
        }
        const kelvo::Vec3 g = GltfSpace::Point(normal.Normalized());
        out.insert(out.end(), {g.x, g.y, g.z});
    }
}

std::optional<int> SceneWriter::Mesh(const kelvo::Mesh& mesh, const kelvo::MeshRenderer* renderer) {
    const std::size_t n = mesh.VertexCount();
    // Without a mesh index the caller leaves "mesh" off the node, which still appears with its
    // transform and children.
    if (n == 0 || mesh.TriangleCount() == 0) return std::nullopt;
    // floats stays bound to the scratch list, so each later Scratch() call empties this same
    // vector. One attribute must therefore be handed to AddFloats before the next is gathered.
    std::vector<float>& floats = document.Scratch();
    AppendPoints(mesh.Vertices(), floats);
    json attributes = {{"POSITION", document.AddFloats(floats, 3, "VEC3", true, arrayBufferTarget)}};
    // glTF wants the same count for all attributes of a primitive, so a list is exported only when
    // it has one entry per vertex.
    const bool normals = mesh.Normals().size() == n;
    if (normals) {
        AppendUnitNormals(mesh, document.Scratch());
        attributes["NORMAL"] = document.AddFloats(floats, 3, "VEC3", false, arrayBufferTarget);
    }
    if (mesh.UV().size() == n) {
        document.Scratch();
        for (const kelvo::Vec2 t : mesh.UV()) {
            const kelvo::Vec2 g = GltfSpace::TexCoord(t);
            floats.insert(floats.end(), {g.x, g.y});
        }
        attributes["TEXCOORD_0"] = document.AddFloats(floats, 2, "VEC2", false, arrayBufferTarget);
    }
    // glTF tangents are meant to be used together with normals, so they are left out when the
    // normals are.
    if (normals && mesh.Tangents().size() == n) {
        document.Scratch();
        for (const kelvo::Vec4 t : mesh.Tangents()) {
            const kelvo::Vec4 g = GltfSpace::Tangent(t);
            // The last component is a handedness sign that glTF allows to be only 1 or -1; 0
            // becomes 1.
            floats.insert(floats.end(), {g.x, g.y, g.z, g.w < 0 ? -1.0f : 1.0f});
        }
        attributes["TANGENT"] = document.AddFloats(floats, 4, "VEC4", false, arrayBufferTarget);
    }

    json primitives = json::array();
    for (std::size_t b = 0; b < mesh.SubMeshCount(); ++b) {
        const std::vector<int>& triangles = mesh.Triangles(b);
        // The skip leaves b counting the mesh's own sub-meshes, so the material lookup below stays
        // aligned with them.
        if (triangles.empty()) continue;
        // The mirror between the two spaces turns clockwise faces counter-clockwise again.
        indices.resize(triangles.size());
        for (std::size_t k = 0; k + 2 < triangles.size(); k += 3) {
            // Swapping the last two corners reverses the winding: triangle 0, 1, 2 is written as
            // 0, 2, 1.
            indices[k] = static_cast<std::uint32_t>(triangles[k]);
            indices[k + 1] = static_cast<std::uint32_t>(triangles[k + 2]);
            indices[k + 2] = static_cast<std::uint32_t>(triangles[k + 1]);
        }
        // The sub-meshes share the vertex accessors and differ only in indices and material, so
        // the vertex data is stored once per mesh.
        json primitive = {{"attributes", attributes}, {"indices", document.AddIndices(indices)}, {"mode", 4}};
        // A renderer may be absent, have fewer materials than sub-meshes, or hold an empty slot;
        // the primitive then has no material and glTF's default applies.
        if (renderer && b < renderer->materials.size() && renderer->materials[b])
            primitive["material"] = materials.Index(*renderer->materials[b]);
        primitives.push_back(std::move(primitive));
    }
    return document.Append("meshes", {{"name", kelvo::ToValidUtf8(mesh.name)}, {"primitives", std::move(primitives)}});
}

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
            // A spot angle of 60 gives 30 degrees from the axis, about 0.524 radians. The lower
            // clamp keeps the outer angle above the inner one of 0, as the extension requires.
            out["spot"] = {{"innerConeAngle", 0}, {"outerConeAngle", outer}};
            break;
        }
        case kelvo::LightType::Area: return std::nullopt;  // baked only: the engine does not draw it live
    }
    // Leaving range out means unlimited reach in glTF, which is what a range of 0 or less becomes
    // here.
    if (light.type != kelvo::LightType::Directional && light.range > 0) out["range"] = light.range;
    // Reached only for lights that are exported, so a scene with nothing but area lights does not
    // declare the extension.
    document.UseExtension("KHR_lights_punctual");
    json& lights = document.content["extensions"]["KHR_lights_punctual"]["lights"];
    if (!lights.is_array()) lights = json::array();
    lights.push_back(std::move(out));
    return static_cast<int>(lights.size()) - 1;
}

int SceneWriter::CameraIndex(const kelvo::Camera& camera) {
    // glTF needs a perspective near plane above 0 and a far plane beyond the near one. With both
    // given as 0, near becomes 0.01 and far 0.01 * 1000 = 10.
    const float znear = camera.nearClipPlane > 0 ? camera.nearClipPlane : 0.01f;
    const float zfar = camera.farClipPlane > znear ? camera.farClipPlane : znear * 1000;
    json out;
    if (camera.orthographic) {
        const float half = camera.orthographicSize > 0 ? camera.orthographicSize : 1;
        // Both magnifications are half extents, so a size of 5 describes a view 10 units high and,
        // with no aspect ratio used here, equally wide.
        out = {{"type", "orthographic"}, {"orthographic", {{"xmag", half}, {"ymag", half}, {"znear", znear}, {"zfar", zfar}}}};
    } else {
        const float fov = kelvo::Clamp(camera.fieldOfView, 0.01f, 179.0f) * kelvo::Deg2Rad;
        // No aspectRatio is written, which leaves the viewer to use that of its own viewport.
        out = {{"type", "perspective"}, {"perspective", {{"yfov", fov}, {"znear", znear}, {"zfar", zfar}}}};
    }
    return document.Append("cameras", std::move(out));
}

void SceneWriter::AddFacingChild(int parent, const std::string& name, json item) {
    item["name"] = name;
    item["rotation"] = {halfTurnAboutY.x, halfTurnAboutY.y, halfTurnAboutY.z, halfTurnAboutY.w};
    const int child = document.Append("nodes", std::move(item));
    // The parent is looked up by index after the append, since appending may move the array's
    // items and would invalidate a reference taken earlier.
    document.content["nodes"][parent]["children"].push_back(child);
}

int SceneWriter::Node(const kelvo::Element& element) {
    json node = {{"name", kelvo::ToValidUtf8(element.name)}};
    // Position, rotation and scale are written only when they differ from glTF's defaults, which a
    // reader assumes for missing properties.
    if (element.localPosition != kelvo::Vec3{}) {
        const kelvo::Vec3 p = GltfSpace::Point(element.localPosition);
        node["translation"] = {p.x, p.y, p.z};
    }
    if (const kelvo::Quat r = GltfSpace::Unit(GltfSpace::Rotation(element.localRotation)); r != kelvo::Quat::Identity())
        node["rotation"] = {r.x, r.y, r.z, r.w};
    if (element.localScale != kelvo::Vec3{1, 1, 1})
        node["scale"] = {element.localScale.x, element.localScale.y, element.localScale.z};
    if (const auto* filter = element.GetComponent<kelvo::MeshFilter>(); filter && filter->mesh)
        if (const auto mesh = Mesh(*filter->mesh, element.GetComponent<kelvo::MeshRenderer>())) node["mesh"] = *mesh;

    // The node is appended before its children, so a parent's index is lower than theirs. From
    // here on it is reached only through that index, because the recursion grows the array.
    const int index = document.Append("nodes", std::move(node));
    nodes.emplace(&element, index);
    json children = json::array();
    for (const auto& child : element.Children()) children.push_back(Node(*child));
    // This assignment replaces the whole list, so it must come before AddFacingChild, which
    // appends the camera and light nodes to it.
    if (!children.empty()) document.content["nodes"][index]["children"] = std::move(children);

    const std::string name = kelvo::ToValidUtf8(element.name);
    if (const auto* camera = element.GetComponent<kelvo::Camera>())
        AddFacingChild(index, name + " camera", {{"camera", CameraIndex(*camera)}});
    if (const auto* light = element.GetComponent<kelvo::Light>())
        if (const auto lightIndex = LightIndex(*light))
            AddFacingChild(index, name + " light", {{"extensions", {{"KHR_lights_punctual", {{"light", *lightIndex}}}}}});
    return index;
}

// Buffer bytes the meshes below `element` take at most, so that the buffer grows only once.
std::size_t MeshBytes(const kelvo::Element& element) {
    std::size_t bytes = 0;
    // A vertex takes 48 bytes at most: position 12, normal 12, texture coordinate 8, tangent 16. A
    // triangle takes three 4-byte indices, and each view up to 4 bytes of padding. Four vertices
    // and two triangles in one sub-mesh give 192 + 24 + 20 = 236. Animation samples and images are
    // not counted.
    if (const auto* filter = element.GetComponent<kelvo::MeshFilter>(); filter && filter->mesh)
        bytes += filter->mesh->VertexCount() * (12 + 12 + 8 + 16) + filter->mesh->TriangleCount() * 12 +
                 4 * (4 + filter->mesh->SubMeshCount());
    for (const auto& child : element.Children()) bytes += MeshBytes(*child);
    return bytes;
}

// Room for the .glb header and JSON in front of the buffer.
constexpr std::size_t headRoom = std::size_t{1} << 20;

}  // namespace

GltfDocument BuildGltf(const kelvo::Element& root) {
    GltfDocument document;
    // Reserving before the walk keeps the buffer from being reallocated as meshes are added, and
    // leaves WriteGlb spare capacity for its insertion at the front.
    document.bin.reserve(headRoom + MeshBytes(root));
    SceneWriter writer(document);
    const int top = writer.Node(root);
    document.content["scenes"] = json::array({{{"name", kelvo::ToValidUtf8(root.name)}, {"nodes", {top}}}});
    document.content["scene"] = 0;
    // Only an Animation on the root itself is looked at, and only its one clip is exported.
    if (const auto* animation = root.GetComponent<kelvo::Animation>(); animation && animation->clip)
        AddAnimation(document, *animation->clip, root, writer.Nodes());
    return document;
}

bool WriteGltfFile(const std::filesystem::path& path, GltfDocument& document) {
    // The comparison is exact, so any extension other than lower-case .glb takes the .gltf route;
    // RunExport has already narrowed the choice to the two.
    return path.extension() == ".glb" ? document.WriteGlb(path) : document.WriteGltf(path);
}

}  // namespace Brenn::Quill
