#pragma once
// Writes an FBX 7.4 text file of `nodes` null models, each animated on translation, rotation
// and scaling by three curves of `keys` keys (Maya's layout: curves before their curve nodes),
// with one animation stack and layer.
#include <cstdint>
#include <string>

namespace Brenn::Quill::Bench {

// Writes the file whole (temporary name, then rename). Returns its size in bytes, 0 on failure.
std::uint64_t WriteAnimationFile(const std::string& path, int nodes, int keys);

}  // namespace Brenn::Quill::Bench
