/*
 * Parses the text, runs the stages one after another, converts the rotation curves, replays the
 * connection passes with a callback that does nothing, then clears the stages. The setting's
 * status is the result both after a failed read and at the end.
 */
#include "fuzz/ParseForFuzzing.h"

#include "fbx/stages/Quill.h"
#include "fbx/stages/QuillAnimations.h"
#include "fbx/stages/QuillCameras.h"
#include "fbx/stages/QuillGeometries.h"
#include "fbx/stages/QuillLights.h"
#include "fbx/stages/QuillModel.h"

namespace Brenn::Quill {

FBXStatus ParseForFuzzing(std::string_view text) {
    FBXSetting setting;
    setting.paths.runnningMethode = RunnningMethode::MainThread;
    setting.textures.normalmaps = true;
    Quill document(std::string(text), setting);
    document.Load();
    if (document.ReadFailed()) return setting.Status;
    document.GetAnimations();
    document.GetGeometries();
    document.GetModels();
    document.GetLights();
    document.GetCameras();
    // Every rotation curve node turned into quaternion curves, as binding it would.
    for (auto& [id, node] : document.Animations()->animCurveNode)
        if (node.curveR) node.curveR->ToQuaternion(node.property == "R");
    for (const PassKind* kind : {&ModelPass, &GeometryPass, &MaterialPass, &NodeAttributePass, &AnimLayerPass,
                                 &AnimCurveNodePass, &TextureLayeredPass, &LayeredMaterialPass,
                                 &TextureMaterialPass}) {
        // The index moves in steps of PassSkip and stays at least that far from the end of the
        // list.
        for (int i = document.PassFrom(); i < document.GetListCount() - document.PassSkip();
             i += document.PassSkip()) {
            // A pass that returns 0 ends the loop for this kind only; the next kind starts again
            // at PassFrom.
            if (document.Pass(i, *kind, [](const Connection&) {}) == 0) break;
        }
    }
    document.ClearModels();
    document.ClearGeometries();
    document.ClearLights();
    document.ClearCameras();
    document.ClearAnimations();
    return setting.Status;
}

}  // namespace Brenn::Quill
