/*
 * Writes zip archives and unpacks them in stages through libzip. Unpack opens the archive, makes a
 * temporary folder beside the target and lets UnpackInto fill it: the declared names and sizes are
 * checked first, then each entry is copied with its real bytes counted. Only after that does
 * Replace swap the folder in by renaming. The helpers pass a refusal text upwards, where empty
 * means success, and Unpack alone logs it and removes the temporary folder, so a helper may leave
 * partial files behind.
 */
#include "platform/os/ZipArchive.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "platform/core/Log.h"
#include "platform/core/Utf8.h"

namespace kelvo {
namespace fs = std::filesystem;
namespace {

// The ratio check applies only to entries declared larger than this, 1 MiB; one of exactly 1 MiB
// is not checked.
constexpr std::uint64_t ratioCheckedFrom = std::uint64_t{1} << 20;

// Discarding closes the archive without writing anything back, which suits the read-only use in
// Unpack.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
// An entry must be closed before its archive; the handle lives only inside CopyEntry, so it always
// goes first.
struct EntryCloser {
    void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;
using EntryHandle = std::unique_ptr<zip_file_t, EntryCloser>;

// Why an archive was refused; empty while all is well.
using Refusal = std::string;

// For entries made on Unix the upper 16 bits of the attributes hold the file mode: 0xA1FF0000
// gives 0xA1FF, whose type bits 0xA000 mean a link. Unreadable attributes count as no link;
// CopyEntry writes only regular files in any case.
bool IsSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// write may take fewer bytes than asked: if 40000 of 65536 go out, the loop comes round for the
// other 25536. An interrupted call is simply repeated.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Copies one entry to `target`, a new file; counts its bytes against the limits as they come,
// since the sizes an archive declares may lie.
Refusal CopyEntry(zip_t* archive, zip_uint64_t index, const fs::path& target, std::uint64_t& total,
                  const ZipLimits& limits) {
    EntryHandle entry(zip_fopen_index(archive, index, 0));
    if (!entry) return std::string("cannot read an entry: ") + zip_strerror(archive);
    // O_EXCL makes a second entry with the same path fail instead of overwriting the first, and
    // O_NOFOLLOW refuses a link as the last path component.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot create " + target.filename().string() + " (a repeated entry?)";
    std::array<char, 64 * 1024> buffer;
    std::uint64_t entryBytes = 0;
    Refusal refusal;
    for (;;) {
        const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (got < 0) {
            refusal = std::string("broken entry: ") + zip_file_strerror(entry.get());
            break;
        }
        if (got == 0) break;
        // Counted before the write, so the chunk that crosses a limit never reaches the disk.
        // total belongs to the caller and runs on across entries.
        entryBytes += static_cast<std::uint64_t>(got);
        total += static_cast<std::uint64_t>(got);
        if (entryBytes > limits.maxEntryBytes) {
            refusal = "an entry unpacks to more than " + std::to_string(limits.maxEntryBytes) + " bytes";
            break;
        }
        if (total > limits.maxTotalBytes) {
            refusal = "the entries unpack to more than " + std::to_string(limits.maxTotalBytes) + " bytes";
            break;
        }
        if (!WriteAll(fd, buffer.data(), static_cast<std::size_t>(got))) {
            refusal = "cannot write " + target.filename().string();
            break;
        }
    }
    // Write errors can surface as late as fsync or close, so both are checked; close runs even
    // after a refusal, and the first reason is kept.
    if (refusal.empty() && ::fsync(fd) != 0) refusal = "cannot write " + target.filename().string();
    if (::close(fd) != 0 && refusal.empty()) refusal = "cannot write " + target.filename().string();
    return refusal;
}

// Checks what the archive declares before a byte is written: entry count, names, links and sizes.
Refusal CheckDeclared(zip_t* archive, const ZipLimits& limits) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0) return "cannot count the entries";
    if (static_cast<std::uint64_t>(count) > limits.maxEntries)
        return std::to_string(count) + " entries, more than " + std::to_string(limits.maxEntries);
    std::uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive, i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            return "an entry without a name";
        // The cleaned name is for messages only; the path check works on the raw one, which is
        // what UnpackInto will use.
        const std::string name = ToValidUtf8(stat.name);
        if (!ZipArchive::SafeEntryPath(stat.name)) return "entry \"" + name + "\" leaves the unpack folder";
        if (IsSymbolicLink(archive, i)) return "entry \"" + name + "\" is a symbolic link";
        // An entry may declare no size. It passes here and is held to the limits by CopyEntry's
        // own count.
        if (!(stat.valid & ZIP_STAT_SIZE)) continue;
        if (stat.size > limits.maxEntryBytes)
            return "entry \"" + name + "\" unpacks to more than " + std::to_string(limits.maxEntryBytes) + " bytes";
        total += stat.size;
        if (total > limits.maxTotalBytes)
            return "the entries unpack to more than " + std::to_string(limits.maxTotalBytes) + " bytes";
        // Whole-number division, with a packed size of 0 taken as 1. At the default limit of 200,
        // 10485760 bytes packed into 50000 give 209 and are refused; packed into 52429 they give
        // 199 and pass.
        if ((stat.valid & ZIP_STAT_COMP_SIZE) && stat.size > ratioCheckedFrom &&
            stat.size / std::max<zip_uint64_t>(stat.comp_size, 1) > limits.maxRatio)
            return "entry \"" + name + "\" is compressed more than " + std::to_string(limits.maxRatio) + " to 1";
    }
    return {};
}

// CheckDeclared must come first: it has proved that the count is not negative and that each name
// exists and has a safe path, so the cast and the dereference below need no checks.
Refusal UnpackInto(zip_t* archive, const fs::path& folder, const ZipLimits& limits) {
    if (Refusal refusal = CheckDeclared(archive, limits); !refusal.empty()) return refusal;
    std::uint64_t total = 0;
    const auto count = static_cast<zip_uint64_t>(zip_get_num_entries(archive, 0));
    for (zip_uint64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, i, 0);
        const fs::path target = folder / *ZipArchive::SafeEntryPath(name);
        std::error_code error;
        const std::string_view view(name);
        // A trailing separator marks a folder entry, which has no content to copy.
        if (view.ends_with('/') || view.ends_with('\\')) {
            fs::create_directories(target, error);
            if (error) return "cannot make folder \"" + ToValidUtf8(name) + "\"";
            continue;
        }
        // Archives need not list their folders, or may list them after the files inside.
        fs::create_directories(target.parent_path(), error);
        if (error) return "cannot make the folder of \"" + ToValidUtf8(name) + "\"";
        if (Refusal refusal = CopyEntry(archive, i, target, total, limits); !refusal.empty()) return refusal;
    }
    return {};
}

// A new empty folder beside `folder`, named after it; empty when none can be made.
fs::path MakeSibling(const fs::path& folder, std::string_view role) {
    // For "/data/maps" and the role "unzip" this gives "/data/.maps.unzip-XXXXXX"; mkdtemp
    // replaces the X's in place, so pattern ends up as the real path. Sharing the parent folder is
    // what lets Replace work with plain renames.
    std::string pattern = (folder.parent_path() / ("." + folder.filename().string() + "." + std::string(role) + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

// Puts the unpacked folder in place of `folder`, whose old content goes only once the new one stands.
bool Replace(const fs::path& unpacked, const fs::path& folder) {
    std::error_code error;
    // symlink_status does not follow links, so a dangling link at folder still counts as something
    // there.
    if (!fs::exists(fs::symlink_status(folder, error))) {
        fs::rename(unpacked, folder, error);
        return !error;
    }
    const fs::path old = MakeSibling(folder, "old");
    if (old.empty()) return false;
    fs::rename(folder, old, error);  // onto the empty folder just made
    if (error) {
        fs::remove(old, error);
        return false;
    }
    // From here the old content sits in old; if this rename fails, it is moved back.
    fs::rename(unpacked, folder, error);
    if (error) {
        std::error_code ignored;
        fs::rename(old, folder, ignored);
        return false;
    }
    // The new folder already stands, so failing to delete the old content does not turn the result
    // into a failure.
    fs::remove_all(old, error);
    return true;
}

}  // namespace

// Rebuilds the path from its components, dropping empty ones and ".": "a\.\b//c.txt" becomes
// a/b/c.txt. Any ".." component is refused, even in "a/../b", which would stay inside, while
// "a..b" is an ordinary name.
std::optional<fs::path> ZipArchive::SafeEntryPath(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;  // a drive letter
    fs::path path;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") path /= std::string(part);
        // At the last component end equals the size, so start passes it and the loop ends.
        start = end + 1;
    }
    // Names such as "./" have no component left.
    if (path.empty()) return std::nullopt;
    return path;
}

bool ZipArchive::Create(const fs::path& archive, const std::vector<ZipEntry>& entries) {
    int code = 0;
    // libzip writes the archive to a temporary file beside it and renames that on closing.
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) return false;
    for (const ZipEntry& entry : entries) {
        // The final 0 leaves the buffer with the caller, and libzip reads it only in zip_close, so
        // entries must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(zip, entry.content.data(), entry.content.size(), 0);
        if (!source || zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only on success; after a failure it must be freed
            // here.
            if (source) zip_source_free(source);
            zip_discard(zip);
            return false;
        }
    }
    if (zip_close(zip) != 0) {
        // A failed zip_close leaves the archive open, so it still has to be discarded.
        zip_discard(zip);
        return false;
    }
    return true;
}

bool ZipArchive::Unpack(const fs::path& archive, const fs::path& folder, const ZipLimits& limits) {
    const std::string shown = ToValidUtf8(archive.filename().string());
    const auto refuse = [&shown](const std::string& why) {
        Log::Error("Unzip refused " + shown + ": " + why);
        return false;
    };
    int code = 0;
    ZipHandle zip(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!zip) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        return refuse(why);
    }
    std::error_code error;
    // The error is not examined: without a parent folder MakeSibling fails, and that is reported.
    if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), error);
    const fs::path unpacked = MakeSibling(folder, "unzip");
    if (unpacked.empty()) return refuse("cannot make a folder beside " + ToValidUtf8(folder.string()));
    Refusal refusal = UnpackInto(zip.get(), unpacked, limits);
    if (refusal.empty() && !Replace(unpacked, folder)) refusal = "cannot put the files at " + ToValidUtf8(folder.string());
    if (refusal.empty()) return true;
    fs::remove_all(unpacked, error);
    return refuse(refusal);
}

}  // namespace kelvo
