#pragma once
// The local copies of marker videos. A video is kept in the data folder under the last
// "/"-separated segment of its URL and counts as complete when its length equals the size the
// server reports. Every network step runs beside the frame loop: the size query is a HEAD request
// with a time limit, and a download streams to a temporary file in the same folder that is
// renamed into place only once the whole body has arrived.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Element.h"
#include "platform/core/Ref.h"
#include "platform/core/Routine.h"
#include "platform/net/HttpRequest.h"

namespace kelvo {

// The last "/"-separated segment of a URL: the whole text when it has no "/".
std::string_view LastSegment(std::string_view url);

// The cache file of a video named `name` (a URL's last segment): the data folder joined with
// it. Nullopt for a name that could leave the folder or is no file name: empty, ".", "..", or
// holding "/", "\" or a NUL byte.
std::optional<std::filesystem::path> VideoCacheFile(std::string_view name);

// The size the server reports for a URL, asked with a HEAD request. Done once the answer came,
// the request failed, or `limitSeconds` of real time (the engine clock) passed without an answer;
// the request is then cancelled.
class SizeQuery {
public:
    static constexpr double defaultLimitSeconds = 10;

    explicit SizeQuery(std::string url, double limitSeconds = defaultLimitSeconds);
    ~SizeQuery();
    SizeQuery(const SizeQuery&) = delete;
    SizeQuery& operator=(const SizeQuery&) = delete;

    bool IsDone();
    // The announced Content-Length (0 when absent or empty); nullopt without an answer, for a
    // status of 400 or more, or a length that is not a decimal number.
    std::optional<std::int64_t> Size() const;

private:
    std::shared_ptr<HttpRequest> request;
    double deadline = 0;
    bool timedOut = false;
};

// The cache check of one video: passes when its cache file exists and its length equals the size
// the server reports. A missing file is a miss at once, without asking the server; so is a size
// query that gets no answer.
class CacheCheck {
public:
    CacheCheck(std::string url, std::string_view name, double limitSeconds = SizeQuery::defaultLimitSeconds);

    bool IsDone();
    bool Passed() const;
    // The cache file; nullopt for a name that gets none.
    const std::optional<std::filesystem::path>& File() const { return file; }

private:
    std::optional<std::filesystem::path> file;
    std::optional<std::int64_t> fileLength;
    std::shared_ptr<SizeQuery> size;
};

// Pauses between download attempts: 1 s after the first failure, doubling up to 60 s.
double RetryPauseSeconds(int failures);

// Downloads `url` into `file`, streaming it to a temporary file beside it that replaces `file`
// only when complete. A failed attempt (network error, status of 400 or more, disk error) is
// retried after RetryPauseSeconds of real time. `progress` is called every frame of an attempt
// with its share received (0 to 1). Ends once the file is in place, or as soon as `forElement`
// (the marker's player, say) is destroyed, which a scene load does too; the request is then
// cancelled and the temporary file removed, as they are when the routine's owner ends it.
Routine DownloadVideo(std::string url, std::filesystem::path file, Ref<Element> forElement,
                      std::function<void(float)> progress);

}  // namespace kelvo
