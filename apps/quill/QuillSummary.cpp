#include "apps/quill/QuillSummary.h"

#include "fbx/QuillStads.h"
#include "platform/render/Collider.h"
#include "platform/render/MeshRenderer.h"

namespace Brenn::Quill {

namespace {

using nlohmann::json;

json Triple(kelvo::Vec3 v) { return json::array({v.x, v.y, v.z}); }

std::string_view ColliderName(const kelvo::Element& node) {
    if (node.GetComponent<kelvo::BoxCollider>()) return "Box";
    if (node.GetComponent<kelvo::SphereCollider>()) return "Sphere";
    if (node.GetComponent<kelvo::MeshCollider>()) return "Mesh";
    return "None";
}

json SummarizeMesh(const kelvo::Element& node, const kelvo::Mesh& mesh) {
    json submeshes = json::array();
    for (std::size_t b = 0; b < mesh.SubMeshCount(); ++b) submeshes.push_back(mesh.Triangles(b).size() / 3);
    json slots = json::array();
    bool rendered = false;
    if (const auto* renderer = node.GetComponent<kelvo::MeshRenderer>()) {
        rendered = renderer->IsEnabled();
        for (const auto& material : renderer->materials)
            slots.push_back({{"name", material ? material->name : ""},
                             {"shader", material ? material->GetShader().name : ""}});
    }
    const kelvo::Bounds& bounds = mesh.GetBounds();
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

}  // namespace

json SummarizeNode(const kelvo::Element& node) {
    const kelvo::Quat r = node.localRotation;
    json out = {{"name", node.name},
                {"position", Triple(node.localPosition)},
                {"rotation", json::array({r.x, r.y, r.z, r.w})},
                {"scale", Triple(node.localScale)}};
    if (const auto* filter = node.GetComponent<kelvo::MeshFilter>(); filter && filter->mesh)
        out["mesh"] = SummarizeMesh(node, *filter->mesh);
    json children = json::array();
    for (const auto& child : node.Children()) children.push_back(SummarizeNode(*child));
    out["children"] = std::move(children);
    return out;
}

json SummarizeImport(const QuillImport& import) {
    json statuses = json::array();
    for (FBXStatus s : import.Statuses()) statuses.push_back(FBXStatusName(s));
    const kelvo::Element* root = import.GetObject();
    return {{"status", FBXStatusName(import.setting.Status)},
            {"statuses", statuses},
            {"statistics",
             {{"objects", QuillStads::objectCount.load()},
              {"meshes", QuillStads::meshCount.load()},
              {"vertices", QuillStads::vertexCount.load()},
              {"triangles", QuillStads::polygoneCount.load()},
              {"materials", QuillStads::materialCount.load()},
              {"textures", QuillStads::textureCount.load()},
              {"loadSeconds", QuillStads::GetLoadTime()}}},
            {"root", root ? SummarizeNode(*root) : json(nullptr)}};
}

}  // namespace Brenn::Quill
