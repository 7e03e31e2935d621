#include "fbx/QuillHostMeshes.h"

#include <vector>

#include "fbx/HostMesh.h"
#include "fbx/QuillGeometries.h"

namespace Brenn::Quill {

void QuillHostMeshes::Build(QuillGeometries& worker, const FBXSetting& setting) {
    struct CountBuilt {
        int& built;
        ~CountBuilt() { ++built; }
    } count{built};
    if (closed) return;
    // A record reused by several geometries still gives each its own engine mesh; its last use
    // moves the record's lists into the mesh.
    std::vector<int> uses(worker.Records().size(), 0);
    for (const auto& entry : worker.Entries()) ++uses[static_cast<std::size_t>(entry.record)];
    for (const auto& entry : worker.Entries()) {
        KFbxMesh& record = worker.RecordOf(entry);
        const bool last = --uses[static_cast<std::size_t>(entry.record)] == 0;
        byKey.insert_or_assign(entry.key, last ? ToHostMesh(std::move(record), setting) : ToHostMesh(record, setting));
    }
    worker.Clear();
}

kelvo::MeshPtr QuillHostMeshes::Find(std::string_view key) const {
    auto found = byKey.find(key);
    return found == byKey.end() ? nullptr : found->second;
}

}  // namespace Brenn::Quill
