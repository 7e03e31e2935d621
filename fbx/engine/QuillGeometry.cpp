#include "fbx/engine/QuillGeometry.h"

#include "fbx/reader/QuillStads.h"
#include "fbx/reader/TextScan.h"
#include "platform/core/Element.h"
#include "platform/render/Collider.h"
#include "platform/render/MeshRenderer.h"

namespace Brenn::Quill {

namespace {

// Counts a started attach as finished however its routine ends (also when its node goes).
struct FinishedAttach {
    std::shared_ptr<QuillHostMeshes> meshes;
    ~FinishedAttach() { meshes->AttachFinished(); }
};

void AttachGeometry(Quill& document, std::string_view nodeName, std::string_view key,
                    const std::shared_ptr<QuillHostMeshes>& meshes, const FBXSetting& setting) {
    QuillStads::AddMesh();
    auto found = document.models.find(nodeName);
    if (found == document.models.end() || !found->second) return;
    kelvo::Element& node = *found->second;
    // One mesh per node: a second geometry of the same model keeps the first.
    if (node.GetComponent<kelvo::MeshFilter>() || node.GetComponent<QuillGeometry>()) return;
    node.AddComponent<QuillGeometry>().Add(meshes, std::string(key), setting);
}

void AddCollider(kelvo::Element& node, ColliderType type) {
    switch (type) {
        case ColliderType::Mesh: node.AddComponent<kelvo::MeshCollider>(); break;
        case ColliderType::Sphere: node.AddComponent<kelvo::SphereCollider>(); break;
        case ColliderType::Box: node.AddComponent<kelvo::BoxCollider>(); break;
        case ColliderType::None: break;
    }
}

}  // namespace

void QuillGeometry::Add(std::shared_ptr<QuillHostMeshes> meshes, std::string key, const FBXSetting& setting) {
    StartRoutine(IAdd(std::move(meshes), std::move(key), Options{setting.meshes, setting.materials, setting.textures}));
}

kelvo::Routine QuillGeometry::IAdd(std::shared_ptr<QuillHostMeshes> meshes, std::string key, Options options) {
    // Counted here rather than by the caller: a routine that never starts is never waited for.
    meshes->AttachStarted();
    FinishedAttach finished{meshes};
    // Attaching starts when every worker has built its meshes. The condition holds a plain pointer
    // (the frame owns the table): GCC 12 destroys a capturing temporary of a co_await twice.
    co_await kelvo::WaitUntil([table = meshes.get()] { return table->IsComplete(); });
    kelvo::MeshPtr mesh = meshes->IsClosed() ? nullptr : meshes->Find(key);
    kelvo::Element& node = GetElement();
    if (!mesh) {
        Destroy();
        co_return;
    }
    mesh->name = node.name;
    node.AddComponent<kelvo::MeshFilter>().mesh = mesh;
    auto& renderer = node.AddComponent<kelvo::MeshRenderer>();
    renderer.SetEnabled(options.meshes.rendererOnLoad);
    renderer.SetSlots(mesh->SubMeshCount());
    const kelvo::Ref<kelvo::MeshRenderer> slots(&renderer);

    // One slot per frame spreads the engine work; the material pass later claims slots named "0".
    const kelvo::Shader* legacy = kelvo::Shader::Find(options.textures.normalmaps ? "Bumped Diffuse" : "Diffuse");
    for (std::size_t b = 0; slots && b < slots->SlotCount(); ++b) {
        kelvo::Material& material = *slots->materials[b];
        if (options.materials.shaderType == ShaderType::Legacy && legacy) material.SetShader(*legacy);
        material.name = "0";
        if (options.materials.materialImported == Imported::No) material.SetMainColor(options.materials.colorDefault);
        co_await kelvo::NextFrame();
    }
    AddCollider(node, options.meshes.colliderType);
    Destroy();
}

int SetGeometries(Quill& document, int i, const std::shared_ptr<QuillHostMeshes>& meshes, const FBXSetting& setting) {
    return document.Pass(i, GeometryPass, [&](const Connection& connection) {
        AttachGeometry(document, connection.parentName, connection.childId, meshes, setting);
    });
}

void SetGeometries2010(Quill& document, const std::shared_ptr<QuillHostMeshes>& meshes, const FBXSetting& setting) {
    for (int header : document.GeometryHeaders()) {
        std::string_view name = Text::HeaderName(document.Line(header));
        AttachGeometry(document, name, name, meshes, setting);
    }
}

}  // namespace Brenn::Quill
