/*
 * Rejects a wrong output extension before any work, then runs the import with a hook that builds a
 * glTF document from the finished object and writes it.
 */
#include "apps/quill/ExportCommand.h"

#include <filesystem>
#include <ostream>

#include "apps/quill/GltfExport.h"
#include "fbx/engine/QuillImport.h"
#include "platform/core/Log.h"

namespace Brenn::Quill {

int RunExport(const ExportOptions& options, std::ostream& out) {
    const std::filesystem::path output(options.output);
    if (output.extension() != ".glb" && output.extension() != ".gltf") {
        kelvo::Log::Error("The output must end in .glb or .gltf: " + options.output);
        return 2;
    }
    ImportOptions import = options.import;
    import.afterImport = [&](QuillImport& done, std::ostream& report) {
        // The lambda captures output and options by reference, so it may run only while RunExport
        // is still on the stack.
        if (!done.GetObject()) return 1;
        GltfDocument document = BuildGltf(*done.GetObject());
        if (!WriteGltfFile(output, document)) {
            kelvo::Log::Error("Cannot write " + options.output);
            return 2;
        }
        report << "Exported to " << options.output << "\n";
        return 0;
    };
    return RunImport(import, out);
}

}  // namespace Brenn::Quill
