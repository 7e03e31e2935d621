#include "fbx/QuillHostMeshes.h"

#include "fbx/HostMesh.h"
#include "fbx/QuillGeometries.h"

namespace Brenn::Quill {

void QuillHostMeshes::Build(QuillGeometries& worker, const FBXSetting& setting) {
    struct CountBuilt {
        int& built;
        ~CountBuilt() { ++built; }
    } count{built};
    if (closed) return;
    // A record reused by several geometries still gives each its own engine mesh.
    for (const auto& entry : worker.Entries()) byKey.insert_or_assign(entry.key, ToHostMesh(worker.RecordOf(entry), setting));
    worker.Clear();
}

kelvo::MeshPtr QuillHostMeshes::Find(std::string_view key) const {
    auto found = byKey.find(key);
    return found == byKey.end() ? nullptr : found->second;
}

}  // namespace Brenn::Quill
