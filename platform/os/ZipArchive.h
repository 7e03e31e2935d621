#pragma once
// Unpacking zip archives that came from outside. Every entry must land inside the unpack folder:
// absolute names, ".." components and symbolic links are refused, and so is an archive beyond the
// limits below. The entries are written into a fresh folder beside the target, which replaces the
// target only when the whole archive was unpacked; a refused or broken archive leaves the target
// as it was and writes one log line saying why.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

struct ZipLimits {
    std::uint64_t maxEntries = 4096;
    std::uint64_t maxEntryBytes = std::uint64_t{256} << 20;  // unpacked size of one entry
    std::uint64_t maxTotalBytes = std::uint64_t{512} << 20;  // unpacked size of all entries
    // Unpacked bytes per packed byte of an entry; checked above one mebibyte, where a bomb's
    // ratio of thousands stands out from ordinary data's tens.
    std::uint64_t maxRatio = 200;
};

struct ZipEntry {
    std::string name;  // path inside the archive, "/" between folders
    std::string content;
};

class ZipArchive {
public:
    // Writes the entries, deflated, as a new archive that replaces `archive` only when complete.
    static bool Create(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries);

    // True when every entry of `archive` was unpacked and the result now stands at `folder`
    // (an earlier folder there is replaced).
    static bool Unpack(const std::filesystem::path& archive, const std::filesystem::path& folder,
                       const ZipLimits& limits = {});

    // The relative path an entry name stands for, or nullopt when it would leave the unpack
    // folder or names nothing: empty, absolute ("/x", "C:x"), or holding a ".." component.
    // Backslashes count as separators, as archives made on Windows use them.
    static std::optional<std::filesystem::path> SafeEntryPath(std::string_view name);
};

}  // namespace kelvo
