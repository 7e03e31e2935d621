/*
 * Finds the user's pictures and videos folders, saves files into albums there, makes working
 * copies of picked files and lists media newest first. The folders come from the desktop's
 * user-dirs.dirs, with a default under the home folder. Both SaveToAlbum and WorkingCopy create
 * their destination folder first and then copy through CopyAtomic, so the final name appears only
 * once the content is complete. WorkingCopy also sweeps out old copies on each call.
 */
#include "platform/os/Gallery.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/os/Files.h"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

fs::path Home() {
    const char* home = std::getenv("HOME");
    return home && *home ? fs::path(home) : fs::temp_directory_path();
}

// The folder named by KEY in user-dirs.dirs (lines like XDG_PICTURES_DIR="$HOME/Pictures").
std::optional<fs::path> UserDir(std::string_view key) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const fs::path file = (config && *config ? fs::path(config) : Home() / ".config") / "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // The key must be followed directly by "=", so a longer name that merely begins with it is
        // passed over, as are comment lines.
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') continue;
        std::string value = line.substr(key.size() + 1);
        // The length test keeps a lone quote mark from counting as both the opening and the
        // closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
        value = value.substr(1, value.size() - 2);
        // Drops the 5 characters of "$HOME", and relative_path then turns "/Pictures" into
        // "Pictures". Joining an absolute path would discard Home() altogether.
        if (value.starts_with("$HOME")) return Home() / fs::path(value.substr(5)).relative_path();
        if (value.starts_with('/')) return fs::path(value);
        // A relative value is not accepted; the callers then use their default folder.
        return std::nullopt;
    }
    return std::nullopt;
}

bool IsPlainName(std::string_view name) {
    // The explicit length of 3 brings the zero byte into the search set; a plain literal would end
    // before it.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string Lower(std::string text) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Copies through a temporary file beside the target, renamed into place.
bool CopyAtomic(const fs::path& from, const fs::path& to) {
    // Gives each copy in this process its own temporary name, so parallel copies to one target do
    // not share a file. The first copy to "a.jpg" goes through ".a.jpg.1.part".
    static std::atomic<unsigned> counter{0};
    const fs::path temporary = to.parent_path() / ("." + to.filename().string() + "." + std::to_string(++counter) + ".part");
    std::error_code error;
    // The counter starts again with each process, so a leftover with the same name may exist and
    // is overwritten.
    fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, error);
    // Both names are in one folder, so this is a plain rename, and it replaces an existing target.
    if (!error) fs::rename(temporary, to, error);
    if (error) fs::remove(temporary, error);
    return !error && fs::exists(to);
}

// Working copies live only as long as the page that picked them, so copies a day old are
// left over from earlier runs.
void RemoveOldCopies(const fs::path& folder) {
    const auto cutoff = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        // Kept apart from the loop's error, so one unreadable entry does not end the sweep.
        std::error_code entryError;
        // The prefix limits the sweep to names WorkingCopy makes. A failed time query yields the
        // earliest possible time, which would pass for old, so entryError is tested after it.
        if (it->path().filename().string().starts_with("copy_") && it->is_regular_file(entryError) &&
            it->last_write_time(entryError) < cutoff && !entryError)
            fs::remove(it->path(), entryError);
    }
}

}  // namespace

fs::path Gallery::PicturesFolder() { return UserDir("XDG_PICTURES_DIR").value_or(Home() / "Pictures"); }

fs::path Gallery::VideosFolder() { return UserDir("XDG_VIDEOS_DIR").value_or(Home() / "Videos"); }

std::optional<fs::path> Gallery::SaveToAlbum(const fs::path& file, std::string_view album, std::string_view name) {
    // Both names are joined to the pictures folder, so an album of ".." or a name containing a
    // slash could lead outside it.
    if (!IsPlainName(album) || !IsPlainName(name)) {
        Log::Error("Gallery: refused album \"" + ToValidUtf8(album) + "\" and name \"" + ToValidUtf8(name) + "\"");
        return std::nullopt;
    }
    const fs::path folder = PicturesFolder() / std::string(album);
    std::error_code error;
    // A folder that already exists is not an error.
    fs::create_directories(folder, error);
    const fs::path target = folder / std::string(name);
    if (error || !CopyAtomic(file, target)) {
        Log::Error("Gallery: cannot save " + ToValidUtf8(file.string()) + " to " + ToValidUtf8(target.string()));
        return std::nullopt;
    }
    return target;
}

std::optional<fs::path> Gallery::WorkingCopy(const fs::path& picked) {
    // Files here is the class, although Gallery has a member function of that name: lookup before
    // "::" ignores functions.
    const fs::path folder = Files::DataFolder() / "work";
    std::error_code error;
    fs::create_directories(folder, error);
    RemoveOldCopies(folder);
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The lower-case extension keeps the file type visible: "IMG.JPG" becomes "copy_", the clock
    // count and ".jpg".
    const fs::path target = folder / ("copy_" + std::to_string(stamp) + Lower(picked.extension().string()));
    // error still holds the result of creating the folder, since the sweep uses its own.
    if (error || !CopyAtomic(picked, target)) {
        Log::Error("Gallery: cannot copy " + ToValidUtf8(picked.string()) + " to the working folder");
        return std::nullopt;
    }
    return target;
}

std::vector<fs::path> Gallery::Files(const fs::path& folder, bool videos) {
    static const std::vector<std::string> pictureTypes = {".jpg", ".jpeg", ".png"};
    static const std::vector<std::string> videoTypes = {".mp4", ".mov", ".mkv", ".webm", ".avi", ".3gp"};
    const auto& types = videos ? videoTypes : pictureTypes;
    std::vector<std::pair<fs::file_time_type, fs::path>> found;
    std::error_code error;
    // Goes down into subfolders and passes over those it may not open. A missing folder sets error
    // at once and gives an empty list.
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        // Lower-cased so that "A.JPG" matches the lists above.
        const std::string extension = Lower(it->path().extension().string());
        if (std::find(types.begin(), types.end(), extension) == types.end()) continue;
        // The time is stored with the path, so sorting neither queries the disk again nor sees
        // times change midway.
        found.emplace_back(it->last_write_time(error), it->path());
    }
    // Newest first; files with equal times come in no fixed order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> files;
    for (auto& [time, path] : found) files.push_back(std::move(path));
    return files;
}

}  // namespace kelvo
