/*
 * Reads and writes the manifest that ties a bundle to its model. BundleModelPath checks an
 * unpacked folder step by step, from manifest to name to file, and stops at the first failure;
 * WriteModelBundle produces the matching archive, manifest first.
 */
#include "viewing/ModelBundleFile.h"

#include <nlohmann/json.hpp>

#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/os/Files.h"

namespace kelvo {
namespace fs = std::filesystem;

std::optional<fs::path> BundleModelPath(const fs::path& folder) {
    const auto refuse = [](const std::string& why) -> std::optional<fs::path> {
        Log::Error("Model bundle: " + why);
        return std::nullopt;
    };
    const auto text = Files::ReadText(folder / bundleManifestName);
    if (!text) return refuse(std::string("no ") + bundleManifestName);
    // With exceptions switched off, malformed JSON yields a discarded value, which is no object
    // and so is refused by the next test.
    const auto manifest = nlohmann::json::parse(*text, nullptr, false);
    if (!manifest.is_object() || !manifest.contains("model") || !manifest["model"].is_string())
        return refuse(std::string(bundleManifestName) + " names no model");
    const std::string name = manifest["model"].get<std::string>();
    const auto relative = ZipArchive::SafeEntryPath(name);
    // The importer appends ".fbx" to the name it is given, so the extension is written so too.
    if (!relative || relative->extension() != ".fbx") return refuse("\"" + ToValidUtf8(name) + "\" is no FBX file in the bundle");
    std::error_code error;
    const fs::path model = folder / *relative;
    // symlink_status does not follow links, so a symbolic link in the model's place is refused; a
    // missing file is refused too, without an exception.
    if (!fs::is_regular_file(fs::symlink_status(model, error)))
        return refuse("the bundle holds no \"" + ToValidUtf8(name) + "\"");
    return model;
}

bool WriteModelBundle(const fs::path& archive, const ZipEntry& model, const std::vector<ZipEntry>& textures) {
    std::vector<ZipEntry> entries{{bundleManifestName, nlohmann::json{{"model", model.name}}.dump() + "\n"}, model};
    // A model "parts/cube.fbx" puts the texture "skin.png" at "parts/skin.png"; a model at the top
    // leaves the folder empty and the name as it is.
    const fs::path folder = fs::path(model.name).parent_path();
    for (const ZipEntry& texture : textures) entries.push_back({(folder / texture.name).generic_string(), texture.content});
    return ZipArchive::Create(archive, entries);
}

}  // namespace kelvo
