#include "platform/os/Files.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

#include <unistd.h>

namespace kelvo {
namespace fs = std::filesystem;
namespace {

std::mutex folderMutex;

fs::path DefaultDataFolder() {
    if (const char* d = std::getenv("KELVO_DATA_DIR"); d && *d) return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return fs::path(x) / "kelvo";
    if (const char* h = std::getenv("HOME"); h && *h) return fs::path(h) / ".local" / "share" / "kelvo";
    return fs::temp_directory_path() / "kelvo-data";
}

fs::path& DataFolderSlot() {
    static fs::path folder;
    return folder;
}

bool WriteRaw(const fs::path& path, const char* data, std::size_t size) {
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    static std::mt19937_64 rng{std::random_device{}()};
    fs::path temp = path;
    temp += ".tmp-" + std::to_string(rng() & 0xffffffff);
    {
        FILE* f = std::fopen(temp.c_str(), "wb");
        if (!f) return false;
        bool ok = std::fwrite(data, 1, size, f) == size && std::fflush(f) == 0 && ::fsync(fileno(f)) == 0;
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            fs::remove(temp, ec);
            return false;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace

const fs::path& Files::DataFolder() {
    std::lock_guard lock(folderMutex);
    auto& folder = DataFolderSlot();
    if (folder.empty()) folder = DefaultDataFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

void Files::SetDataFolder(fs::path folder) {
    std::lock_guard lock(folderMutex);
    DataFolderSlot() = std::move(folder);
    std::error_code ec;
    fs::create_directories(DataFolderSlot(), ec);
}

const fs::path& Files::TemporaryFolder() {
    static const fs::path folder = [] {
        std::error_code ec;
        fs::path p = fs::temp_directory_path(ec) / "kelvo";
        fs::create_directories(p, ec);
        return p;
    }();
    return folder;
}

std::optional<std::string> Files::ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

std::optional<std::vector<std::uint8_t>> Files::ReadBytes(const fs::path& path) {
    auto text = ReadText(path);
    if (!text) return std::nullopt;
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

bool Files::WriteAtomic(const fs::path& path, std::string_view content) {
    return WriteRaw(path, content.data(), content.size());
}

bool Files::WriteAtomic(const fs::path& path, const std::vector<std::uint8_t>& content) {
    return WriteRaw(path, reinterpret_cast<const char*>(content.data()), content.size());
}

bool Files::Exists(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool Files::Delete(const fs::path& path) {
    std::error_code ec;
    return fs::remove(path, ec);
}

std::optional<std::string> Files::SafeFileName(std::string_view name) {
    auto slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(name);
}

}  // namespace kelvo
