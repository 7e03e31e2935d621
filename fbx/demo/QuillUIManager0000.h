#pragma once
// The settings panel of the model-viewing scene: each handler writes one setting of the importer
// it is given and enables or disables the controls that depend on it. A handler does nothing
// without an importer; text handlers also ignore an empty text or one that is not a number where
// a number is asked for.
#include <string>
#include <vector>

#include "fbx/engine/QuillImport.h"
#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/ui/Controls.h"

namespace Brenn::Quill {

class QuillUIManager0000 : public kelvo::Component {
public:
    kelvo::Ref<QuillImport> uimport;
    kelvo::Ref<kelvo::InputField> inputFieldThread;
    kelvo::Ref<kelvo::Dropdown> dropDownMesh;
    kelvo::Ref<kelvo::InputField> inputFieldMesh;
    kelvo::Ref<kelvo::Toggle> toggleMesh;
    kelvo::Ref<kelvo::Dropdown> dropDownMaterial;
    kelvo::Ref<kelvo::Toggle> toggleTexture;
    std::vector<kelvo::Ref<kelvo::Toggle>> toggleTextures;  // one per map kind
    std::vector<kelvo::Ref<kelvo::Dropdown>> dropDownAnimation;
    kelvo::Ref<kelvo::InputField> inputFieldAnimation;
    std::vector<kelvo::Ref<kelvo::Dropdown>> dropDownLight;
    kelvo::Ref<kelvo::InputField> inputFieldLight;
    kelvo::Ref<kelvo::Dropdown> dropDownCamera;

    void SetPathModel(const std::string& text);
    void SetPathTextures(const std::string& text);
    void SetPathFilename(const std::string& text);
    void SetMaximumThread(const std::string& text);
    void SetRunningMethod(int choice);
    void SetLoad();
    void SetReset();
    void SetToggleMeshes(bool on);
    void SetToggleMaterials(bool on);
    void SetToggleTextures(bool on);
    void SetToggleAnimations(bool on);
    void SetToggleLights(bool on);
    void SetToggleCameras(bool on);
    void SetGlobalScaling(const std::string& text);
    void SetColliderType(int choice);
    void SetRenderOnLoad(bool on);
    void SetMaterialType(int choice);
    void SetTextureColormap(bool on);
    void SetTextureNormalmap(bool on);
    void SetTextureHeightmap(bool on);
    void SetTextureOclussionmap(bool on);
    void SetTextureEmisionmap(bool on);
    void SetTextureDetailmask(bool on);
    void SetAnimationType(int choice);
    void SetAnimationWrapLoop(int choice);
    void SetAnimationFrameRate(const std::string& text);
    void SetLightMethod(int choice);
    void SetLightType(int choice);
    void SetLightShadow(int choice);
    void SetLightRender(int choice);
    void SetLightRange(const std::string& text);
    void SetCameraFlags(int choice);

private:
    FBXSetting* Setting() const { return uimport ? &uimport->setting : nullptr; }
};

}  // namespace Brenn::Quill
