#pragma once
// Where the client's scenes and templates are when no folder is given on the command line.
#include <filesystem>
#include <optional>
#include <vector>

namespace kelvo {

struct AssetsSearch {
    std::optional<std::filesystem::path> found;
    std::vector<std::filesystem::path> looked;  // every folder tried, in order
};

// The installed data folder beside the running program (bin/../share/kelvo), else the assets
// folder of the source tree the program was built from. A folder counts when it holds scenes/.
AssetsSearch FindAssetsFolder();

}  // namespace kelvo
