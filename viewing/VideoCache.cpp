/*
 * Checks cached videos against the server's size and downloads them with retries. CacheCheck looks
 * at the local file first and starts a SizeQuery just when there is one to compare. DownloadVideo
 * makes one Attempt per try, and the Attempt's lifetime bounds both the request and its temporary
 * file. The waits are polled from the frame loop against the engine's real time.
 */
#include "viewing/VideoCache.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/net/Http.h"
#include "platform/os/Files.h"

namespace kelvo {
namespace {

double RealNow() {
    Engine* engine = Engine::Current();
    return engine ? engine->GetClock().RealTime() : 0;
}

// One download attempt's request and temporary file. Ending the routine that holds it (at any
// wait) cancels the request and removes the file, so nothing half-written stays behind.
class Attempt {
public:
    Attempt(const std::string& url, const std::filesystem::path& file) {
        temporary = Files::CreateTemporaryBeside(file);
        // Without a temporary file the request stays null, which DownloadVideo and Finish both
        // allow for.
        if (temporary) request = Http().GetToFile(url, *temporary);
    }
    ~Attempt() {
        // The request is cancelled before its target file is deleted.
        if (request && !request->IsDone()) Http().Cancel(request);
        if (temporary) Files::Delete(*temporary);
    }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    const std::shared_ptr<HttpRequest>& Request() const { return request; }
    // Empty when the file is in place; otherwise why this attempt failed.
    std::string Finish(const std::filesystem::path& file) {
        if (!temporary) return "No temporary file could be made beside " + file.string();
        if (!request->Succeeded()) return request->Error();
        if (!Files::MoveIntoPlace(*temporary, file)) return "Could not move the download to " + file.string();
        // The path has been moved away, so the destructor must no longer delete it.
        temporary.reset();
        return {};
    }

private:
    std::optional<std::filesystem::path> temporary;
    std::shared_ptr<HttpRequest> request;
};

}  // namespace

std::string_view LastSegment(std::string_view url) {
    // "a/b/clip.mp4" gives "clip.mp4"; a URL ending in "/" gives an empty name, which
    // VideoCacheFile refuses.
    const size_t slash = url.rfind('/');
    return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

std::optional<std::filesystem::path> VideoCacheFile(std::string_view name) {
    const auto safe = Files::SafeFileName(name);
    // A name that would have to be altered is refused, so it cannot end up sharing another video's
    // file.
    if (!safe || *safe != name) return std::nullopt;
    return Files::DataFolder() / *safe;
}

SizeQuery::SizeQuery(std::string url, double limitSeconds)
    : request(Http().Head(std::move(url))), deadline(RealNow() + limitSeconds) {}

SizeQuery::~SizeQuery() {
    if (!request->IsDone()) Http().Cancel(request);
}

// The time limit is checked here and nowhere else, so the caller has to keep polling. After a
// timeout Size stays empty.
bool SizeQuery::IsDone() {
    if (request->IsDone()) return true;
    if (RealNow() < deadline) return false;
    Http().Cancel(request);
    timedOut = true;
    return true;
}

std::optional<std::int64_t> SizeQuery::Size() const {
    if (timedOut || !request->Succeeded()) return std::nullopt;
    return request->ContentLength();
}

CacheCheck::CacheCheck(std::string url, std::string_view name, double limitSeconds) : file(VideoCacheFile(name)) {
    // An early return leaves size null, which IsDone reads as finished and Passed as a miss.
    if (!file) return;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*file, error)) return;
    const auto length = std::filesystem::file_size(*file, error);
    if (error) return;
    fileLength = static_cast<std::int64_t>(length);
    size = std::make_shared<SizeQuery>(std::move(url), limitSeconds);
}

bool CacheCheck::IsDone() { return !size || size->IsDone(); }

bool CacheCheck::Passed() const {
    return size && fileLength && size->Size() == fileLength;
}

double RetryPauseSeconds(int failures) {
    if (failures <= 0) return 0;
    // Failures 1, 2 and 3 give 1, 2 and 4 s; the seventh would give 64 and is capped at 60.
    // Limiting the exponent to 6 keeps the shift from overflowing after many failures.
    return std::min(60.0, static_cast<double>(1 << std::min(failures - 1, 6)));
}

Routine DownloadVideo(std::string url, std::filesystem::path file, Ref<Element> forElement,
                      std::function<void(float)> progress) {
    for (int failures = 0; forElement; ++failures) {
        if (failures > 0) {
            const double until = RealNow() + RetryPauseSeconds(failures);
            // Also wakes when the element is gone, so a destroyed player does not hold the routine
            // for the rest of the pause.
            co_await WaitUntil([&] { return !forElement || RealNow() >= until; });
            if (!forElement) co_return;
        }
        // Lives for one pass of the loop, so a failed try's temporary file is removed before the
        // next pause begins.
        Attempt attempt(url, file);
        if (const auto& request = attempt.Request()) {
            while (!request->IsDone()) {
                if (progress) progress(request->DownloadProgress());
                co_await NextFrame();
                if (!forElement) co_return;
            }
            // The loop ends without reporting the final share, so it is reported once more here.
            if (progress) progress(request->DownloadProgress());
        }
        const std::string error = attempt.Finish(file);
        if (error.empty()) co_return;
        Log::Warning("Video download of " + ToValidUtf8(url) + " failed: " + ToValidUtf8(error) + "; next attempt in " +
                     std::to_string(static_cast<int>(RetryPauseSeconds(failures + 1))) + " s");
    }
}

}  // namespace kelvo
