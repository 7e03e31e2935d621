#pragma once
// The user's gallery on the desktop: the XDG pictures and videos folders, albums (folders of
// the pictures folder) that pictures and videos are saved into, the files an in-app chooser
// lists, and private working copies of picked files, so nothing in the gallery is ever changed.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvo {

class Gallery {
public:
    // XDG_PICTURES_DIR / XDG_VIDEOS_DIR of the user's user-dirs.dirs, else ~/Pictures, ~/Videos.
    static std::filesystem::path PicturesFolder();
    static std::filesystem::path VideosFolder();

    // Copies `file` into the album (created when needed) under `name`, through a temporary file
    // renamed into place. Album and name are single plain names: no separators, not "." or
    // "..", not empty; anything else is refused (nullopt, with a log line), as is a failed copy.
    static std::optional<std::filesystem::path> SaveToAlbum(const std::filesystem::path& file,
                                                            std::string_view album, std::string_view name);

    // A private copy of a picked file in the data folder's "work" folder, to write to freely.
    // Copies made more than a day before are removed first.
    static std::optional<std::filesystem::path> WorkingCopy(const std::filesystem::path& picked);

    // Pictures (JPEG, PNG) or videos (MP4, MOV, MKV, WebM, AVI, 3GP) in a folder and its
    // subfolders, newest first: what an in-app chooser lists.
    static std::vector<std::filesystem::path> Files(const std::filesystem::path& folder, bool videos);
};

}  // namespace kelvo
