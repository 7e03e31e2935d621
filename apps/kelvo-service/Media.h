#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kelvo::service {

enum class MediaKind { Jpeg, Png, Mp4, Zip, Other };

// What the leading bytes say the content is; the client's content types are not trusted.
MediaKind SniffMedia(std::string_view content);
const char* ContentTypeOf(std::string_view fileName);

// Media files live in one folder under names this class makes up; a name from
// a request is only ever checked against that form, never joined to a path.
class MediaStore {
public:
    explicit MediaStore(std::filesystem::path folder);

    // Writes the content to a temporary file, flushes it and renames it to a
    // new name; the file under that name is always complete.
    std::string Save(std::string_view content, MediaKind kind);
    void Remove(const std::string& name) noexcept;
    // Removes every entry of the folder but the named files: what an upload left behind when
    // its transaction never committed.
    void RemoveAllBut(const std::unordered_set<std::string>& kept) noexcept;
    // The file of a stored name, or nothing when the name is not one of ours.
    std::optional<std::filesystem::path> PathOf(std::string_view name) const;

private:
    std::filesystem::path folder;
};

// Files saved for one request; removed again unless the request keeps them.
class StagedMedia {
public:
    explicit StagedMedia(MediaStore& store) : store(store) {}
    StagedMedia(const StagedMedia&) = delete;
    StagedMedia& operator=(const StagedMedia&) = delete;
    ~StagedMedia();

    std::string Save(std::string_view content, MediaKind kind);
    void Keep() { names.clear(); }

private:
    MediaStore& store;
    std::vector<std::string> names;
};

}  // namespace kelvo::service
