/*
 * Loads scene and template JSON from the assets folder. Scenes are read from disk on every call,
 * while templates are kept in a map after their first successful read.
 */
#include "platform/core/AssetFiles.h"

#include <fstream>
#include <sstream>

#include "platform/core/Log.h"

namespace kelvo {
namespace {

bool ReadJsonFile(const std::filesystem::path& path, Json& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // Parses without exceptions; a syntax error gives a discarded value.
    out = Json::parse(buffer.str(), nullptr, false);
    if (out.is_discarded()) {
        error = path.string() + " is not valid JSON";
        return false;
    }
    return true;
}

}  // namespace

bool AssetFiles::ReadScene(int buildIndex, Json& scene, std::string& error) const {
    return ReadJsonFile(folder / "scenes" / (std::to_string(buildIndex) + ".json"), scene, error);
}

const Json* AssetFiles::Template(std::string_view name) {
    std::string key(name);
    // Map entries do not move when others are added, so returned pointers stay valid as long as
    // this object.
    if (auto it = templates.find(key); it != templates.end()) return &it->second;
    Json file;
    std::string error;
    // A refused name opens no file and leaves error empty, which selects the message below.
    // Failures are not kept, so the next call tries again.
    if (name.find('/') != std::string_view::npos || name.find("..") != std::string_view::npos ||
        !ReadJsonFile(folder / "templates" / (key + ".json"), file, error)) {
        Log::Error("Template \"" + key + "\" cannot be loaded: " + (error.empty() ? "not a template name" : error));
        return nullptr;
    }
    return &templates.emplace(key, std::move(file)).first->second;
}

}  // namespace kelvo
