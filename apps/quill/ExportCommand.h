#pragma once
// `quill export`: imports a file and writes what it built as glTF 2.0 (.glb or .gltf).
#include <iosfwd>

#include "apps/quill/QuillCommand.h"

namespace Brenn::Quill {

struct ExportOptions {
    ImportOptions import;  // the import's path, textures, threads and scale
    std::string output;    // ending in ".glb" or ".gltf"
};

// 0 when the import ended with Success and the file was written whole; 1 when the import
// failed; 2 when the output cannot be written (or does not end in .glb or .gltf).
int RunExport(const ExportOptions& options, std::ostream& out);

}  // namespace Brenn::Quill
