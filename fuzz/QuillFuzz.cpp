// Any text through the reader and every parsing stage, then the engine meshes built from what
// the geometry stage decoded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fbx/HostMesh.h"
#include "fbx/Quill.h"
#include "fbx/QuillGeometries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Brenn::Quill::ParseForFuzzing(text);

    Brenn::Quill::FBXSetting setting;
    setting.paths.runnningMethode = Brenn::Quill::RunnningMethode::MainThread;
    setting.textures.normalmaps = true;
    setting.meshes.normalMethode = Brenn::Quill::NormalMethode::Imported;
    Brenn::Quill::Quill document{std::string(text), setting};
    document.Load();
    if (document.ReadFailed()) return 0;
    document.GetGeometries([&setting](Brenn::Quill::QuillGeometries& worker) {
        for (const auto& entry : worker.Entries()) Brenn::Quill::ToHostMesh(worker.RecordOf(entry), setting);
    });
    return 0;
}
