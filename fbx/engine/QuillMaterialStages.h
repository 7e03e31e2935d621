#pragma once
// The material side of one import: the material, texture and layered texture stages, and the two
// connection passes that build the texture bindings and give the mesh slots their materials.
#include <memory>
#include <string>

#include "fbx/engine/QuillTexture2D.h"
#include "fbx/reader/FBXSetting.h"
#include "fbx/stages/Quill.h"
#include "fbx/stages/QuillLayeredTextures.h"
#include "fbx/stages/QuillMaterials.h"
#include "fbx/stages/QuillTextures.h"
#include "platform/core/Ref.h"

namespace Brenn::Quill {

class QuillMaterialStages {
public:
    QuillMaterialStages() = default;
    // Waits for stages still running: they read the document's lines.
    ~QuillMaterialStages();
    QuillMaterialStages(const QuillMaterialStages&) = delete;
    QuillMaterialStages& operator=(const QuillMaterialStages&) = delete;

    void GetMaterials(Quill& document);
    // Does nothing without a root node; first gives the root node a texture loader.
    void GetLayeredTextures(Quill& document);
    void GetTextures(Quill& document);
    bool IsMaterialsReady() const { return umaterials && umaterials->IsDone(); }
    // True when the layered texture stage was never started.
    bool IsLayeredTexturesReady() const { return !ulayeredTextures || ulayeredTextures->IsDone(); }
    bool HasLayeredTextures() const { return ulayeredTextures != nullptr; }
    bool IsTexturesReady() const { return !utextures || utextures->IsDone(); }

    // Connection pass building bindings: a texture connected to a layered texture, a layered
    // texture to a material, a texture straight to a material (version 6.1: a texture connected
    // to a model binds for that model's materials). Codes 0, 1, 2.
    int GetLayeredTextures(Quill& document, int i);
    // Connection pass of a material connected to a model: the node's first slot named "0" takes
    // the material's name and colours, and the texture loader gets it with its binding. With
    // `handTextures` false only the colours are set.
    int SetTextures(Quill& document, int i, bool handTextures);

    // The images embedded in the file (after the texture stage ran), or null.
    std::shared_ptr<const EmbeddedImages> EmbeddedTextures() const;
    bool IsEmbedded() const { return utextures && utextures->IsEmbedded(); }
    // Releases the stages' records; the bindings, scale and offset the loader reads are kept in it.
    void Clear();

private:
    const BindingMaterial* BindingFor(std::string_view materialId, std::string_view modelName) const;

    std::unique_ptr<QuillMaterials> umaterials;
    std::unique_ptr<QuillTextures> utextures;
    std::unique_ptr<QuillLayeredTextures> ulayeredTextures;
    std::map<std::string, BindingMaterial, std::less<>> modelTextures;  // 6.1: model name -> binding
    kelvo::Ref<QuillTexture2D> loader;
};

}  // namespace Brenn::Quill
