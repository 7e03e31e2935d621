/*
 * Finds the folder with the client's scenes by testing candidates in order and keeping the first
 * match; the list of tried folders serves the caller's error message.
 */
#include "apps/kelvo/AssetsFolder.h"

#include <system_error>

namespace kelvo {

namespace fs = std::filesystem;

AssetsSearch FindAssetsFolder() {
    AssetsSearch search;
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    // Skipped when the link cannot be read.
    if (!error) search.looked.push_back((program.parent_path() / KELVO_INSTALLED_ASSETS).lexically_normal());
    search.looked.emplace_back(KELVO_SOURCE_ASSETS);
    for (const auto& folder : search.looked) {
        if (fs::is_directory(folder / "scenes", error)) {
            search.found = folder;
            break;
        }
    }
    return search;
}

}  // namespace kelvo
