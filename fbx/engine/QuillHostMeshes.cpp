#include "fbx/engine/QuillHostMeshes.h"

#include <vector>

#include "fbx/engine/HostMesh.h"
#include "fbx/stages/QuillGeometries.h"

namespace Brenn::Quill {

void QuillHostMeshes::Build(QuillGeometries& worker, const FBXSetting& setting) {
    struct CountBuilt {
        std::atomic<int>& built;
        ~CountBuilt() { built.fetch_add(1, std::memory_order_release); }
    } count{built};
    if (closed) return;
    // A record reused by several geometries still gives each its own engine mesh; its last use
    // moves the record's lists into the mesh.
    std::vector<int> uses(worker.Records().size(), 0);
    for (const auto& entry : worker.Entries()) ++uses[static_cast<std::size_t>(entry.record)];
    std::vector<kelvo::MeshPtr> meshes;
    meshes.reserve(worker.Entries().size());
    for (const auto& entry : worker.Entries()) {
        KFbxMesh& record = worker.RecordOf(entry);
        const bool last = --uses[static_cast<std::size_t>(entry.record)] == 0;
        meshes.push_back(last ? ToHostMesh(std::move(record), setting) : ToHostMesh(record, setting));
    }
    {
        std::lock_guard lock(byKeyLock);
        for (std::size_t k = 0; k < meshes.size(); ++k) byKey.insert_or_assign(worker.Entries()[k].key, std::move(meshes[k]));
    }
    worker.Clear();
}

kelvo::MeshPtr QuillHostMeshes::Find(std::string_view key) const {
    if (built.load(std::memory_order_acquire) < workers) return nullptr;  // still being built
    auto found = byKey.find(key);
    return found == byKey.end() ? nullptr : found->second;
}

}  // namespace Brenn::Quill
