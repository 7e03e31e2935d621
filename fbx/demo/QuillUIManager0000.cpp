/*
 * Translates control events into the settings of the importer that uimport names. A handler
 * fetches the settings through Setting, checks its input, stores the value and, where other
 * controls depend on it, switches them with the helpers at the top. Input that fails a check
 * leaves the previous setting in place. The values are written straight into the importer's own
 * setting object, so no separate apply step exists; SetLoad then starts the import.
 */
#include "fbx/demo/QuillUIManager0000.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/core/Element.h"
#include "platform/core/Engine.h"
#include "platform/ui/Graphic.h"

namespace Brenn::Quill {

namespace {

// The label colours differ only in alpha, so a control that is off looks faded.
constexpr kelvo::Color LabelOn{1, 1, 1, 1};
constexpr kelvo::Color LabelOff{1, 1, 1, 0.5f};

// A control that is off takes no input; an input field is also no longer editable.
void Enable(kelvo::Component* control, bool on) {
    // Controls are optional: an unset reference arrives here as null and is passed over, so
    // handlers need no checks of their own.
    if (!control) return;
    control->SetEnabled(on);
    // The cast yields null for toggles and dropdowns, which therefore skip this step.
    if (auto* field = dynamic_cast<kelvo::InputField*>(control)) field->interactable = on;
}

void Label(kelvo::Component* control, bool on) {
    if (!control) return;
    // Recolours one text found under the control's element; a control without a text is left
    // alone.
    if (auto* text = control->GetElement().GetComponentInChildren<kelvo::Text>(true)) text->color = on ? LabelOn : LabelOff;
}

template <class T>
void EnableAll(const std::vector<kelvo::Ref<T>>& controls, bool on, bool labels = false, std::size_t from = 0) {
    // A start index at or past the end touches nothing, so short or empty lists are fine.
    for (std::size_t k = from; k < controls.size(); ++k) {
        Enable(controls[k].Get(), on);
        if (labels) Label(controls[k].Get(), on);
    }
}

// Accepts the text only if the number uses all of it. "4" passes, while "4x", " 4", "+4", an empty
// text and a number too big for int fail. On a failed conversion value keeps what it held, but
// "4x" does store 4, so callers must look at the result first.
bool ParseInt(const std::string& text, int& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Works like ParseInt, with a point as the decimal sign whatever the locale. The finite check is
// needed because from_chars also reads "inf" and "nan".
bool ParseDecimal(const std::string& text, float& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

Imported YesNo(bool on) { return on ? Imported::Yes : Imported::No; }

}  // namespace

void QuillUIManager0000::SetPathModel(const std::string& text) {
    if (FBXSetting* s = Setting(); s && !text.empty()) s->paths.urlModels = text;
}

void QuillUIManager0000::SetPathTextures(const std::string& text) {
    if (FBXSetting* s = Setting(); s && !text.empty()) s->paths.urlTextures = text;
}

void QuillUIManager0000::SetPathFilename(const std::string& text) {
    if (FBXSetting* s = Setting(); s && !text.empty()) s->paths.filename = text;
}

void QuillUIManager0000::SetMaximumThread(const std::string& text) {
    int threads = 0;
    // Out-of-range counts are pulled in rather than refused: "9" stores 4 and "0" stores 1, but
    // "abc" changes nothing.
    if (FBXSetting* s = Setting(); s && ParseInt(text, threads)) s->paths.maxThreads = std::clamp(threads, 1, 4);
}

void QuillUIManager0000::SetRunningMethod(int choice) {
    FBXSetting* s = Setting();
    if (!s) return;
    // Every choice other than 1 means the main thread, where a thread count has no use, so its
    // field is switched off.
    const bool async = choice == 1;
    s->paths.runnningMethode = async ? RunnningMethode::AsyncThread : RunnningMethode::MainThread;
    Enable(inputFieldThread.Get(), async);
}

void QuillUIManager0000::SetLoad() {
    if (uimport) uimport->Load();
}

void QuillUIManager0000::SetReset() {
    // Needs no importer, only a running engine.
    if (kelvo::Engine* engine = kelvo::Engine::Current()) engine->LoadScene(0);
}

void QuillUIManager0000::SetToggleMeshes(bool on) {
    FBXSetting* s = Setting();
    if (!s) return;
    s->meshes.meshImport = YesNo(on);
    Enable(dropDownMesh.Get(), on);
    Enable(inputFieldMesh.Get(), on);
    Enable(toggleMesh.Get(), on);
}

void QuillUIManager0000::SetToggleMaterials(bool on) {
    FBXSetting* s = Setting();
    if (!s) return;
    // Texture controls hang on materials, so they are switched and faded along with them.
    s->materials.materialImported = YesNo(on);
    Enable(dropDownMaterial.Get(), on);
    Label(dropDownMaterial.Get(), on);
    Enable(toggleTexture.Get(), on);
    Label(toggleTexture.Get(), on);
    EnableAll(toggleTextures, on, true);
    // Switching materials off also clears the texture toggle; switching them on again does not set
    // it back.
    if (!on && toggleTexture) toggleTexture->SetIsOn(false);
}

void QuillUIManager0000::SetToggleTextures(bool on) {
    FBXSetting* s = Setting();
    if (!s) return;
    s->textures.textureImported = YesNo(on);
    // Changes only the map toggles' availability; the per-map flags in the settings keep their
    // values.
    EnableAll(toggleTextures, on, true);
}

void QuillUIManager0000::SetToggleAnimations(bool on) {
    FBXSetting* s = Setting();
    if (!s) return;
    s->animations.animationImported = YesNo(on);
    // Switches the whole list, including the entry that SetAnimationType controls, so the later of
    // the two calls decides.
    EnableAll(dropDownAnimation, on);
    Enable(inputFieldAnimation.Get(), on);
}

void QuillUIManager0000::SetToggleLights(bool on) {
    FBXSetting* s = Setting();
    if (!s) return;
    s->lights.lightImported = YesNo(on);
    EnableAll(dropDownLight, on);
    Enable(inputFieldLight.Get(), on);
}

void QuillUIManager0000::SetToggleCameras(bool on) {
    FBXSetting* s = Setting();
    if (!s) return;
    s->cameras.cameraImported = YesNo(on);
    Enable(dropDownCamera.Get(), on);
}

void QuillUIManager0000::SetGlobalScaling(const std::string& text) {
    float scale = 0;
    // No range is imposed beyond being finite: "0.01" stores 0.01.
    if (FBXSetting* s = Setting(); s && ParseDecimal(text, scale)) s->meshes.scaleFactor = scale;
}

void QuillUIManager0000::SetColliderType(int choice) {
    // The choice is cast directly, so the dropdown's order has to match the enum's values; the
    // range check keeps other numbers out.
    if (FBXSetting* s = Setting(); s && choice >= 0 && choice <= 3) s->meshes.colliderType = static_cast<ColliderType>(choice);
}

void QuillUIManager0000::SetRenderOnLoad(bool on) {
    if (FBXSetting* s = Setting()) s->meshes.rendererOnLoad = on;
}

void QuillUIManager0000::SetMaterialType(int choice) {
    FBXSetting* s = Setting();
    if (!s || (choice != 0 && choice != 1)) return;
    const bool standard = choice == 0;
    s->materials.shaderType = standard ? ShaderType::Standard : ShaderType::Legacy;
    // The legacy shader takes only the colour and normal maps.
    EnableAll(toggleTextures, standard, true, 2);
}

void QuillUIManager0000::SetTextureColormap(bool on) {
    if (FBXSetting* s = Setting()) s->textures.colormaps = on;
}

void QuillUIManager0000::SetTextureNormalmap(bool on) {
    if (FBXSetting* s = Setting()) s->textures.normalmaps = on;
}

void QuillUIManager0000::SetTextureHeightmap(bool on) {
    if (FBXSetting* s = Setting()) s->textures.heightmaps = on;
}

void QuillUIManager0000::SetTextureOclussionmap(bool on) {
    if (FBXSetting* s = Setting()) s->textures.occlusionmaps = on;
}

void QuillUIManager0000::SetTextureEmisionmap(bool on) {
    if (FBXSetting* s = Setting()) s->textures.emissionmaps = on;
}

void QuillUIManager0000::SetTextureDetailmask(bool on) {
    if (FBXSetting* s = Setting()) s->textures.detailmasks = on;
}

void QuillUIManager0000::SetAnimationType(int choice) {
    FBXSetting* s = Setting();
    if (!s || (choice != 0 && choice != 1)) return;
    const bool clip = choice == 1;
    s->animations.animationMethode = clip ? AnimationMethode::Animation : AnimationMethode::Animator;
    // The size check guards the index, since the list may hold fewer than two dropdowns. This
    // dropdown and the frame-rate field are on only for choice 1.
    if (dropDownAnimation.size() > 1) Enable(dropDownAnimation[1].Get(), clip);
    Enable(inputFieldAnimation.Get(), clip);
}

void QuillUIManager0000::SetAnimationWrapLoop(int choice) {
    // A table is used because choices and modes do not pair one to one: 1 and 2 both give Once,
    // and 4 gives PingPong. Its length must stay equal to the bound of 6 below.
    static constexpr WrapMode modes[] = {WrapMode::Default, WrapMode::Once, WrapMode::Once,
                                         WrapMode::Loop,    WrapMode::PingPong, WrapMode::ClampForever};
    if (FBXSetting* s = Setting(); s && choice >= 0 && choice < 6) s->animations.animationWrap = modes[choice];
}

void QuillUIManager0000::SetAnimationFrameRate(const std::string& text) {
    float rate = 0;
    if (FBXSetting* s = Setting(); s && ParseDecimal(text, rate)) s->animations.frameRate = rate;
}

void QuillUIManager0000::SetLightMethod(int choice) {
    if (FBXSetting* s = Setting(); s && (choice == 0 || choice == 1))
        s->lights.importMethode = choice == 0 ? ImportMethode::FBX : ImportMethode::Host;
}

void QuillUIManager0000::SetLightType(int choice) {
    // Relies on the enum's values running in dropdown order, as do the shadow and render choices
    // below.
    if (FBXSetting* s = Setting(); s && choice >= 0 && choice <= 3) s->lights.lightType = static_cast<LightType>(choice);
}

void QuillUIManager0000::SetLightShadow(int choice) {
    if (FBXSetting* s = Setting(); s && choice >= 0 && choice <= 2) s->lights.shadows = static_cast<LightShadows>(choice);
}

void QuillUIManager0000::SetLightRender(int choice) {
    if (FBXSetting* s = Setting(); s && choice >= 0 && choice <= 2)
        s->lights.renderMode = static_cast<LightRenderMode>(choice);
}

void QuillUIManager0000::SetLightRange(const std::string& text) {
    float range = 0;
    if (FBXSetting* s = Setting(); s && ParseDecimal(text, range)) s->lights.lightRange = range;
}

void QuillUIManager0000::SetCameraFlags(int choice) {
    // Choices 1 and 2 share SolidColor, so a plain cast would not do. Adding an entry means
    // raising the bound of 5 as well.
    static constexpr CameraClearFlags flags[] = {CameraClearFlags::Skybox, CameraClearFlags::SolidColor,
                                                 CameraClearFlags::SolidColor, CameraClearFlags::Depth,
                                                 CameraClearFlags::Nothing};
    if (FBXSetting* s = Setting(); s && choice >= 0 && choice < 5) s->cameras.cameraClearFlags = flags[choice];
}

}  // namespace Brenn::Quill
