/*
 * Takes a text through loading, both parsing stages and the connection passes without a scene: the
 * callback does nothing, and only the status reached is returned.
 */
#include "fbx/Quill.h"
#include "fbx/QuillGeometries.h"
#include "fbx/QuillModel.h"

namespace Brenn::Quill {

FBXStatus ParseForFuzzing(std::string_view text) {
    FBXSetting setting;
    // With MainThread a stage's Init runs it inline, so nothing here waits for a worker.
    setting.paths.runnningMethode = RunnningMethode::MainThread;
    setting.textures.normalmaps = true;
    Quill document(std::string(text), setting);
    document.Load();
    if (document.ReadFailed()) return setting.Status;
    document.GetGeometries();
    document.GetModels();
    for (const PassKind* kind : {&ModelPass, &GeometryPass, &MaterialPass, &NodeAttributePass, &AnimLayerPass,
                                 &AnimCurveNodePass, &TextureLayeredPass, &LayeredMaterialPass,
                                 &TextureMaterialPass}) {
        // A 0 from Pass ends the walk for this kind only; the next kind starts again at PassFrom.
        for (int i = document.PassFrom(); i < document.GetListCount() - document.PassSkip();
             i += document.PassSkip()) {
            if (document.Pass(i, *kind, [](const Connection&) {}) == 0) break;
        }
    }
    document.ClearModels();
    document.ClearGeometries();
    return setting.Status;
}

}  // namespace Brenn::Quill
