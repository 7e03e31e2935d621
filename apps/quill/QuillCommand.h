#pragma once
// `quill import`: one headless import on an engine with fixed, unthrottled frames.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "fbx/reader/FBXSetting.h"

namespace Brenn::Quill {

class QuillImport;

struct ImportOptions {
    std::string path;                  // the .fbx file, or a web address of one (ending in ".fbx")
    std::string textures;              // texture folder or web address; empty: the model's folder
    std::optional<int> threads;        // worker limit (and geometry workers above 2)
    bool mainThread = false;           // parse on the frame loop
    std::optional<float> scale;        // positions and translations are multiplied by it
    std::optional<ColliderType> collider;
    bool allMaps = false;              // normal (with tangents), height, occlusion, emission maps, detail masks
    std::string json;                  // summary file, "-" for standard output, empty for none
    std::optional<float> sample;       // clip time at which the animated nodes are printed
    bool check = false;                // check the imported tree and fail on its first fault
    // A local file larger than this is refused with ExceedsMaximumSize before it is read.
    std::uintmax_t maxFileBytes = std::uintmax_t{1} << 30;
    // Runs after a successful import and its reports; its result is the command's.
    std::function<int(QuillImport&, std::ostream&)> afterImport;
};

// Runs the import, writes the statistics lines and "Status: " to `out` and the summary where
// asked. Returns 0 for Success, 1 for any other end or (with `check`) a fault in the imported tree,
// 2 when the summary cannot be written.
int RunImport(const ImportOptions& options, std::ostream& out);

}  // namespace Brenn::Quill
