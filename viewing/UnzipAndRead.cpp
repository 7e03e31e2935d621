/*
 * Fetches a zip archive, unpacks it and logs the first model file by path order. LoadObj starts
 * the Load routine, which waits for the download, writes the bytes to a temporary archive, unpacks
 * that and then searches the folder. A failed step ends the routine, so later steps can rely on
 * the earlier ones.
 */
#include "viewing/UnzipAndRead.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/net/Http.h"
#include "platform/os/Files.h"
#include "platform/os/ZipArchive.h"

namespace kelvo {
namespace fs = std::filesystem;
namespace {

// The first ".obj" file under `folder`, in name order so that every run names the same one.
std::optional<fs::path> FirstObj(const fs::path& folder) {
    // Directory iteration has no fixed order, so the matches are collected and the smallest path
    // is taken. A missing folder or a read error ends the walk without throwing; what was found
    // until then still counts.
    std::vector<fs::path> found;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".obj" && it->is_regular_file(error)) found.push_back(it->path());
    if (found.empty()) return std::nullopt;
    return *std::min_element(found.begin(), found.end());
}

}  // namespace

void UnzipAndRead::LoadObj(std::string url, std::string fileName, Element* element) {
    StartRoutine(Load(std::move(url), std::move(fileName), element));
}

Routine UnzipAndRead::Load(std::string url, std::string fileName, Element*) {
    const fs::path temporary = Files::TemporaryFolder();
    const fs::path unpacked = temporary / "unzip";
    Log::Info("unarchoved");
    const auto request = Http().Get(url);
    // The lambda holds a plain pointer; the request variable in the routine's frame keeps the
    // object alive during the wait.
    co_await WaitUntil([fetch = request.get()] { return fetch->IsDone(); });
    if (!request->Succeeded()) {
        Log::Info("Error loading");
        co_return;
    }
    // The name comes from outside: only its last component, and never "." or "..", is used.
    const auto name = Files::SafeFileName(fileName);
    if (!name) {
        Log::Error("Package name \"" + ToValidUtf8(fileName) + "\" names no file");
        co_return;
    }
    const fs::path archive = temporary / *name;
    const auto bytes = request->Bytes();
    if (!Files::WriteAtomic(archive, std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) {
        Log::Error("Cannot write " + ToValidUtf8(archive.string()));
        co_return;
    }
    const bool unpackedWhole = ZipArchive::Unpack(archive, unpacked);
    // Deleted before the result is looked at, so the archive goes whether or not unpacking
    // succeeded.
    Files::Delete(archive);
    if (!unpackedWhole) co_return;  // the refusal is in the log
    if (const auto obj = FirstObj(unpacked))
        Log::Info(ToValidUtf8(obj->string()));
    else
        Log::Warning("The package holds no .obj file");
}

}  // namespace kelvo
