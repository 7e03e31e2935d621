#pragma once
// The scene and template files of an assets folder: scenes/N.json and templates/NAME.json.
// Templates are read once and kept.
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/core/Registry.h"

namespace kelvo {

class AssetFiles {
public:
    explicit AssetFiles(std::filesystem::path assetsFolder) : folder(std::move(assetsFolder)) {}

    // False with `error` set when the file is missing or not JSON.
    bool ReadScene(int buildIndex, Json& scene, std::string& error) const;
    // Null (with an error logged) when there is no such template.
    const Json* Template(std::string_view name);

private:
    std::filesystem::path folder;
    std::unordered_map<std::string, Json> templates;
};

}  // namespace kelvo
