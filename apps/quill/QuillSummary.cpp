/*
 * Gathers the outcome of an import into one JSON object. SummarizeImport takes the status from the
 * import and the figures from the static counters of QuillStads, then walks the tree from the
 * import's root for nodes and materials; SceneSummary.h supplies lights, cameras and clips.
 * Without a root the same keys are present with null or empty arrays, so a failed import can still
 * be summarised. Names are copied raw along the way and made valid UTF-8 in one pass at the end.
 */
#include "apps/quill/QuillSummary.h"

#include <set>

#include "apps/quill/SceneSummary.h"
#include "fbx/engine/QuillTexture2D.h"
#include "fbx/reader/QuillStads.h"
#include "fbx/stages/TextureBinding.h"
#include "platform/core/Utf8.h"
#include "platform/render/Collider.h"
#include "platform/render/MeshRenderer.h"

namespace Brenn::Quill {

namespace {

using nlohmann::json;

json Triple(kelvo::Vec3 v) { return json::array({v.x, v.y, v.z}); }
json Pair(kelvo::Vec2 v) { return json::array({v.x, v.y}); }
json Rgba(kelvo::Color c) { return json::array({c.r, c.g, c.b, c.a}); }

// Without a default case a compiler can warn when a new format is not listed here. Such a value
// gets an empty name.
std::string_view FormatName(kelvo::TextureFormat format) {
    switch (format) {
        case kelvo::TextureFormat::RGB24: return "RGB24";
        case kelvo::TextureFormat::RGBA32: return "RGBA32";
        case kelvo::TextureFormat::DXT1: return "DXT1";
        case kelvo::TextureFormat::DXT5: return "DXT5";
    }
    return "";
}

// The texture of every map property that has one; "_MainTex" always, for its scale and offset.
json SummarizeMaterial(const kelvo::Material& material) {
    json textures = json::object();
    // The cast relies on the MapKind values running from 0 without gaps.
    for (std::size_t k = 0; k < MapKindCount; ++k) {
        const std::string_view property = ShaderProperty(static_cast<MapKind>(k));
        kelvo::TexturePtr texture = material.GetTexture(property);
        // Index 0 stands for "_MainTex", which is kept with a null texture; this test depends on
        // that map staying first in MapKind.
        if (!texture && k != 0) continue;
        textures[std::string(property)] = {{"texture", texture ? json(texture->name) : json(nullptr)},
                                           {"scale", Pair(material.GetTextureScale(property))},
                                           {"offset", Pair(material.GetTextureOffset(property))}};
    }
    json out = {{"name", material.name},
                {"shader", material.GetShader().name},
                {"color", Rgba(material.GetMainColor())},
                {"textures", textures}};
    // The key is left out when the colour is unset, so a reader can tell an unset emission from
    // one set to black.
    if (material.HasColor("_EmissionColor")) out["emissionColor"] = Rgba(material.GetColor("_EmissionColor"));
    return out;
}

// Every slot material under `node`, each once, in tree and slot order.
void CollectMaterials(const kelvo::Element& node, std::set<const kelvo::Material*>& seen, json& out) {
    // Materials are told apart by address, so two with equal names and values are both listed,
    // while one shared by ten slots appears once. Empty slots are skipped here, though
    // SummarizeMesh keeps them.
    if (const auto* renderer = node.GetComponent<kelvo::MeshRenderer>())
        for (const auto& material : renderer->materials)
            if (material && seen.insert(material.get()).second) out.push_back(SummarizeMaterial(*material));
    for (const auto& child : node.Children()) CollectMaterials(*child, seen, out);
}

json SummarizeTextures(const kelvo::Element& root) {
    json out = json::array();
    const auto* loader = root.GetComponent<QuillTexture2D>();
    if (!loader) return out;
    // The name is the key the loader files the texture under, whereas SummarizeMaterial writes the
    // texture's own name; the two need not be equal.
    for (const auto& [name, texture] : loader->textures)
        out.push_back({{"name", name},
                       {"width", texture->width},
                       {"height", texture->height},
                       {"format", FormatName(texture->Format())},
                       {"mipmaps", texture->MipmapCount()}});
    return out;
}

// The first match wins, so a node with both a box and a mesh collider is reported as "Box".
std::string_view ColliderName(const kelvo::Element& node) {
    if (node.GetComponent<kelvo::BoxCollider>()) return "Box";
    if (node.GetComponent<kelvo::SphereCollider>()) return "Sphere";
    if (node.GetComponent<kelvo::MeshCollider>()) return "Mesh";
    return "None";
}

json SummarizeMesh(const kelvo::Element& node, const kelvo::Mesh& mesh) {
    json submeshes = json::array();
    // Three indices make a triangle: a sub-mesh with 36 indices counts 12.
    for (std::size_t b = 0; b < mesh.SubMeshCount(); ++b) submeshes.push_back(mesh.Triangles(b).size() / 3);
    json slots = json::array();
    // A mesh without a renderer reads the same as one whose renderer is disabled; the empty slot
    // list is a hint to the difference.
    bool rendered = false;
    if (const auto* renderer = node.GetComponent<kelvo::MeshRenderer>()) {
        rendered = renderer->IsEnabled();
        // An empty slot is written with blank strings rather than dropped, so the later slots keep
        // their positions.
        for (const auto& material : renderer->materials)
            slots.push_back({{"name", material ? material->name : ""},
                             {"shader", material ? material->GetShader().name : ""}});
    }
    const kelvo::Bounds& bounds = mesh.GetBounds();
    // The sizes of the normal, texture coordinate and tangent arrays stand beside the vertex
    // count, so a missing array shows as 0 and a partial one as a smaller number.
    return {{"vertices", mesh.VertexCount()},
            {"triangles", mesh.TriangleCount()},
            {"submeshes", submeshes},
            {"normals", mesh.Normals().size()},
            {"uvs", mesh.UV().size()},
            {"tangents", mesh.Tangents().size()},
            {"bounds", {{"center", Triple(bounds.center)}, {"size", Triple(bounds.Size())}}},
            {"materials", slots},
            {"rendererEnabled", rendered},
            {"collider", ColliderName(node)}};
}

// Names come from the file byte for byte, and files from older tools or damaged ones hold bytes
// that are not UTF-8, which JSON cannot carry: every text value gets U+FFFD for them. The keys are
// the summary's own words.
void MakeTextsValid(json& value) {
    // The string is edited in place through the reference. This has to happen before the summary
    // is written, because the JSON library's dump throws on malformed UTF-8 by default.
    if (value.is_string()) {
        std::string& text = value.get_ref<std::string&>();
        text = kelvo::ToValidUtf8(text);
        return;
    }
    // Covers arrays and objects alike; iterating an object visits its values, which is why the
    // keys stay untouched.
    if (value.is_structured())
        for (json& item : value) MakeTextsValid(item);
}

}  // namespace

// Recurses once per tree level. Names are left as raw bytes here, so a caller other than
// SummarizeImport must make them valid before dumping the result.
json SummarizeNode(const kelvo::Element& node) {
    const kelvo::Quat r = node.localRotation;
    json out = {{"name", node.name},
                {"position", Triple(node.localPosition)},
                {"rotation", json::array({r.x, r.y, r.z, r.w})},
                {"scale", Triple(node.localScale)}};
    // A filter without a mesh adds no "mesh" key, while "children" is written even when it is
    // empty.
    if (const auto* filter = node.GetComponent<kelvo::MeshFilter>(); filter && filter->mesh)
        out["mesh"] = SummarizeMesh(node, *filter->mesh);
    json children = json::array();
    for (const auto& child : node.Children()) children.push_back(SummarizeNode(*child));
    // Moved, since a copy would duplicate the whole subtree again at each level.
    out["children"] = std::move(children);
    return out;
}

json SummarizeImport(const QuillImport& import) {
    json statuses = json::array();
    for (FBXStatus s : import.Statuses()) statuses.push_back(FBXStatusName(s));
    const kelvo::Element* root = import.GetObject();
    json materials = json::array();
    std::set<const kelvo::Material*> seen;
    if (root) CollectMaterials(*root, seen, materials);
    // The statistics are shared by the whole process and not held by `import`, so the summary has
    // to be made before another import changes them.
    json summary = {{"status", FBXStatusName(import.setting.Status)},
            {"statuses", statuses},
            {"statistics",
             {{"objects", QuillStads::objectCount.load()},
              {"meshes", QuillStads::meshCount.load()},
              {"vertices", QuillStads::vertexCount.load()},
              {"triangles", QuillStads::polygoneCount.load()},
              {"materials", QuillStads::materialCount.load()},
              {"textures", QuillStads::textureCount.load()},
              {"loadSeconds", QuillStads::GetLoadTime()}}},
            {"root", root ? SummarizeNode(*root) : json(nullptr)},
            {"materials", materials},
            {"textures", root ? SummarizeTextures(*root) : json::array()},
            {"lights", root ? SummarizeLights(*root) : json::array()},
            {"cameras", root ? SummarizeCameras(*root) : json::array()},
            {"clips", root ? SummarizeClips(*root) : json::array()}};
    // Runs last, when all the parts have been put together, so that one pass reaches the text from
    // every helper.
    MakeTextsValid(summary);
    return summary;
}

}  // namespace Brenn::Quill
