// Any text through the reader and every parsing stage, then the engine meshes built from what
// the geometry stage decoded; the material, texture and layered texture stages with the bindings
// their connections build; and the bytes as a DDS and a TGA file.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <span>
#include <string_view>

#include "fbx/engine/HostMesh.h"
#include "fbx/engine/SceneCheck.h"
#include "fbx/engine/TextureDecoders.h"
#include "fbx/stages/Quill.h"
#include "fbx/stages/QuillGeometries.h"
#include "fbx/stages/QuillLayeredTextures.h"
#include "fbx/stages/QuillMaterials.h"
#include "fbx/stages/QuillTextures.h"
#include "fuzz/ParseForFuzzing.h"

namespace {

using namespace Brenn::Quill;

// The stages over the document, then every texture bound to every material, layered texture and
// each other, as the binding pass would in any connection order.
void MaterialStages(FBXSetting& setting, const Quill& document) {
    setting.textures = {Imported::Yes, true, true, true, true, true, true};
    QuillMaterials materials;
    QuillTextures textures;
    QuillLayeredTextures layered;
    materials.Init(setting, document);
    textures.Init(setting, document);
    layered.Init(setting, document);
    const std::string_view ids[] = {"", "0", "1", "10", "100"};
    for (std::string_view a : ids)
        for (std::string_view b : ids) {
            textures.CreateMaterial(a, b, "EmissiveColor");
            textures.CreateMaterial(a, b, "");
            textures.CreateTexture(a, b);
            if (const auto* texture = textures.GetProperty(b)) layered.CreateTexture(a, *texture);
            layered.CreateMaterial(a, b, textures.GetTexture(a));
            (void)materials.GetColor(a);
            (void)textures.GetTextures(b);
            (void)layered.GetTextures(b);
        }
    materials.Clear();
    textures.Clear();
    layered.Clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    ParseForFuzzing(text);
    DecodeDds(std::span(data, size));
    DecodeTga(std::span(data, size));

    FBXSetting setting;
    setting.paths.runnningMethode = RunnningMethode::MainThread;
    setting.textures.normalmaps = true;
    setting.meshes.normalMethode = NormalMethode::Imported;
    Quill document{std::string(text), setting};
    document.Load();
    if (document.ReadFailed()) return 0;
    document.GetGeometries([&setting](QuillGeometries& worker) {
        for (const auto& entry : worker.Entries()) {
            const kelvo::MeshPtr mesh = ToHostMesh(worker.RecordOf(entry), setting);
            // A mesh the renderer could not draw safely is a finding like a crash.
            if (auto fault = mesh ? CheckMesh(*mesh) : std::nullopt) {
                std::fprintf(stderr, "Scene check: %s\n", fault->c_str());
                std::abort();
            }
        }
    });
    MaterialStages(setting, document);
    return 0;
}
