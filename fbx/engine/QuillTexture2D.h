#pragma once
// The texture loader on a model's root node: it collects each mesh slot with its texture
// binding while the material pass runs, and at the end of the import fetches every bound image
// (from the texture folder, a local path or web address, or from the images embedded in the
// file), decodes it once per file name and assigns it to the slot's shader property.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fbx/reader/FBXSetting.h"
#include "fbx/stages/QuillTextures.h"
#include "fbx/stages/TextureBinding.h"
#include "platform/core/Component.h"
#include "platform/render/Material.h"
#include "platform/render/Texture2D.h"

namespace Brenn::Quill {

class QuillTexture2D : public kelvo::Component {
public:
    std::vector<kelvo::MaterialPtr> listMaterials;
    std::vector<kelvo::MaterialPtr> listEmbeddedMaterials;
    std::vector<TextureBinding> listTextures;
    std::vector<TextureBinding> listEmbeddedTextures;
    std::map<std::string, kelvo::Texture2DPtr, std::less<>> textures;  // every image decoded so far
    FBXSetting setting;
    int Count = 0;               // folder colour maps finished
    bool normalMapDone = false;  // a folder normal map finished since the last Apply
    bool otherMapDone = false;   // a folder height, occlusion, emission or detail map finished

    // Keeps the settings the loads read.
    void Init(const FBXSetting& importSetting);
    // Records a slot whose binding names files in the texture folder / embedded images.
    void SetTexture(kelvo::MaterialPtr slot, const TextureBinding& binding);
    void SetTexture_2(kelvo::MaterialPtr slot, const TextureBinding& binding);
    // Starts the folder loads / the embedded loads of every recorded slot.
    void Apply();
    void Apply2(std::shared_ptr<const EmbeddedImages> images);

    // Decodes `bytes` as the image `filename` (or reuses the texture decoded before under that
    // name) and assigns it to `slot` as map `kind`.
    void LoadTexture(const std::string& filename, std::span<const std::uint8_t> bytes, kelvo::Material& slot,
                     MapKind kind);

    // No load is in flight.
    bool IsIdle() const { return inFlight == 0; }
    // Drops the lists and the images, then removes the component.
    void Finish();
    // Waits until every folder load has ended, then 0.1 s, then does what Finish does.
    kelvo::Routine WaitForApplyAllTextures();

private:
    // The kinds of a binding that load under the settings (colour and normal alone with the
    // legacy shaders).
    std::vector<MapKind> KindsToLoad(const TextureBinding& binding) const;
    kelvo::Routine ILoad(MapKind kind, std::string filename, kelvo::MaterialPtr slot);
    kelvo::Routine ILoadEmbedded(MapKind kind, std::string filename, std::shared_ptr<const EmbeddedImages> images,
                                 kelvo::MaterialPtr slot);
    void Keep(const std::string& filename, kelvo::Texture2DPtr texture, kelvo::Material& slot, MapKind kind);
    // What a decoded colour map does to its slot's shader: "_Mode" 0 (a JPEG with the Standard
    // shaders) or "Transparent/Diffuse" (legacy shaders, a picture that may carry alpha). Later
    // slots reusing the image get the same change.
    void ChangeShader(kelvo::Material& slot, const std::string& filename) const;

    std::set<std::string, std::less<>> transparentImages;  // decoded pictures that may carry alpha
    std::set<std::string, std::less<>> jpegImages;         // decoded as JPEG

    int inFlight = 0;
    int folderLoads = 0;  // folder loads started and not yet ended
};

}  // namespace Brenn::Quill
