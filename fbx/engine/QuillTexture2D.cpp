/*
 * Loads the textures bound to material slots and puts them on the materials. SetTexture and
 * SetTexture_2 queue slots for files and for embedded images; Apply and Apply2 then start a
 * routine for each map that the settings allow. Both kinds of routine end in LoadTexture, which
 * decodes the bytes or reuses a texture already loaded under that file name, and Keep stores new
 * ones. WaitForApplyAllTextures waits for the file loads and then lets the component destroy
 * itself, so queue and apply before starting it.
 */
#include "fbx/engine/QuillTexture2D.h"

#include "fbx/engine/TextureDecoders.h"
#include "fbx/reader/QuillStads.h"
#include "platform/core/Log.h"
#include "platform/net/Form.h"
#include "platform/net/Http.h"
#include "platform/os/Files.h"

namespace Brenn::Quill {

namespace {

// Counts a load as in flight for as long as its routine lives, however it ends.
struct InFlight {
    // Refers to a counter owned elsewhere, which must outlive the routine holding this object.
    int& count;
    explicit InFlight(int& c) : count(c) { ++count; }
    ~InFlight() { --count; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

bool IsWebAddress(std::string_view folder) { return folder.find("://") != std::string_view::npos; }

}  // namespace

void QuillTexture2D::Init(const FBXSetting& importSetting) { setting = importSetting; }

// The two lists run in parallel: entry k of one belongs to entry k of the other, so they must grow
// and be cleared together. The same holds for the embedded pair.
void QuillTexture2D::SetTexture(kelvo::MaterialPtr slot, const TextureBinding& binding) {
    listMaterials.push_back(std::move(slot));
    listTextures.push_back(binding);
}

void QuillTexture2D::SetTexture_2(kelvo::MaterialPtr slot, const TextureBinding& binding) {
    listEmbeddedMaterials.push_back(std::move(slot));
    listEmbeddedTextures.push_back(binding);
}

// A map is loaded if the settings allow its kind and the binding names a file for it. The Legacy
// shader type is further limited to colour and normal maps. The result follows the order of the
// enum.
std::vector<MapKind> QuillTexture2D::KindsToLoad(const TextureBinding& binding) const {
    std::vector<MapKind> kinds;
    for (std::size_t k = 0; k < MapKindCount; ++k) {
        const auto kind = static_cast<MapKind>(k);
        if (setting.materials.shaderType == ShaderType::Legacy && kind != MapKind::Color && kind != MapKind::Normal)
            continue;
        if (KindAllowed(kind, setting.textures) && binding.HasFile(kind)) kinds.push_back(kind);
    }
    return kinds;
}

void QuillTexture2D::Apply() {
    for (std::size_t k = 0; k < listMaterials.size(); ++k) {
        normalMapDone = false;
        for (MapKind kind : KindsToLoad(listTextures[k]))
            StartRoutine(ILoad(kind, listTextures[k].File(kind), listMaterials[k]));
    }
}

// Each routine gets its own share of the image map, so the map outlives a Clear of the stage that
// supplied it.
void QuillTexture2D::Apply2(std::shared_ptr<const EmbeddedImages> images) {
    if (!images) return;
    for (std::size_t k = 0; k < listEmbeddedMaterials.size(); ++k)
        for (MapKind kind : KindsToLoad(listEmbeddedTextures[k]))
            StartRoutine(ILoadEmbedded(kind, listEmbeddedTextures[k].File(kind), images, listEmbeddedMaterials[k]));
}

// The name and slot are taken by value because the routine suspends and may resume after the
// caller's variables are gone. folderLoads is raised before the first wait and lowered after the
// load, and WaitForApplyAllTextures relies on that pair.
kelvo::Routine QuillTexture2D::ILoad(MapKind kind, std::string filename, kelvo::MaterialPtr slot) {
    InFlight counted(inFlight);
    ++folderLoads;
    const bool other = kind != MapKind::Color && kind != MapKind::Normal;
    if (other) otherMapDone = false;
    const bool web = IsWebAddress(setting.paths.urlTextures);
    // In a web address a name's blanks, "#" and "?" are escaped.
    const std::string address = setting.paths.urlTextures + (web ? kelvo::PercentEncode(filename) : filename);
    if (web) {
        std::shared_ptr<kelvo::HttpRequest> request = kelvo::Http().Get(address);
        // The condition holds a bare pointer; the shared pointer in this routine keeps the request
        // alive while it is polled.
        co_await kelvo::WaitUntil([fetch = request.get()] { return fetch->IsDone(); });
        if (request->Succeeded())
            LoadTexture(filename, request->Bytes(), *slot, kind);
        else
            kelvo::Log::Warning("Quill: cannot fetch the texture " + address + ": " + request->Error());
    } else {
        // A local read ends in a later frame too, as a fetch does: every load started by one
        // Apply sees the flags that Apply reset.
        co_await kelvo::NextFrame();
        if (auto bytes = kelvo::Files::ReadBytes(address))
            LoadTexture(filename, *bytes, *slot, kind);
        else
            kelvo::Log::Warning("Quill: cannot read the texture " + address);
    }
    // Failed loads get here too, after their warning. The count and the flags therefore mean that
    // a load has ended, not that a texture was set, and one missing file cannot hold up the wait.
    --folderLoads;
    if (kind == MapKind::Color) ++Count;
    else if (kind == MapKind::Normal) normalMapDone = true;
    else otherMapDone = true;
}

kelvo::Routine QuillTexture2D::ILoadEmbedded(MapKind kind, std::string filename,
                                             std::shared_ptr<const EmbeddedImages> images, kelvo::MaterialPtr slot) {
    InFlight counted(inFlight);
    // The iterator stays valid across the wait below because the routine holds the image map
    // itself. A name without an embedded image ends the routine quietly. These loads count in
    // inFlight and leave folderLoads alone.
    auto found = images->find(filename);
    if (found == images->end()) co_return;
    co_await kelvo::NextFrame();
    LoadTexture(filename, found->second, *slot, kind);
}

// A failed decode breaks out before Keep: the slot keeps what it had and nothing is stored, so a
// later load of the same file decodes it again.
void QuillTexture2D::LoadTexture(const std::string& filename, std::span<const std::uint8_t> bytes,
                                 kelvo::Material& slot, MapKind kind) {
    const std::string_view property = ShaderProperty(kind);
    const bool bump = kind == MapKind::Normal;
    if (auto known = textures.find(filename); known != textures.end()) {
        slot.SetTexture(property, known->second);
        // The image is shared but the shader belongs to the material, so a slot that reuses a
        // known texture still needs its own shader change.
        if (!bump) ChangeShader(slot, filename);
        return;
    }
    switch (ChooseDecoder(filename)) {
        case ImageDecoder::JPEG: {
            kelvo::Texture2DPtr texture = DecodeWithCodec(bytes, kelvo::TextureFormat::RGB24);
            if (!texture) break;
            // The file must enter these sets before Keep, because Keep calls ChangeShader, which
            // looks the name up in them. The other formats follow the same order.
            jpegImages.insert(filename);
            transparentImages.insert(filename);
            Keep(filename, bump ? RepackNormalMap(*texture, true) : texture, slot, kind);
            break;
        }
        case ImageDecoder::PNG: {
            kelvo::Texture2DPtr texture = DecodeWithCodec(bytes, kelvo::TextureFormat::RGBA32);
            if (!texture) break;
            transparentImages.insert(filename);
            // A normal map is repacked before it is stored, so the texture under this file name is
            // the repacked one.
            Keep(filename, bump ? RepackNormalMap(*texture, false) : texture, slot, kind);
            break;
        }
        case ImageDecoder::Default:
            if (kelvo::Texture2DPtr texture = DecodeWithCodec(bytes, kelvo::TextureFormat::RGBA32))
                Keep(filename, texture, slot, kind);
            break;
        case ImageDecoder::DDS: {
            DdsImage image = DecodeDds(bytes);
            if (!image.texture) {
                kelvo::Log::Warning(DdsWarning);
                break;
            }
            if (image.dxt5) transparentImages.insert(filename);
            Keep(filename, bump ? RepackNormalMap(*image.texture, false) : image.texture, slot, kind);
            break;
        }
        case ImageDecoder::TGA: {
            TgaImage image = DecodeTga(bytes);
            if (!image.texture) {
                kelvo::Log::Warning(image.refusal);
                break;
            }
            // A 32-bit image is listed as transparent; a 24-bit one is not.
            if (image.depth == 32) transparentImages.insert(filename);
            Keep(filename, bump ? RepackNormalMap(*image.texture, false) : image.texture, slot, kind);
            break;
        }
    }
}

void QuillTexture2D::Keep(const std::string& filename, kelvo::Texture2DPtr texture, kelvo::Material& slot,
                          MapKind kind) {
    texture->name = filename;
    texture->Compress();
    // From here on, further loads of this file name take the early return in LoadTexture, so the
    // texture count goes up once per decoded image and not per slot.
    textures.insert_or_assign(filename, texture);
    slot.SetTexture(ShaderProperty(kind), texture);
    QuillStads::AddTexture();
    // A normal map says nothing about the surface's transparency, so it leaves the shader alone.
    if (kind != MapKind::Normal) ChangeShader(slot, filename);
}

// The two sets serve different shader types: Legacy consults transparentImages and swaps the
// shader, the others consult jpegImages and set a float. If the Legacy shader cannot be found, the
// material keeps the one it has.
void QuillTexture2D::ChangeShader(kelvo::Material& slot, const std::string& filename) const {
    if (setting.materials.shaderType == ShaderType::Legacy) {
        if (!transparentImages.contains(filename)) return;
        if (const kelvo::Shader* shader = kelvo::Shader::Find("Transparent/Diffuse")) slot.SetShader(*shader);
    } else if (jpegImages.contains(filename)) {
        slot.SetFloat("_Mode", 0);
    }
}

// The queues and the texture store are emptied while the component still exists; destroying itself
// has to be the last step.
void QuillTexture2D::Finish() {
    listMaterials.clear();
    listEmbeddedMaterials.clear();
    listTextures.clear();
    listEmbeddedTextures.clear();
    textures.clear();
    transparentImages.clear();
    jpegImages.clear();
    Destroy();
}

kelvo::Routine QuillTexture2D::WaitForApplyAllTextures() {
    // A count of zero also holds before a load has started, so start this routine after Apply.
    // With no file loads at all it goes straight on to the short pause and Finish.
    co_await kelvo::WaitUntil([loads = &folderLoads] { return *loads == 0; });
    co_await kelvo::WaitSeconds(0.1);
    Finish();
}

}  // namespace Brenn::Quill
