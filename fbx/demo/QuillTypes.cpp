/*
 * Describes the component classes to the registry under fixed text names. Each entry gives the
 * class, its name and, where needed, a function that lists fields and operations through member
 * pointers. Those names are separate from the C++ ones: renaming a member in the code leaves the
 * registered text as it was, and changing the text breaks whatever looks the entry up by it.
 */
#include "fbx/demo/QuillTypes.h"

#include "fbx/demo/CameraManager0000.h"
#include "fbx/demo/QuillFilePath.h"
#include "fbx/demo/QuillInfo.h"
#include "fbx/demo/QuillStadsPanel.h"
#include "fbx/demo/QuillUIManager0000.h"
#include "fbx/engine/QuillImport.h"
#include "fbx/engine/QuillLoader.h"
#include "platform/core/Registry.h"

namespace Brenn::Quill {

// The whole table is built in one call, so it has to run before anything looks up these names.
void RegisterQuillTypes() {
    using kelvo::Registry;
    using kelvo::TypeBuilder;
    // Only the Load operation is exposed; the importer's settings are reached in code through its
    // setting member, as the settings panel does.
    Registry::Add<QuillImport>("QuillImport", [](TypeBuilder<QuillImport>& t) { t.Operation("Load", &QuillImport::Load); });
    Registry::Add<QuillLoader>("QuillLoader", [](TypeBuilder<QuillLoader>& t) { t.Field("ufbx", &QuillLoader::ufbx); });
    // The panel of the load statistics; the statistics themselves are the static QuillStads.
    Registry::Add<QuillStadsPanel>("QuillStads", [](TypeBuilder<QuillStadsPanel>& t) {
        // This reference is optional: when it is unset the panel simply leaves out the status
        // line.
        t.Field("uimport", &QuillStadsPanel::uimport);
        // The panel's own callbacks do not call DragAndDrop, so this entry is how it can be
        // reached by name.
        t.Operation("DragAndDrop", &QuillStadsPanel::DragAndDrop);
    });
    Registry::Add<CameraManager0000>("CameraManager0000", [](TypeBuilder<CameraManager0000>& t) {
        // Only the import reference and the tuning values are listed. The angles, target pose and
        // zoom speed are working state, and Start overwrites the target pose in any case.
        t.Field("ufbx", &CameraManager0000::ufbx)
            .Field("cameraSensitivity", &CameraManager0000::cameraSensitivity)
            .Field("climbSpeed", &CameraManager0000::climbSpeed)
            .Field("normalMoveSpeed", &CameraManager0000::normalMoveSpeed)
            .Field("slowMoveFactor", &CameraManager0000::slowMoveFactor)
            .Field("fastMoveFactor", &CameraManager0000::fastMoveFactor);
    });
    // Added by name alone, with no fields or operations described.
    Registry::Add<QuillInfo>("QuillInfo");
    Registry::Add<QuillFilePath>("QuillFilePath", [](TypeBuilder<QuillFilePath>& t) {
        // Field returns the builder, which is what lets the entries be chained.
        t.Field("pathModels", &QuillFilePath::pathModels)
            .Field("pathTextures", &QuillFilePath::pathTextures)
            .Field("filename", &QuillFilePath::filename);
    });
    Registry::Add<QuillUIManager0000>("QuillUIManager0000", [](TypeBuilder<QuillUIManager0000>& t) {
        using M = QuillUIManager0000;
        // The order inside the three list fields matters, because handlers pick controls by
        // position: SetMaterialType treats toggleTextures from index 2 on differently from the
        // first two, and SetAnimationType switches the dropDownAnimation entry at index 1.
        t.Field("uimport", &M::uimport)
            .Field("inputFieldThread", &M::inputFieldThread)
            .Field("dropDownMesh", &M::dropDownMesh)
            .Field("inputFieldMesh", &M::inputFieldMesh)
            .Field("toggleMesh", &M::toggleMesh)
            .Field("dropDownMaterial", &M::dropDownMaterial)
            .Field("toggleTexture", &M::toggleTexture)
            .Field("toggleTextures", &M::toggleTextures)
            .Field("dropDownAnimation", &M::dropDownAnimation)
            .Field("inputFieldAnimation", &M::inputFieldAnimation)
            .Field("dropDownLight", &M::dropDownLight)
            .Field("inputFieldLight", &M::inputFieldLight)
            .Field("dropDownCamera", &M::dropDownCamera);
        // The handlers take different arguments, and a control has to supply the matching kind:
        // text for paths, thread count, scaling, frame rate and light range, a number for choices,
        // a bool for switches, and nothing for SetLoad and SetReset.
        t.Operation("SetPathModel", &M::SetPathModel)
            .Operation("SetPathTextures", &M::SetPathTextures)
            .Operation("SetPathFilename", &M::SetPathFilename)
            .Operation("SetMaximumThread", &M::SetMaximumThread)
            .Operation("SetRunningMethod", &M::SetRunningMethod)
            .Operation("SetLoad", &M::SetLoad)
            .Operation("SetReset", &M::SetReset)
            .Operation("SetToggleMeshes", &M::SetToggleMeshes)
            .Operation("SetToggleMaterials", &M::SetToggleMaterials)
            .Operation("SetToggleTextures", &M::SetToggleTextures)
            .Operation("SetToggleAnimations", &M::SetToggleAnimations)
            .Operation("SetToggleLights", &M::SetToggleLights)
            .Operation("SetToggleCameras", &M::SetToggleCameras)
            .Operation("SetGlobalScaling", &M::SetGlobalScaling)
            .Operation("SetColliderType", &M::SetColliderType)
            .Operation("SetRenderOnLoad", &M::SetRenderOnLoad)
            .Operation("SetMaterialType", &M::SetMaterialType)
            .Operation("SetTextureColormap", &M::SetTextureColormap)
            .Operation("SetTextureNormalmap", &M::SetTextureNormalmap)
            .Operation("SetTextureHeightmap", &M::SetTextureHeightmap)
            .Operation("SetTextureOclussionmap", &M::SetTextureOclussionmap)
            .Operation("SetTextureEmisionmap", &M::SetTextureEmisionmap)
            .Operation("SetTextureDetailmask", &M::SetTextureDetailmask)
            .Operation("SetAnimationType", &M::SetAnimationType)
            .Operation("SetAnimationWrapLoop", &M::SetAnimationWrapLoop)
            .Operation("SetAnimationFrameRate", &M::SetAnimationFrameRate)
            .Operation("SetLightMethod", &M::SetLightMethod)
            .Operation("SetLightType", &M::SetLightType)
            .Operation("SetLightShadow", &M::SetLightShadow)
            .Operation("SetLightRender", &M::SetLightRender)
            .Operation("SetLightRange", &M::SetLightRange)
            .Operation("SetCameraFlags", &M::SetCameraFlags);
    });
}

}  // namespace Brenn::Quill
