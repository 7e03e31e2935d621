/*
 * Keeps the app's data and temporary folders and reads and writes whole files on POSIX
 * descriptors. The atomic writers all end in WriteRaw, which fills a new file beside the target,
 * flushes it, renames it over the target and then flushes the folder. WriteOutput takes that path
 * too, unless the target exists and is not a regular file, which is written in place. The folder
 * choice is the one piece of state shared between threads and sits behind a mutex. Failures come
 * back as false or nullopt, with no message logged.
 */
#include "platform/os/Files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo {
namespace fs = std::filesystem;
namespace {

// Guards the path in DataFolderSlot; take it before calling that function.
std::mutex folderMutex;

// An empty variable counts as unset. KELVO_DATA_DIR is used as it stands, while the others get a
// subfolder: XDG_DATA_HOME=/x gives /x/kelvo.
fs::path DefaultDataFolder() {
    if (const char* d = std::getenv("KELVO_DATA_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "kelvo";
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local" / "share" / "kelvo";
    return fs::temp_directory_path() / "kelvo-data";
}

// An empty path means no folder has been chosen yet, which makes DataFolder fall back to the
// default.
fs::path& DataFolderSlot() {
    static fs::path folder;
    return folder;
}

// Calls `write(done)`, which writes from byte `done` on, until all `size` bytes are written,
// through short and interrupted writes.
template <typename Write>
bool WriteThrough(std::size_t size, Write write) {
    // With 10 bytes and a first write of 4, done becomes 4 and the next call writes the other 6. A
    // size of 0 succeeds without calling write.
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = write(done);
        if (written < 0) {
            // A signal arrived before anything was written, so the same range is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Flushes a folder's entries, so a rename inside it survives a crash.
void SyncFolder(const fs::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A new file with a random name beside `path`, created exclusively; -1 when none can be made.
int CreateTemporary(const fs::path& path, mode_t mode, fs::path& temp) {
    // One generator per thread, so concurrent writers need no lock here.
    thread_local std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".tmp-%016llx", static_cast<unsigned long long>(rng()));
        // Starts again from path on each attempt, or the suffixes of failed attempts would pile
        // up.
        temp = path;
        temp += suffix;
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Only a name already taken is worth another attempt; an error such as a missing folder
        // would repeat, so it returns -1 at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool WriteRaw(const fs::path& path, const std::function<bool(int fd)>& write, Files::Access access) {
    std::error_code ec;
    // The error is not checked because a folder that could not be made shows up as a failed open
    // just below.
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    fs::path temp;
    // The mode is given at creation, so a secret is not readable by others even while it is being
    // written.
    const int fd = CreateTemporary(path, access == Files::Access::OwnerOnly ? 0600 : 0666, temp);
    if (fd < 0) return false;
    // The content must reach the disk before the rename; otherwise a crash could leave the new
    // name pointing at incomplete data.
    bool ok = write(fd) && ::fsync(fd) == 0;
    // close stands first so that it runs even when the write has already failed.
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(path.parent_path());
    return true;
}

// Writes into an existing file that is not a regular one (a device, a FIFO) or through a link.
bool WriteInPlace(const fs::path& path, const char* data, std::size_t size) {
    // Without O_CREAT, a link whose target is missing fails here. O_NOCTTY keeps a terminal device
    // from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    const bool ok = Files::WriteAll(fd, data, size);
    return ::close(fd) == 0 && ok;
}

}  // namespace

const fs::path& Files::DataFolder() {
    std::lock_guard lock(folderMutex);
    auto& folder = DataFolderSlot();
    if (folder.empty()) folder = DefaultDataFolder();
    std::error_code ec;
    // Runs on each call, so a folder deleted while the program runs is made again.
    fs::create_directories(folder, ec);
    return folder;
}

void Files::SetDataFolder(fs::path folder) {
    std::lock_guard lock(folderMutex);
    DataFolderSlot() = std::move(folder);
    std::error_code ec;
    fs::create_directories(DataFolderSlot(), ec);
}

bool Files::WriteAll(int fd, const char* data, std::size_t size) {
    return WriteThrough(size, [&](std::size_t done) { return ::write(fd, data + done, size - done); });
}

bool Files::WriteAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    return WriteThrough(size, [&](std::size_t done) {
        // Both the data and the file position move on by done after a short write.
        return ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    });
}

const fs::path& Files::TemporaryFolder() {
    // Worked out once per process; a later change to the environment has no effect.
    static const fs::path folder = [] {
        std::error_code ec;
        fs::path p = fs::temp_directory_path(ec) / "kelvo";
        fs::create_directories(p, ec);
        return p;
    }();
    return folder;
}

std::optional<std::string> Files::ReadText(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    // Checks the open descriptor rather than the path, so the file tested is the file read.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        text.emplace();
        // The size is only a hint; the loop reads to the end of the file even if it has grown. An
        // empty file gives an empty string, not nullopt.
        text->reserve(static_cast<std::size_t>(info.st_size));
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                // Drops what was read so far, so a caller does not take part of a file for the
                // whole.
                text.reset();
                break;
            }
            if (got == 0) break;
            text->append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return text;
}

std::optional<std::vector<std::uint8_t>> Files::ReadBytes(const fs::path& path) {
    auto text = ReadText(path);
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

bool Files::WriteAtomic(const fs::path& path, std::string_view content, Access access) {
    return WriteRaw(path, [content](int fd) { return WriteAll(fd, content.data(), content.size()); }, access);
}

bool Files::WriteAtomic(const fs::path& path, const std::vector<std::uint8_t>& content) {
    return WriteAtomic(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

bool Files::WriteAtomicWith(const fs::path& path, const std::function<bool(int fd)>& write) {
    return WriteRaw(path, write, Access::Shared);
}

bool Files::WriteOutput(const fs::path& path, std::string_view content) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link fails the regular-file test below and is
    // written through instead of being replaced by the rename.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return false;
        return WriteAtomic(path, content);
    }
    if (S_ISREG(info.st_mode)) return WriteAtomic(path, content);
    return WriteInPlace(path, content.data(), content.size());
}

// Unlike WriteRaw this does not create the parent folder, so it must exist already. The file is
// closed but left in place to hold its name.
std::optional<fs::path> Files::CreateTemporaryBeside(const fs::path& path) {
    fs::path temp;
    const int fd = CreateTemporary(path, 0666, temp);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    return temp;
}

bool Files::MoveIntoPlace(const fs::path& temporary, const fs::path& path) {
    // rename cannot cross file systems, so the temporary file belongs in the target's folder.
    return ::rename(temporary.c_str(), path.c_str()) == 0;
}

bool Files::Exists(const fs::path& path) {
    std::error_code ec;
    // False for a folder; a link counts when it leads to a regular file.
    return fs::is_regular_file(path, ec);
}

bool Files::Delete(const fs::path& path) {
    std::error_code ec;
    // False both when nothing was there and when the removal failed.
    return fs::remove(path, ec);
}

std::optional<std::string> Files::SafeFileName(std::string_view name) {
    // Both separators count on every platform: "a/b\c.png" gives "c.png", and "dir/" leaves an
    // empty name and so nullopt.
    auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    // A zero byte would cut the name short once it is passed to the system as a C string.
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(name);
}

}  // namespace kelvo
