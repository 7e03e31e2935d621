/*
 * Stores uploaded content as files in one folder, under random names that carry the detected kind
 * as their extension. Save writes to a temporary name and renames it; Remove goes through PathOf,
 * which accepts nothing but the form Save produces. StagedMedia wraps a store for one request:
 * what is saved through it is deleted in its destructor unless Keep was called first.
 */
#include "apps/kelvo-service/Media.h"

#include "apps/kelvo-service/Secrets.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace kelvo::service {

namespace {
// A name with this prefix has its first dot at index 0, so PathOf never accepts a temporary file.
constexpr std::string_view tempPrefix = ".tmp-";
constexpr std::size_t nameHexDigits = 32;

const char* ExtensionOf(MediaKind kind) {
    switch (kind) {
        case MediaKind::Jpeg: return "jpg";
        case MediaKind::Png: return "png";
        case MediaKind::Mp4: return "mp4";
        case MediaKind::Zip: return "zip";
        case MediaKind::Other: break;
    }
    return "bin";
}

// write may take fewer bytes than offered, so the rest is offered again until none is left. An
// interrupted call is simply repeated; other errors throw.
void WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const auto written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "write media");
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}
}  // namespace

MediaKind SniffMedia(std::string_view content) {
    if (content.size() >= 3 && content.substr(0, 3) == "\xFF\xD8\xFF") return MediaKind::Jpeg;
    if (content.size() >= 8 && content.substr(0, 8) == "\x89PNG\r\n\x1A\n") return MediaKind::Png;
    // An MP4 file starts with a four-byte box size, so its mark sits at bytes 4 to 7.
    if (content.size() >= 12 && content.substr(4, 4) == "ftyp") return MediaKind::Mp4;
    // Formats built on ZIP, such as office documents, match here as well.
    if (content.size() >= 4 && content.substr(0, 4) == "PK\x03\x04") return MediaKind::Zip;
    return MediaKind::Other;
}

// Reads back the extensions ExtensionOf gives out; "bin" and unknown ones fall through to the
// generic type.
const char* ContentTypeOf(std::string_view fileName) {
    if (fileName.ends_with(".jpg")) return "image/jpeg";
    if (fileName.ends_with(".png")) return "image/png";
    if (fileName.ends_with(".mp4")) return "video/mp4";
    if (fileName.ends_with(".zip")) return "application/zip";
    return "application/octet-stream";
}

MediaStore::MediaStore(std::filesystem::path folderPath) : folder(std::move(folderPath)) {
    // An existing folder is fine; one that cannot be made throws.
    std::filesystem::create_directories(folder);
}

// Leftover temporary files go too, so this must not run while a Save is in progress. A folder that
// cannot be opened gives an empty loop.
void MediaStore::RemoveAllBut(const std::unordered_set<std::string>& kept) noexcept {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (kept.contains(entry.path().filename().string())) continue;
        std::error_code ignored;
        // is_directory follows links, hence the second test: a link to a directory is removed
        // itself, while real subdirectories stay.
        if (!entry.is_directory(ignored) || entry.is_symlink(ignored)) std::filesystem::remove(entry.path(), ignored);
    }
}

std::string MediaStore::Save(std::string_view content, MediaKind kind) {
    const std::string name = RandomHex(nameHexDigits / 2) + "." + ExtensionOf(kind);
    const auto temp = folder / (std::string(tempPrefix) + name);
    // O_EXCL makes the open fail rather than write into a file that already exists.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "create media");
    try {
        WriteAll(fd, content);
        // Flushed before the rename, so that after a crash the final name does not stand for
        // content that never reached the disk.
        if (::fsync(fd) != 0) throw std::system_error(errno, std::generic_category(), "flush media");
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    ::close(fd);
    std::error_code error;
    // Both names are in the same folder, so the rename is a single step and readers see either no
    // file or the whole one.
    std::filesystem::rename(temp, folder / name, error);
    if (error) {
        ::unlink(temp.c_str());
        throw std::system_error(error, "store media");
    }
    return name;
}

// Unknown names and files already gone are passed over silently, which lets destructors call this.
void MediaStore::Remove(const std::string& name) noexcept {
    if (auto path = PathOf(name)) {
        std::error_code ignored;
        std::filesystem::remove(*path, ignored);
    }
}

std::optional<std::filesystem::path> MediaStore::PathOf(std::string_view name) const {
    const auto dot = name.find('.');
    // Also refuses a name without a dot, as npos is not 32. With 32 lower-case hex digits before
    // the dot and a listed extension after it, no slash or ".." can get through.
    if (dot != nameHexDigits) return std::nullopt;
    const auto stem = name.substr(0, dot);
    if (!std::all_of(stem.begin(), stem.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    const auto extension = name.substr(dot + 1);
    if (extension != "jpg" && extension != "png" && extension != "mp4" && extension != "zip" && extension != "bin") return std::nullopt;
    // Says only that the form is right; the file itself may not exist.
    return folder / std::string(name);
}

StagedMedia::~StagedMedia() {
    for (const auto& name : names) store.Remove(name);
}

std::string StagedMedia::Save(std::string_view content, MediaKind kind) {
    // Recorded after the store has succeeded, so a failed save leaves no name to remove.
    names.push_back(store.Save(content, kind));
    return names.back();
}

}  // namespace kelvo::service
