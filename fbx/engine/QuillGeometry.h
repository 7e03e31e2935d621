#pragma once
// Attaching meshes to scene nodes: the geometry connection pass and the short-lived component
// whose routine gives a node its mesh filter, renderer, material slots and collider.
#include <memory>
#include <string>
#include <string_view>

#include "fbx/engine/QuillHostMeshes.h"
#include "fbx/reader/FBXSetting.h"
#include "fbx/stages/Quill.h"
#include "platform/core/Component.h"

namespace Brenn::Quill {

class QuillGeometry : public kelvo::Component {
public:
    // Starts the attach routine for the mesh under `key`.
    void Add(std::shared_ptr<QuillHostMeshes> meshes, std::string key, const FBXSetting& setting);

private:
    // The options the routine reads, copied so that it never outlives what it reads.
    struct Options {
        FBXMeshes meshes;
        FBXMaterials materials;
        FBXTextures textures;
    };
    kelvo::Routine IAdd(std::shared_ptr<QuillHostMeshes> meshes, std::string key, Options options);
};

// Version 7 geometry connection pass (code 1 for a geometry connection, 2 for another kind, 0 to
// stop): the mesh of the connection's geometry id goes to the node of its model name.
int SetGeometries(Quill& document, int i, const std::shared_ptr<QuillHostMeshes>& meshes, const FBXSetting& setting);
// Version 6.1: a geometry lives inside its "Mesh" model, so each such model receives its own mesh.
void SetGeometries2010(Quill& document, const std::shared_ptr<QuillHostMeshes>& meshes, const FBXSetting& setting);

}  // namespace Brenn::Quill
