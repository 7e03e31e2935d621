#pragma once
// The app's folders and whole-file reads and writes. A write goes to a temporary file beside the
// target and is renamed into place, so a reader never sees a half-written file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo {

class Files {
public:
    // The persistent data folder: KELVO_DATA_DIR, else $XDG_DATA_HOME/kelvo, else
    // ~/.local/share/kelvo. Created on first use. Programs and tests may set their own.
    static const std::filesystem::path& DataFolder();
    static void SetDataFolder(std::filesystem::path folder);
    // The temporary folder: a "kelvo" folder in the system's temporary directory.
    static const std::filesystem::path& TemporaryFolder();

    // Nullopt when the path is not a readable regular file (a folder, a device, missing).
    static std::optional<std::string> ReadText(const std::filesystem::path& path);
    static std::optional<std::vector<std::uint8_t>> ReadBytes(const std::filesystem::path& path);

    // Who may read a written file: everyone the umask allows, or its owner alone (secrets).
    enum class Access { Shared, OwnerOnly };
    // The one whole-file writer: the content goes to a new file with a random name in the
    // target's folder, is flushed to the disk, and is renamed over the target, whose folder is
    // flushed too. False (and the old file left as it was) when any step fails.
    static bool WriteAtomic(const std::filesystem::path& path, std::string_view content,
                            Access access = Access::Shared);
    static bool WriteAtomic(const std::filesystem::path& path, const std::vector<std::uint8_t>& content);
    // The same steps for content made while it is written: `write` puts it into the open
    // temporary file (in any order, from any thread, as long as it has ended when it returns) and
    // returns false when that fails.
    static bool WriteAtomicWith(const std::filesystem::path& path, const std::function<bool(int fd)>& write);
    // An output a user named: a regular file or a missing one is written whole as WriteAtomic
    // does; anything else (a device, a FIFO, a symbolic link's target) is opened and written to
    // as it is, never replaced.
    static bool WriteOutput(const std::filesystem::path& path, std::string_view content);
    // Writes all `size` bytes to an open file, through short and interrupted writes.
    static bool WriteAll(int fd, const char* data, std::size_t size);
    // The same at a place in the file (pwrite), leaving the file offset alone.
    static bool WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset);
    // For a file written in pieces (a download): an empty file with a random name beside `path`,
    // created exclusively, that MoveIntoPlace later renames over `path`; nullopt when none can be
    // made. The caller flushes it before the move and deletes it when it gives up.
    static std::optional<std::filesystem::path> CreateTemporaryBeside(const std::filesystem::path& path);
    // Renames `temporary` over `path`; false (both left as they were) when the rename fails. The
    // folder is not flushed, which takes milliseconds on the frame thread: after a crash the
    // rename may be lost, but a file flushed before the move is never seen half-written.
    static bool MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& path);
    static bool Exists(const std::filesystem::path& path);
    static bool Delete(const std::filesystem::path& path);

    // A file name that came from outside, made safe to join to a folder: the last path
    // component, without "..", "." or an empty name (then nullopt).
    static std::optional<std::string> SafeFileName(std::string_view name);
};

}  // namespace kelvo
