#pragma once
// The model bundle: a zip archive holding one FBX text model, the texture images it names (beside
// it, looked up by base name) and a manifest, "bundle.json", that names the model:
//   {"model": "cube.fbx"}
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/os/ZipArchive.h"

namespace kelvo {

inline constexpr const char* bundleManifestName = "bundle.json";

// The model file an unpacked bundle names: a relative path ending in ".fbx" inside `folder` that is a
// regular file. Nullopt, after one log line saying why, for a missing or malformed manifest.
std::optional<std::filesystem::path> BundleModelPath(const std::filesystem::path& folder);

// Writes a bundle of `model` (its name is the model's path inside the archive) and `textures`,
// placed beside the model.
bool WriteModelBundle(const std::filesystem::path& archive, const ZipEntry& model,
                      const std::vector<ZipEntry>& textures);

}  // namespace kelvo
